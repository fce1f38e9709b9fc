// Registers the product message box and context help with the base at load, for the layers below
// administration (platform/message_box_provider.h).
#include "admin/ui/context_help.h"
#include "admin/ui/message_box.h"
#include "platform/init_order.h"
#include "platform/message_box_provider.h"

namespace {

constexpr hlx::platform::MessageBoxProvider kProvider{&HLX_MessageBoxExW, &HLX_MessageBoxA, &HLX_FallbackMessageBoxA,
                                                      &showHelpTopic};

struct Registration {
    Registration() { hlx::platform::setMessageBoxProvider(&kProvider); }
};

__attribute__((init_priority(hlx::init::kLibraryOther))) Registration gRegistration;

}  // namespace
