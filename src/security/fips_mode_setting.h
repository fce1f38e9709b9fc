// The "FIPS Mode" security setting, as the transport's FIPS mode word reads it: one setting for all
// users of the computer (key "Security", all-users scope), 1 on and any other value off, on when
// nothing is stored; an administrator's mandate wins over the configured value, which wins over a
// suggestion.
#pragma once

namespace hlx::security {

bool fipsModeSettingOn();

}  // namespace hlx::security
