// The provider that the service settings register for the service core when the library loads
// (service/core_providers.h): the usage counts of the service logs.
#pragma once

void registerServiceSettingsProviders();
