// The providers that national language support registers for the layers below it when the library
// loads: the client's code pages (platform/client_code_pages.h) and the process's message-resource
// directory (service/core_providers.h).
#pragma once

void registerNlsProviders();
