// The work orders of one connection whose replies are still expected, in the order they were sent,
// indexed by correlation identifier so that matching a reply does not walk the whole list. When
// several orders carry one identifier, the one sent last is the match. Not locked: the owner's
// queue lock guards it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

class PiCoServerWorkOrder;

namespace hlx::transport {

class OutstandingOrders {
public:
    void append(PiCoServerWorkOrder* order);
    // The order sent last with the identifier, or null.
    PiCoServerWorkOrder* latest(uint32_t id) const;
    // Removes the order (its latest entry); false when it is not listed.
    bool remove(PiCoServerWorkOrder* order);
    // Every order in the order they were sent.
    std::vector<PiCoServerWorkOrder*> inSentOrder() const;
    void clear();
    size_t size() const { return count_; }

private:
    struct Entry {
        PiCoServerWorkOrder* order;
        uint64_t sent;
    };
    bool removeFrom(std::vector<Entry>& entries, PiCoServerWorkOrder* order);

    std::unordered_map<uint32_t, std::vector<Entry>> byId_;
    uint64_t sent_ = 0;
    size_t count_ = 0;
};

}  // namespace hlx::transport
