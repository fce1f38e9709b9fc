// The providers that the configuration store registers for the service core when the library loads
// (service/core_providers.h): the product's level and the logon system's user ID.
#pragma once

void registerConfigProviders();
