/*
 * Keeps the sent orders in one vector per correlation identifier and stamps each entry from a
 * running counter. Within a vector the newest entry is last, which gives latest its answer
 * directly, while the stamps let inSentOrder rebuild the order across identifiers. The orders are
 * only pointed at, never deleted here.
 */
#include "transport/outstanding_orders.h"

#include <algorithm>

#include "transport/pi_co_server_work_order.h"

namespace hlx::transport {

void OutstandingOrders::append(PiCoServerWorkOrder* order) {
    // Files the order under the identifier it has now. Appending an order twice makes two entries,
    // and each needs its own remove.
    byId_[order->correlationId].push_back({order, ++sent_});
    ++count_;
}

PiCoServerWorkOrder* OutstandingOrders::latest(uint32_t id) const {
    auto it = byId_.find(id);
    return it == byId_.end() || it->second.empty() ? nullptr : it->second.back().order;
}

bool OutstandingOrders::removeFrom(std::vector<Entry>& entries, PiCoServerWorkOrder* order) {
    auto it = std::find_if(entries.rbegin(), entries.rend(), [order](const Entry& e) { return e.order == order; });
    if (it == entries.rend()) return false;
    // Erase needs a forward iterator. In [A, B, A] the reverse search for A stops at index 2,
    // whose base() is the end; stepping once more before base() gives index 2 itself.
    entries.erase(std::next(it).base());
    --count_;
    return true;
}

bool OutstandingOrders::remove(PiCoServerWorkOrder* order) {
    auto it = byId_.find(order->correlationId);
    if (it != byId_.end() && removeFrom(it->second, order)) {
        // Drops the emptied vector so that used identifiers do not pile up in the map.
        if (it->second.empty()) byId_.erase(it);
        return true;
    }
    // The caller may have changed the identifier after sending: look everywhere.
    for (auto entries = byId_.begin(); entries != byId_.end(); ++entries) {
        if (removeFrom(entries->second, order)) {
            // Erasing invalidates the loop's iterator, which is harmless only because the function
            // returns at once.
            if (entries->second.empty()) byId_.erase(entries);
            return true;
        }
    }
    return false;
}

std::vector<PiCoServerWorkOrder*> OutstandingOrders::inSentOrder() const {
    std::vector<Entry> all;
    all.reserve(count_);
    for (const auto& [id, entries] : byId_) all.insert(all.end(), entries.begin(), entries.end());
    std::sort(all.begin(), all.end(), [](const Entry& a, const Entry& b) { return a.sent < b.sent; });
    std::vector<PiCoServerWorkOrder*> orders;
    orders.reserve(all.size());
    for (const Entry& e : all) orders.push_back(e.order);
    return orders;
}

void OutstandingOrders::clear() {
    // sent_ keeps counting, so stamps are not reused after a clear.
    byId_.clear();
    count_ = 0;
}

}  // namespace hlx::transport
