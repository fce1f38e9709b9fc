// The providers that the system objects register for the layers below them when the library loads:
// the converter core's system objects (nls/convert/nl_convert_providers.h): the use counts of the
// object a conversion-table download goes through, the object made for the default system, and the
// download's connection to the central server (service 1 of the object).
#pragma once

void registerCommProviders();
