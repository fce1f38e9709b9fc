/*
 * Stands in for the help viewer with one process-wide request list guarded by a mutex. Callers
 * fetch the entry with loadHtmlHelp and call it; each call appends a copy of its arguments, which
 * htmlHelpRequests returns as a snapshot. The two fault switches are atomics outside that lock and
 * stay as set until the next setHtmlHelpFaults; clearing the list leaves them alone.
 */
#include "os/html_help.h"

#include <atomic>
#include <mutex>

namespace hlx::os {

namespace {

constexpr ui::Hwnd kViewerWindow = 0x0000FFFE;  // below the range of the other windows' handles

std::atomic<bool> loadFails{false};
std::atomic<bool> viewerFails{false};

struct Requests {
    std::mutex lock;
    std::vector<HtmlHelpRequest> list;
};

Requests& requests() {
    static Requests* instance = new Requests;  // requests may come from static destructors
    return *instance;
}

ui::Hwnd viewer(ui::Hwnd caller, const char16_t* file, uint32_t command, uintptr_t data) {
    HtmlHelpRequest request;
    request.caller = caller;
    request.hasFile = file != nullptr;
    if (file != nullptr) request.file = file;
    request.command = command;
    request.data = data;
    // Only commands 14 and 13 treat a nonzero data word as an address, so it must then point to a
    // readable record; otherwise it is stored as a plain number.
    if (command == kHhDisplayTextPopup && data != 0) {
        request.popup = *reinterpret_cast<const HhPopup*>(data);
        if (request.popup.text != nullptr) request.popupText = request.popup.text;
        // The characters are already in popupText; a kept pointer could dangle once the caller
        // frees its buffer.
        request.popup.text = nullptr;
    }
    if (command == kHhKeywordLookup && data != 0) {
        request.keywordLink = *reinterpret_cast<const HhKeywordLink*>(data);
        if (request.keywordLink.keywords != nullptr) request.keywords = request.keywordLink.keywords;
        request.keywordLink.keywords = nullptr;
    }
    {
        std::lock_guard<std::mutex> guard(requests().lock);
        requests().list.push_back(std::move(request));
    }
    // The request is recorded even when the answer is 0.
    return viewerFails.load() ? 0 : kViewerWindow;
}

}  // namespace

HtmlHelpEntry loadHtmlHelp() { return loadFails.load() ? nullptr : viewer; }

std::vector<HtmlHelpRequest> htmlHelpRequests() {
    std::lock_guard<std::mutex> guard(requests().lock);
    return requests().list;
}

void clearHtmlHelpRequests() {
    std::lock_guard<std::mutex> guard(requests().lock);
    requests().list.clear();
}

void setHtmlHelpFaults(bool loadFailure, bool viewerFailure) {
    loadFails.store(loadFailure);
    viewerFails.store(viewerFailure);
}

}  // namespace hlx::os
