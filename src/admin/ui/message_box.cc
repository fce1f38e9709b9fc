/*
 * Shows message boxes with product captions, a Help button and a service-viewer button, or hands
 * the text to the system box when there is no help to offer. productMessageBox fills one
 * MessageBoxParams record, takes the help id from the caller or from the start of the text, and
 * picks a dialog template by button count and text size. The dialog procedure then works on that
 * same record: initialisation writes the button results into it, and a later button press ends the
 * dialog with one of them. Form supplies the calls that differ between narrow and wide text.
 */
#include "admin/ui/message_box.h"

#include <algorithm>
#include <string>

#include "admin/ui/context_help.h"
#include "nls/bidi_windows.h"
#include "nls/nl_dialog_sizing.h"
#include "nls/nl_language.h"
#include "os/ui_device_contexts.h"
#include "os/ui_dialog_templates.h"
#include "os/ui_dialogs.h"
#include "os/ui_host.h"
#include "os/ui_icons.h"
#include "os/ui_screen.h"
#include "os/ui_window_state.h"
#include "os/ui_windows.h"
#include "service/pi_nl_mri_dll.h"

namespace hlx::admin {

namespace {

using namespace hlx::os::ui;

constexpr uint16_t kLanguagePathUnits = 1024;
constexpr int32_t kTextLeftWithoutIcon = 8;

// One row of the button-set table: the captions and results of the first, second and third button.
struct ButtonSet {
    uint32_t count;
    uint32_t captions[3];
    int32_t results[3];
};

// The low four bits select the set; 6 to 9 and 11 to 15 yield null, which productMessageBox checks
// before it opens a dialog. The sets are static, so the returned pointer stays valid.
const ButtonSet* buttonSet(uint32_t type) {
    static constexpr ButtonSet kOk{1, {kMsgbOk}, {kIdOk}};
    static constexpr ButtonSet kOkCancel{2, {kMsgbOk, kMsgbCancel}, {kIdOk, kIdCancel}};
    static constexpr ButtonSet kAbortRetryIgnore{3, {kMsgbAbort, kMsgbRetry, kMsgbIgnore}, {kIdAbort, kIdRetry, kIdIgnore}};
    static constexpr ButtonSet kYesNoCancel{3, {kMsgbYes, kMsgbNo, kMsgbCancel}, {kIdYes, kIdNo, kIdCancel}};
    static constexpr ButtonSet kYesNo{2, {kMsgbYes, kMsgbNo}, {kIdYes, kIdNo}};
    static constexpr ButtonSet kRetryCancel{2, {kMsgbRetry, kMsgbCancel}, {kIdRetry, kIdCancel}};
    static constexpr ButtonSet kYesNoRetry{3, {kMsgbYes, kMsgbNo, kMsgbRetry}, {kIdYes, kIdNo, kIdRetry}};
    switch (type & 0xF) {
        case 0: return &kOk;
        case 1: return &kOkCancel;
        case 2: return &kAbortRetryIgnore;
        case 3: return &kYesNoCancel;
        case 4: return &kYesNo;
        case 5: return &kRetryCancel;
        case 10: return &kYesNoRetry;
        default: return nullptr;
    }
}

// The order matters: position i here belongs to caption i and result i of a ButtonSet, and is also
// the number taken from the default-button bits.
constexpr uint32_t kButtonIds[] = {kFirstButton, kSecondButton, kThirdButton};

// The few places where the narrow and wide forms differ: the resource texts, the window calls, the
// text measurement, the language path and the system box.
template <class Char>
struct Form;

template <>
struct Form<char16_t> {
    static std::u16string message(uint32_t number) {
        PiWString text;
        hlxMsgbDll.getsW(text, number);
        return text;
    }
    static void setText(Hwnd window, const char16_t* text) { setWindowTextW(window, text); }
    static Size extent(Hdc dc, std::u16string_view line) {
        Size size;
        getTextExtentPoint32W(dc, line.data(), static_cast<int32_t>(line.size()), &size);
        return size;
    }
    static std::u16string languagePath() {
        char16_t path[kLanguagePathUnits] = {};
        hlxNL_LangPathGetW(nullptr, path, kLanguagePathUnits);
        return path;
    }
    // The help functions take UTF-16, so the wide form passes its text through and the narrow form
    // converts.
    static std::u16string toWide(const std::u16string& text) { return text; }
    static int32_t systemBox(Hwnd owner, const char16_t* text, const char16_t* caption, uint32_t type) {
        return messageBoxW(owner, text, caption, type);
    }
};

template <>
struct Form<char> {
    static std::string message(uint32_t number) {
        PiString text;
        hlxMsgbDll.gets(text, number);
        return text;
    }
    static void setText(Hwnd window, const char* text) { setWindowTextA(window, text); }
    static Size extent(Hdc dc, std::string_view line) {
        Size size;
        getTextExtentPoint32A(dc, line.data(), static_cast<int32_t>(line.size()), &size);
        return size;
    }
    static std::string languagePath() {
        char path[kLanguagePathUnits] = {};
        hlxNL_LangPathGet(nullptr, path, kLanguagePathUnits);
        return path;
    }
    static std::u16string toWide(const std::string& text) { return PiString(text).toWide(); }
    static int32_t systemBox(Hwnd owner, const char* text, const char* caption, uint32_t type) {
        return messageBoxA(owner, text, caption, type);
    }
};

template <class Char>
std::basic_string<Char> literal(const char* ascii) {
    return std::basic_string<Char>(ascii, ascii + std::char_traits<char>::length(ascii));
}

bool isDigit(uint32_t c) { return c >= '0' && c <= '9'; }
bool isCapital(uint32_t c) { return c >= 'A' && c <= 'Z'; }

// The product message identifier at the start of the text: "HLX", two capital letters and four
// digits (its identifier is the text's first ten characters), or "HLX" and four digits (the first
// eight). Sets the identifier, the help file and the help id; false when the text begins with neither.
template <class Char>
bool findMessageIdentifier(std::basic_string_view<Char> text, MessageBoxParams<Char>* params) {
    // Seven characters are the shortest identifier, "HLX" and four digits. This also makes
    // positions 3 and 4 readable below; digitsAt tests the length again for the longer form, which
    // needs nine.
    if (text.size() < 7 || text[0] != Char('H') || text[1] != Char('L') || text[2] != Char('X')) return false;
    auto digitsAt = [&text](size_t at, uint32_t* number) {
        if (text.size() < at + 4) return false;
        uint32_t value = 0;
        for (size_t i = at; i < at + 4; ++i) {
            if (!isDigit(static_cast<uint32_t>(text[i]))) return false;
            value = value * 10 + static_cast<uint32_t>(text[i] - Char('0'));
        }
        *number = value;
        return true;
    };
    uint32_t number = 0;
    // "HLXNL0202E" gives that identifier, HLXNLER.CHM in the language directory and help id 202.
    // In "HLXNL0202 - ..." the tenth character is a blank, which showHelpKeyword strips before the
    // lookup. A capital at position 3 rules out the second form, so the two cannot both match.
    if (isCapital(static_cast<uint32_t>(text[3])) && isCapital(static_cast<uint32_t>(text[4])) && digitsAt(5, &number)) {
        // substr stops at the end of the text, so a text of just nine characters gives a
        // nine-character identifier.
        params->messageId = std::basic_string<Char>(text.substr(0, 10));
        params->helpFile = Form<Char>::languagePath() + std::basic_string<Char>(text.substr(0, 5)) + literal<Char>("ER.CHM");
    } else if (digitsAt(3, &number)) {
        params->messageId = std::basic_string<Char>(text.substr(0, 8));
        params->helpFile = Form<Char>::languagePath() + literal<Char>("HLXER.CHM");
    } else {
        return false;
    }
    // The digits 0000 give help id 0, and productMessageBox then takes the system box although an
    // identifier was found.
    params->helpId = number;
    params->helpCaption = Form<Char>::message(kMsgbMessageHelp);
    return true;
}

Rect rectInDialog(Hwnd dialog, Hwnd control) {
    Rect rect;
    // getWindowRect answers in screen coordinates, while setWindowPos places a child relative to
    // the dialog's client area, so both corners are converted.
    getWindowRect(control, &rect);
    Point topLeft{rect.left, rect.top};
    Point bottomRight{rect.right, rect.bottom};
    screenToClient(dialog, &topLeft);
    screenToClient(dialog, &bottomRight);
    return {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}

void moveDown(Hwnd dialog, uint32_t id, int32_t delta) {
    const Hwnd control = getDlgItem(dialog, id);
    // fitSmallBox names the controls of the largest button set; those that the current template
    // lacks are passed over.
    if (control == 0) return;
    const Rect at = rectInDialog(dialog, control);
    setWindowPos(control, 0, at.left, at.top + delta, 0, 0, kSwpNoSize | kSwpNoZOrder);
}

// Steps common to both procedures: the service-viewer button, the focus, the captions, the title,
// the results and the default button.
template <class Char>
void initializeCommon(Hwnd dialog, MessageBoxParams<Char>& params) {
    enableServiceViewerButton(getDlgItem(dialog, kServiceViewerButton));
    // A starting point: the default-button step at the end moves the focus if its button exists.
    setFocus(getDlgItem(dialog, kFirstButton));
    Form<Char>::setText(getDlgItem(dialog, kHelpButton), params.helpCaption.c_str());

    const bool hasCaption = params.caption != nullptr && params.caption[0] != Char(0);
    const std::basic_string<Char> title = hasCaption ? std::basic_string<Char>(params.caption)
                                                     : Form<Char>::message(kMsgbDefaultTitle);
    Form<Char>::setText(dialog, title.c_str());
    if ((params.type & HLX_MB_SET_FOREGROUND) != 0) setForegroundWindow(dialog);

    // Not null here, because productMessageBox has already returned for a type without a button
    // set.
    const ButtonSet* set = buttonSet(params.type);
    // The results go into the record because the dialog procedure reads them from there when a
    // button is pressed, which is a later message.
    int32_t* results[] = {&params.result1, &params.result2, &params.result3};
    for (uint32_t i = 0; i < set->count; ++i) {
        Form<Char>::setText(getDlgItem(dialog, kButtonIds[i]), Form<Char>::message(set->captions[i]).c_str());
        *results[i] = set->results[i];
    }

    const uint32_t defaultBits = params.type & HLX_MB_DEFAULT_MASK;
    // Shifting by 8 turns 0x100 into index 1, the second button. A value above 0x200 would index
    // beyond kButtonIds, so it leaves the focus on the first button, as does a default whose
    // button the template lacks.
    if (defaultBits <= 0x200) {
        const Hwnd button = getDlgItem(dialog, kButtonIds[defaultBits >> 8]);
        if (button != 0) {
            setFocus(button);
            setButtonStyle(button, kBsDefPushButton);
        }
    }
}

// The small box grows with its text: the lines that wrap and the line feeds each add a line.
template <class Char>
void fitSmallBox(Hwnd dialog, const MessageBoxParams<Char>& params) {
    // Comes before the measuring, which has to see the control at its adjusted size.
    hlxNL_SizeDialog(dialog, 1);
    const Hwnd control = getDlgItem(dialog, kSmallText);
    Rect text = rectInDialog(dialog, control);
    const int64_t width = text.right - text.left;
    const int32_t height = text.bottom - text.top;

    const Hdc dc = getDC(control);
    // A fresh device context carries the system font; without the control's own font the widths
    // would not match what is displayed. The previous font is put back before the context is
    // released.
    const Hfont previous = selectFont(dc, static_cast<Hfont>(sendMessage(control, kWmGetFont, 0, 0)));
    int64_t added = 0;
    int32_t lineHeight = 0;
    const std::basic_string_view<Char> all(params.text);
    for (size_t start = 0;;) {
        const size_t end = all.find(Char('\n'), start);
        std::basic_string_view<Char> line = all.substr(start, end == all.npos ? all.npos : end - start);
        // withCarriageReturns puts a carriage return before each line feed, and it must not count
        // towards the line's width.
        if (!line.empty() && line.back() == Char('\r')) line.remove_suffix(1);
        const Size size = Form<Char>::extent(dc, line);
        // Keeps the last positive height, so a line that measures 0 does not erase it.
        if (size.cy > 0) lineHeight = size.cy;
        // Rounds up to whole lines and subtracts the one already counted: 450 pixels in a width of
        // 200 give (450 + 199) / 200 = 3 lines, so 2 are added.
        if (width > 0 && size.cx > width) added += (size.cx + width - 1) / width - 1;
        if (end == all.npos) break;
        ++added;  // the line feed
        start = end + 1;
    }
    if (previous != 0) selectFont(dc, previous);
    releaseDC(control, dc);

    // Multiplied in 64 bits and capped before the cast, so a very long text cannot overflow the
    // 32-bit value. Two added lines of 16 pixels give a growth of 32.
    const int64_t growth64 = std::min<int64_t>(added * lineHeight, 0x3FFFFFFF);
    const int32_t growth = static_cast<int32_t>(growth64);
    if (growth > 0) {
        // The text control and the dialog frame grow by the same amount as the buttons move down,
        // so the spacing between them is kept.
        setWindowPos(control, 0, 0, 0, text.right - text.left, height + growth, kSwpNoMove | kSwpNoZOrder);
        Rect frame;
        getWindowRect(dialog, &frame);
        setWindowPos(dialog, 0, 0, 0, frame.right - frame.left, frame.bottom - frame.top + growth,
                     kSwpNoMove | kSwpNoZOrder);
        for (uint32_t id : {kServiceViewerButton, kFirstButton, kSecondButton, kThirdButton, kHelpButton}) {
            moveDown(dialog, id, growth);
        }
    }
    Form<Char>::setText(control, params.text.c_str());
    if ((params.type & HLX_MB_ICON_MASK) == 0) {
        // Read again because the control may have grown. The right edge stays where it is: with
        // right at 300, the control starts at 8 and becomes 292 wide.
        text = rectInDialog(dialog, control);
        setWindowPos(control, 0, kTextLeftWithoutIcon, text.top, text.right - kTextLeftWithoutIcon,
                     text.bottom - text.top, kSwpNoZOrder);
    }
    // Reached when the caller gave no owner and getActiveWindow returned none. The frame is
    // measured after the growth, so the box is centred at its final size.
    if (params.owner == 0) {
        Rect frame;
        getWindowRect(dialog, &frame);
        setWindowPos(dialog, 0, (kScreenWidth - (frame.right - frame.left)) / 2,
                     (kScreenHeight - (frame.bottom - frame.top)) / 2, 0, 0, kSwpNoSize | kSwpNoZOrder);
    }
}

uint32_t iconOf(uint32_t type) {
    // Zero stands for no icon, both for an empty icon field and for values without a case here;
    // paintIcon then draws nothing.
    switch (type & HLX_MB_ICON_MASK) {
        case 0x10: return kIdiHand;
        case 0x20: return kIdiQuestion;
        case 0x30: return kIdiExclamation;
        case 0x40: return kIdiAsterisk;
        default: return 0;
    }
}

void paintIcon(Hwnd dialog, uint32_t type) {
    const uint32_t icon = iconOf(type);
    if (icon == 0) return;
    // kIconPlace marks the spot: the icon is drawn on the dialog itself, at that control's top
    // left corner.
    const Rect place = rectInDialog(dialog, getDlgItem(dialog, kIconPlace));
    const Hdc dc = getDC(dialog);
    drawIcon(dc, place.left, place.top, loadIcon(0, icon));
    releaseDC(dialog, dc);
}

template <class Char>
void showHelp(Hwnd dialog, const MessageBoxParams<Char>& params) {
    const std::u16string file = Form<Char>::toWide(params.helpFile);
    // A message identifier wins and is looked up as a keyword. It is empty when the caller
    // supplied the help id, since the text is not searched then, and the id is used as a context
    // number.
    if (!params.messageId.empty()) {
        showHelpKeyword(dialog, file.c_str(), Form<Char>::toWide(params.messageId).c_str());
    } else if (params.helpId != 0) {
        showHelpFile(dialog, file.c_str(), params.helpId);
    }
}

// The dialog procedure of both boxes: messageBoxDlgProc(W) for the small, messageBoxLargeDlgProc(W)
// for the large one.
template <class Char>
intptr_t messageBoxProcedure(MessageBoxParams<Char>& params, bool large, Hwnd dialog, uint32_t message,
                             uintptr_t wParam) {
    switch (message) {
        case kWmInitDialog:
            initializeCommon(dialog, params);
            if (large) {
                Form<Char>::setText(getDlgItem(dialog, static_cast<uint32_t>(params.textControl)), params.text.c_str());
            } else {
                fitSmallBox(dialog, params);
            }
            return 0;  // the focus is set here
        case kWmPaint:
            paintIcon(dialog, params.type);
            // Returning 0 leaves the message to the dialog's default processing as well.
            return 0;
        case kWmCommand:
            // The low word is the control identifier; the high word carries the notification code
            // and is ignored.
            switch (wParam & 0xFFFF) {
                case kFirstButton: endDialog(dialog, params.result1); return 1;
                case kSecondButton: endDialog(dialog, params.result2); return 1;
                case kThirdButton: endDialog(dialog, params.result3); return 1;
                // Escape arrives with this identifier whatever the button set, so a caller can get
                // kIdCancel from a Yes/No box too.
                case static_cast<uint32_t>(kIdCancel): endDialog(dialog, kIdCancel); return 1;
                // Neither help nor the service viewer ends the dialog, so the user can still
                // answer afterwards.
                case kHelpButton: showHelp(dialog, params); return 1;
                case kServiceViewerButton: launchServiceViewer(0); return 1;
                default: return 0;
            }
        case kWmHelp:
        case kWmCommandHelp:
            // Reported as handled without any action; help is opened by the Help button.
            return 1;
        default:
            return 0;
    }
}

template <class Char>
std::basic_string<Char> withCarriageReturns(std::basic_string_view<Char> text) {
    std::basic_string<Char> out;
    // "a\nb" grows from 3 to 4 units. The 16 spare units save a reallocation for texts with up to
    // 16 line feeds.
    out.reserve(text.size() + 16);
    for (Char c : text) {
        if (c == Char('\n')) out.push_back(Char('\r'));
        out.push_back(c);
    }
    return out;
}

template <class Char>
int32_t productMessageBox(Hwnd owner, const Char* text, const Char* caption, uint32_t type, uint32_t helpId,
                          const Char* helpFile) {
    // A null text is treated as an empty one.
    const std::basic_string_view<Char> given = text != nullptr ? std::basic_string_view<Char>(text)
                                                               : std::basic_string_view<Char>();
    MessageBoxParams<Char> params;
    if (helpFile != nullptr) params.helpFile = helpFile;
    // The comparison is case-sensitive: "tools.hlp" becomes "tools.CHM", while "tools.HLP" stays
    // as it is.
    const std::basic_string<Char> oldExtension = literal<Char>(".hlp");
    if (params.helpFile.size() >= 4 && params.helpFile.compare(params.helpFile.size() - 4, 4, oldExtension) == 0) {
        params.helpFile.replace(params.helpFile.size() - 4, 4, literal<Char>(".CHM"));
    }
    params.owner = owner != 0 ? owner : getActiveWindow();
    // Two forms of the text are in use: this one, with carriage returns, for the dialogs and the
    // length test, and the unchanged one for the identifier search, the word length and the system
    // box.
    params.text = withCarriageReturns(given);
    // The record keeps the caller's pointer, which is enough because the call does not return
    // before the dialog ends.
    params.caption = caption;
    params.type = type;
    params.helpId = helpId;
    params.helpCaption = Form<Char>::message(kMsgbHelp);
    // Runs after the defaults are set, since a match replaces the help file and the Help button's
    // caption. A help id from the caller suppresses the search.
    if (helpId == 0) findMessageIdentifier(given, &params);

    // Neither given nor found: there is nothing for a Help button to open, so the system box is
    // used.
    if (params.helpId == 0) {
        const bool hasCaption = caption != nullptr && caption[0] != Char(0);
        const std::basic_string<Char> title = hasCaption ? std::basic_string<Char>(caption)
                                                         : Form<Char>::message(kMsgbDefaultTitle);
        const std::basic_string<Char> shown(given);
        return Form<Char>::systemBox(params.owner, shown.c_str(), title.c_str(), bidiMessageBoxType(type));
    }

    const ButtonSet* set = buttonSet(type);
    // An unknown button set shows no box and gives 0. The test must precede the uses of set->count
    // below.
    if (set == nullptr) return 0;
    // Either condition is enough: a long text overall, or one long word in a short text.
    const bool large = params.text.size() >= kLargeTextLength || longestWordLength(given) >= kLargeWordLength;
    static constexpr uint32_t kSmall[] = {kSmallOneButton, kSmallTwoButtons, kSmallThreeButtons};
    static constexpr uint32_t kLarge[] = {kLargeOneButton, kLargeTwoButtons, kLargeThreeButtons};
    static constexpr int32_t kLargeText[] = {kLargeTextOneButton, kLargeTextTwoButtons, kLargeTextThreeButtons};
    // count runs from 1 to 3, hence the minus one: a Yes/No set takes index 1, the two-button
    // template.
    const uint32_t templateId = large ? kLarge[set->count - 1] : kSmall[set->count - 1];
    // Read by the procedure in the large case; the small box uses the fixed control kSmallText.
    if (large) params.textControl = kLargeText[set->count - 1];

    // Comes first, because the dialog is created from one of these templates.
    registerMessageBoxTemplates();
    // params is captured by reference and changed by the procedure, which works because the dialog
    // is modal and ends before this stack frame does.
    const intptr_t result = dialogBoxParam(
        hlxMsgbDll.load(), templateId, params.owner,
        [&params, large](Hwnd dialog, uint32_t message, uintptr_t wParam, intptr_t) {
            return messageBoxProcedure(params, large, dialog, message, wParam);
        },
        0);
    return static_cast<int32_t>(result);
}

template <class Char>
int32_t fallbackMessageBox(Hwnd owner, const Char* text, const Char* caption) {
    // Takes no text from hlxMsgbDll and no language path, so it does not depend on either being
    // available. The caption stands in for a null text; with both null the prefix is shown alone.
    std::basic_string<Char> shown = literal<Char>("HLXNL0202 - ");
    const Char* after = text != nullptr ? text : caption;
    if (after != nullptr) shown += after;
    return Form<Char>::systemBox(owner, shown.c_str(), caption, bidiMessageBoxType(0));
}

}  // namespace

}  // namespace hlx::admin

extern "C" {

int32_t HLX_MessageBoxW(uint32_t owner, const char16_t* text, const char16_t* caption, uint32_t type, uint32_t helpId,
                        const char16_t* helpFile) {
    return hlx::admin::productMessageBox<char16_t>(owner, text, caption, type, helpId, helpFile);
}

// With help id 0 and no file, help is offered if the text begins with a message identifier.
int32_t HLX_MessageBoxExW(uint32_t owner, const char16_t* text, const char16_t* caption, uint32_t type) {
    return HLX_MessageBoxW(owner, text, caption, type, 0, nullptr);
}

// In the narrow pair the Ex function carries the help arguments; in the wide pair it is the
// function without Ex.
int32_t HLX_MessageBoxExA(uint32_t owner, const char* text, const char* caption, uint32_t type, uint32_t helpId,
                          const char* helpFile) {
    return hlx::admin::productMessageBox<char>(owner, text, caption, type, helpId, helpFile);
}

int32_t HLX_MessageBoxA(uint32_t owner, const char* text, const char* caption, uint32_t type) {
    return HLX_MessageBoxExA(owner, text, caption, type, 0, nullptr);
}

int32_t HLX_FallbackMessageBoxA(uint32_t owner, const char* text, const char* caption) {
    return hlx::admin::fallbackMessageBox<char>(owner, text, caption);
}

int32_t HLX_FallbackMessageBoxW(uint32_t owner, const char16_t* text, const char16_t* caption) {
    return hlx::admin::fallbackMessageBox<char16_t>(owner, text, caption);
}

}  // extern "C"
