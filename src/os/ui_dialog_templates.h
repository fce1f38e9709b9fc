// Dialog templates of modules: DialogBoxParam by template number.
//
// On Windows a dialog template is a resource of the module that ships it. Here the code that owns a
// module's dialogs registers a maker of each template's model (os/ui_dialogs.h) under the module's
// logical name ("hlxmsgb.dll") and the template number; a dialog is then run from a loaded
// message-resource library (os/message_library.h) by number, so that without the library there is no
// dialog, as without the DLL. Registration is idempotent (the last maker of a number wins) and safe
// from any thread.
#pragma once

#include <cstdint>
#include <string_view>

#include "os/message_library.h"
#include "os/ui_dialogs.h"

namespace hlx::os::ui {

using DialogTemplateMaker = DialogModel (*)();

void registerDialogTemplate(std::string_view moduleName, uint32_t templateId, DialogTemplateMaker maker);

// DialogBoxParamW: the template's model run as dialogBox does. -1 with 6 for a module handle that
// names no loaded library, -1 with 1812 (resource not found) for a number the module has no
// template for; otherwise dialogBox's result.
intptr_t dialogBoxParam(MessageLibrary module, uint32_t templateId, Hwnd owner, WindowHandler handler,
                        intptr_t initParam);

}  // namespace hlx::os::ui
