/*
 * Maps a module name and template number to a function that builds the dialog's model.
 * registerDialogTemplate fills the map; dialogBoxParam turns a library handle into its name, finds
 * the maker and hands the fresh model to dialogBox.
 */
#include "os/ui_dialog_templates.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "os/last_error.h"
#include "os/leak_check.h"
#include "os/win_errors.h"

namespace hlx::os::ui {

namespace {

constexpr uint32_t kResourceDataNotFound = 1812;

struct TemplateTable {
    std::mutex lock;
    std::map<std::pair<std::string, uint32_t>, DialogTemplateMaker> makers;
};

TemplateTable& table() {
    static TemplateTable* templates = keepForever(new TemplateTable());
    return *templates;
}

}  // namespace

void registerDialogTemplate(std::string_view moduleName, uint32_t templateId, DialogTemplateMaker maker) {
    std::string name(moduleName);
    // Folds ASCII letters only ('A', 65, becomes 'a', 97). dialogBoxParam looks up
    // messageLibraryName's answer as it comes, so a name matches only in lower case.
    for (char& c : name) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    TemplateTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    t.makers[{std::move(name), templateId}] = maker;
}

intptr_t dialogBoxParam(MessageLibrary module, uint32_t templateId, Hwnd owner, WindowHandler handler,
                        intptr_t initParam) {
    const std::string name = messageLibraryName(module);
    if (name.empty()) {
        setLastError(err::kInvalidHandle);
        return -1;
    }
    DialogTemplateMaker maker = nullptr;
    {
        // Only the pointer is fetched under the lock. The dialog runs after its release, so its
        // handler can register templates or open another dialog.
        TemplateTable& t = table();
        std::lock_guard<std::mutex> guard(t.lock);
        auto it = t.makers.find({name, templateId});
        if (it != t.makers.end()) maker = it->second;
    }
    if (maker == nullptr) {
        setLastError(kResourceDataNotFound);
        return -1;
    }
    return dialogBox(maker(), owner, std::move(handler), initParam);
}

}  // namespace hlx::os::ui
