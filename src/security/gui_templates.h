// The dialog templates of the signon and password dialogs, models of "hlxmsgb.dll" (1300 signon,
// 1303 signon with a resource text, 1301 change password, 1306 and 1308 default user, 1309 signon
// wait, 1311 key-database password), each with the control ids its procedure uses.
#pragma once

#include <cstdint>

namespace hlx::security::gui {

inline constexpr uint32_t kSignonTemplate = 1300;
inline constexpr uint32_t kChangePasswordTemplate = 1301;
inline constexpr uint32_t kResourceSignonTemplate = 1303;
inline constexpr uint32_t kDefaultUserTemplate = 1306;
inline constexpr uint32_t kResourceDefaultUserTemplate = 1308;
inline constexpr uint32_t kSignonWaitTemplate = 1309;
inline constexpr uint32_t kKeyDatabasePasswordTemplate = 1311;

// Control ids.
inline constexpr uint32_t kSignonUserID = 1321;
inline constexpr uint32_t kSignonPassword = 1323;
inline constexpr uint32_t kSystemName = 1325;
inline constexpr uint32_t kChangeCurrentPassword = 1327;
inline constexpr uint32_t kChangeNewPassword = 1329;
inline constexpr uint32_t kChangeSystemName = 1331;
inline constexpr uint32_t kChangeConfirmation = 1333;
inline constexpr uint32_t kChangeUserID = 1335;
inline constexpr uint32_t kResourceText = 1340;
inline constexpr uint32_t kChoiceWindowsName = 1343;
inline constexpr uint32_t kWindowsName = 1344;
inline constexpr uint32_t kChoiceUserID = 1345;
inline constexpr uint32_t kDefaultUserID = 1346;
inline constexpr uint32_t kChoiceNone = 1347;
inline constexpr uint32_t kWaitText = 1348;
inline constexpr uint32_t kWaitAnimation = 1349;
inline constexpr uint32_t kKeyDatabasePassword = 1350;
inline constexpr uint32_t kKeyDatabasePrompt = 1351;
inline constexpr uint32_t kKeyDatabaseFile = 1352;
inline constexpr uint32_t kChoiceKerberosButton = 1355;

// Registers the templates under "hlxmsgb.dll" (once; later calls do nothing).
void registerTemplates();

}  // namespace hlx::security::gui
