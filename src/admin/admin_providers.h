// The providers that administration registers for the layers below it when the library loads: the
// product message box and context help (platform/message_box_provider.h).
#pragma once

void registerAdminProviders();
