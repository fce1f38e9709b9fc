// The providers that the configuration store registers for the service core when the library loads
// (service/core_providers.h): the product's level and the logon system's user ID; and for the
// converter core (nls/convert/nl_convert_providers.h) the directories of the conversion-table files.
#pragma once

void registerConfigProviders();
