// The service-viewer button of the product message box: the service viewer ("QUILLON.EXE", a sibling
// program of the client) opened on the history log.
//
// The viewer is started by its own path with the history-log file as its one argument, without a
// shell, so that blanks in either path stay inside their argument; a viewer that cannot be started
// answers 0.
#include <string>
#include <vector>

#include "admin/ui/message_box.h"
#include "os/code_pages.h"
#include "os/file_attributes.h"
#include "os/logical_names.h"
#include "os/process.h"
#include "os/ui_window_state.h"
#include "service/settings/service_file_cfg.h"
#include "service/sv_hlxsvd_event.h"

namespace {

constexpr const char* kServiceViewer = "QUILLON.EXE";
constexpr uint32_t kHistoryLog = 0;

std::string utf8(const std::u16string& text) {
    if (text.empty()) return {};
    std::string out(text.size() * 3, '\0');
    const int32_t n = hlx::os::wideCharToMultiByte(hlx::os::kCpUtf8, 0, text.data(), static_cast<int32_t>(text.size()),
                                                   out.data(), static_cast<int32_t>(out.size()), nullptr, nullptr);
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
}

}  // namespace

int32_t launchServiceViewer(uint32_t mode) {
    const PiWString historyFile = HistoryLogCfg().getFileName();
    if (mode == 1) {
        const bool exists = !historyFile.empty() &&
                            hlx::os::getFileAttributesW(historyFile.c_str()) != hlx::os::kInvalidFileAttributes;
        return exists && SvHlxsvdEvent().isLogActive(kHistoryLog) != 0 ? 1 : 0;
    }
    const std::vector<std::string> arguments{utf8(historyFile)};
    return hlx::os::Process::start(hlx::os::programPath(kServiceViewer), arguments) != nullptr ? 1 : 0;
}

void enableServiceViewerButton(uint32_t button) {
    if (button == 0) return;
    hlx::os::ui::enableWindow(button, launchServiceViewer(1) == 1);
}
