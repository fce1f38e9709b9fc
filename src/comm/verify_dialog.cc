/*
 * Verifies the connection to a system while a modal dialog shows the progress as a tree of steps
 * and their lines. The calling thread runs the dialog, whose initialisation starts a worker that
 * runs fullVerify. The worker reports through the callback, which posts heap copies of its
 * messages to the dialog; the dialog procedure takes each copy back and adds it to the tree. A
 * last post carries the result and ends the running state, which is held in context.thread.
 * Callback and context live on the caller's stack, so the worker must be joined before they go.
 */
#include "comm/verify_dialog.h"

#include <mutex>
#include <new>
#include <ostream>

#include "comm/api_frame.h"
#include "comm/bidi_style_provider.h"
#include "comm/full_verify.h"
#include "comm/pi_co_system.h"
#include "hlx/hlxco.h"
#include "os/beep.h"
#include "os/desktop.h"
#include "os/ui_controls.h"
#include "os/ui_dialog_templates.h"
#include "os/ui_message_loop.h"
#include "os/ui_progress_bar.h"
#include "os/ui_window_state.h"
#include "os/ui_windows.h"
#include "os/wait.h"
#include "platform/message_box_provider.h"
#include "security/gui_dialogs.h"
#include "service/pi_nl_mri_dll.h"
#include "service/sv_message.h"
#include "service/trace_stream.h"

namespace hlx::comm {

namespace {

using namespace hlx::os::ui;

// Stored in cancel and returned by message() and stepDone(), which is how the running verification
// learns of the request.
constexpr uint32_t kCancelled = 8013;
// The result when the dialog cannot be shown or the worker cannot be started.
constexpr uint32_t kUnexpected = 8999;
constexpr uint32_t kCheckingService = 1151;
constexpr uint32_t kCancelPressed = 1137;
// Equals a progress bar's default increment, which kPbmStepIt uses since no other one is set here.
// Changing it alone would put the range and the steps out of proportion.
constexpr uint32_t kProgressPerStep = 10;
// Longer lines are cut to this when read back from the tree; the buffers hold one unit more for
// the terminator.
constexpr int32_t kItemTextCharacters = 300;
constexpr uint32_t kWsExLayoutRtl = 0x00400000;
constexpr uint32_t kWsExNoInheritLayout = 0x00100000;
constexpr uint32_t kMbIconInformation = 0x40;

DialogModel verifyModel() {
    DialogModel m;
    m.caption = u"Verify Connection";
    m.cx = 400;
    m.cy = 300;
    m.controls = {
        {kVerifyTree, "SysTreeView32", u"", kWsBorder | kWsTabStop, 0, 10, 10, 380, 220},
        {kVerifyProgress, "msctls_progress32", u"", kWsBorder, 0, 10, 238, 380, 16},
        {static_cast<uint32_t>(kIdOk), "Button", u"OK", kBsDefPushButton | kWsTabStop, 0, 40, 264, 90, 24},
        {static_cast<uint32_t>(kIdCancel), "Button", u"Cancel", kWsTabStop, 0, 155, 264, 90, 24},
        {kVerifyDetails, "Button", u"Details", kWsTabStop, 0, 270, 264, 90, 24},
    };
    return m;
}

// Null until onInit has stored the pointer, so messages that arrive before kWmInitDialog find no
// context.
VerifyDialogContext* contextOf(Hwnd dialog) {
    return reinterpret_cast<VerifyDialogContext*>(getWindowLongPtr(dialog, kGwlpUserData));
}

void enableItem(Hwnd dialog, uint32_t id, bool enable) { enableWindow(getDlgItem(dialog, id), enable); }

// The index follows the order in which verifySystemInDialog adds the icons: information, warning,
// error, application. Classes 0 to 2 map to themselves; class 5, for example, gives 3.
int32_t imageOf(const SvMessage& message) {
    const uint32_t messageClass = message.getClass();
    return messageClass <= 2 ? static_cast<int32_t>(messageClass) : 3;
}

// A finished group shows the icon and text of its last line.
void closeGroup(Hwnd tree, Htreeitem group) {
    const Htreeitem last = treeViewLastChild(tree, group);
    if (last == 0) return;
    char16_t text[kItemTextCharacters + 1] = {};
    TvItem item;
    // The children flag is left out of the mask so that the group keeps its own when the same
    // structure is written to it. The param is copied so that Details follows the last line for
    // the group too.
    item.mask = kTvifText | kTvifImage | kTvifSelectedImage | kTvifParam;
    item.item = last;
    item.text = text;
    item.textMax = kItemTextCharacters;
    if (sendMessage(tree, kTvmGetItemW, 0, reinterpret_cast<intptr_t>(&item)) == 0) return;
    item.item = group;
    sendMessage(tree, kTvmSetItemW, 0, reinterpret_cast<intptr_t>(&item));
}

// The low word of wParam is 1 at a step boundary and 0 for a line within a group. At a boundary
// the high word is the step number, and 0 closes the last group without opening another; otherwise
// a nonzero high word advances the bar. So 0x20001 opens the group of step 2, and 0x10000 adds a
// line and advances the bar.
void onLine(Hwnd dialog, VerifyDialogContext& context, uintptr_t wParam, intptr_t lParam) {
    const Hwnd tree = getDlgItem(dialog, kVerifyTree);
    const uint32_t boundary = wParam & 0xFFFF;
    const uint32_t high = static_cast<uint32_t>(wParam >> 16) & 0xFFFF;
    // Holds the posted copy until the function returns, also on the early return. It is null for a
    // message that the sender still owns, so the text is read through the raw pointer below.
    std::unique_ptr<SvMessage> owned = context.callback->take(lParam);
    const auto* message = reinterpret_cast<const SvMessage*>(lParam);
    if (boundary != 0) {
        if (context.currentGroup != kTviRoot) closeGroup(tree, context.currentGroup);
        context.currentGroup = kTviRoot;
        if (high == 0) return;
    } else if (high != 0) {
        sendDlgItemMessage(dialog, kVerifyProgress, kPbmStepIt, 0, 0);
    }
    if (message != nullptr) {
        const PiWString text = message->getText();
        const PiWString id = message->getMessageId();
        TvInsertStruct insert;
        insert.parent = context.currentGroup;
        insert.insertAfter = kTviLast;
        insert.item.mask = kTvifText | kTvifImage | kTvifSelectedImage | kTvifParam | kTvifChildren;
        insert.item.text = const_cast<char16_t*>(text.c_str());
        insert.item.image = imageOf(*message);
        insert.item.selectedImage = insert.item.image;
        // Only zero or nonzero matters: a line without a message id gets 0, which disables the
        // Details button when it is selected.
        insert.item.lParam = id.empty() ? 0 : static_cast<intptr_t>(id[0]);
        insert.item.children = boundary != 0 ? 1 : 0;
        const auto item = static_cast<Htreeitem>(sendMessage(tree, kTvmInsertItemW, 0, reinterpret_cast<intptr_t>(&insert)));
        // If the insertion failed, the group stays the root and the following lines appear at the
        // top level.
        if (boundary != 0 && item != 0) context.currentGroup = item;
    }
    updateWindow(dialog);
}

// Runs after the worker's lines have been handled, since posts from one thread to one window
// arrive in order. Resetting the thread is what lets OK and close end the dialog.
void onDone(Hwnd dialog, VerifyDialogContext& context, uintptr_t wParam) {
    if (context.thread) {
        // Cannot deadlock with the message that setSteps sends to this thread, because fullVerify
        // has already returned when the post is made.
        context.thread->wait(hlx::os::kInfinite);  // its last act was this post
        context.thread.reset();
    }
    context.result = static_cast<uint32_t>(wParam);
    sendDlgItemMessage(dialog, kVerifyProgress, kPbmSetPos, context.callback->steps.load() * kProgressPerStep, 0);
    enableItem(dialog, kIdCancel, false);
    enableItem(dialog, kIdOk, true);
}

void showSelected(Hwnd dialog) {
    const Hwnd tree = getDlgItem(dialog, kVerifyTree);
    const auto selected = static_cast<Htreeitem>(sendMessage(tree, kTvmGetNextItem, kTvgnCaret, 0));
    if (selected == 0) return;
    char16_t text[kItemTextCharacters + 1] = {};
    TvItem item;
    item.mask = kTvifText;
    item.item = selected;
    item.text = text;
    item.textMax = kItemTextCharacters;
    if (sendMessage(tree, kTvmGetItemW, 0, reinterpret_cast<intptr_t>(&item)) == 0) return;
    const std::u16string caption = windowText(dialog);
    hlx::platform::productMessageBoxExW(dialog, text, caption.c_str(), kMbIconInformation);
}

intptr_t onInit(Hwnd dialog, VerifyDialogContext* context) {
    const Hwnd tree = getDlgItem(dialog, kVerifyTree);
    if (dialogLanguageIsBidi()) {
        const uint32_t style = getWindowLong(tree, kGwlExStyle) & ~(kWsExLayoutRtl | kWsExNoInheritLayout);
        setWindowLong(tree, kGwlExStyle, dialogBidiExStyle(style));
    }
    // Stored before the tree is touched, so that notifications raised from here on find the
    // context.
    setWindowLongPtr(dialog, kGwlpUserData, reinterpret_cast<intptr_t>(context));
    sendMessage(tree, kTvmDeleteItem, 0, static_cast<intptr_t>(kTviRoot));
    sendDlgItemMessage(dialog, kVerifyProgress, kPbmSetPos, 0, 0);
    enableItem(dialog, kIdOk, false);
    enableItem(dialog, kVerifyDetails, false);
    enableItem(dialog, kIdCancel, true);
    // The tree does not own the list; verifySystemInDialog destroys it after the dialog has gone.
    sendMessage(tree, kTvmSetImageList, kTvsilNormal, static_cast<intptr_t>(context->imageList));
    if (context->owner == 0) hlx::security::gui::centerWindow(dialog);
    // Must precede the start of the worker, which posts to this window as soon as it has something
    // to report.
    context->callback->dialog.store(dialog);
    int error = 0;
    context->thread = hlx::os::Thread::start(&verifyThreadProc, context, &error);
    if (!context->thread) {
        if (dTraceCommSPI.isActive()) dTraceCommSPI << "verify dlg beginThreadEx rc=" << error << std::endl;
        // Nothing was verified: that is no success.
        context->result = kUnexpected;
        endDialog(dialog, 0);
    }
    return 1;
}

}  // namespace

VerifyDialogCallback::~VerifyDialogCallback() { deleteUntaken(); }

// Sent, not posted, so the range is in place before the worker goes on. The maximum goes into the
// high word of lParam: 5 steps give 50 there and a minimum of 0 in the low word.
uint32_t VerifyDialogCallback::setSteps(uint32_t n) {
    PiCoCallback::setSteps(n);
    const Hwnd window = dialog.load();
    if (window != 0) {
        const uint32_t high = n * kProgressPerStep;
        sendDlgItemMessage(window, kVerifyProgress, kPbmSetRange, 0, static_cast<intptr_t>((high & 0xFFFF) << 16));
    }
    return 0;
}

// A step number that differs from the previous call's advances the bar once; further lines of the
// same step do not. The cancel code is stored again from the request flag, so a request outlasts
// any other write to cancel.
uint32_t VerifyDialogCallback::message(uint32_t step, SvMessage* message) {
    if (cancelRequested_.load()) cancel.store(kCancelled);
    if (message != nullptr) post(step == lastStep ? 0 : 0x10000, message);
    lastStep = step;
    return cancel.load();
}

uint32_t VerifyDialogCallback::stepDone(uint32_t step, SvMessage* message) {
    if (cancelRequested_.load()) cancel.store(kCancelled);
    // The step goes into the high word and the boundary mark into the low one: step 3 gives
    // 0x30001.
    const uint32_t wParam = (step << 16) + 1;
    if (message != nullptr) {
        post(wParam, message);
    } else {
        // A step without a message of its own still needs a heading for its group. The local
        // object may go at once, as post() sends a copy.
        const SvMessage checking("Velmora", "Communication", &hlxComMsgDll, kCheckingService, 0);
        post(wParam, &checking);
    }
    return cancel.load();
}

// Called on the dialog's thread while the worker runs. It does not wait: the worker stops when it
// acts on the code that its next report returns.
void VerifyDialogCallback::requestCancel() {
    cancelRequested_.store(true);
    cancel.store(kCancelled);
}

void VerifyDialogCallback::post(uint32_t wParam, const SvMessage* message) {
    SvMessage* copy = new (std::nothrow) SvMessage(*message);  // none: posted as null
    if (copy != nullptr) {
        // The copy is recorded before it is posted, because the dialog may take it before
        // postMessage returns. Without a record take() would not hand it over and nobody would
        // delete it.
        std::lock_guard<std::mutex> guard(copiesLock_);
        copies_.insert(copy);
    }
    if (postMessage(dialog.load(), kVerifyLineMessage, wParam, reinterpret_cast<intptr_t>(copy))) return;
    take(reinterpret_cast<intptr_t>(copy));  // no dialog to take it
}

// Ownership passes to the caller whose erase succeeds, so a copy is deleted once. The pointer is
// looked up by value and not dereferenced, so null or an address that post() did not record gives
// null.
std::unique_ptr<SvMessage> VerifyDialogCallback::take(intptr_t lParam) {
    auto* copy = reinterpret_cast<SvMessage*>(lParam);
    std::lock_guard<std::mutex> guard(copiesLock_);
    if (copy == nullptr || copies_.erase(copy) == 0) return nullptr;
    return std::unique_ptr<SvMessage>(copy);
}

// Frees copies whose posts were never handled, such as those still queued when the dialog ended. A
// repeated call finds the set empty, so the destructor may follow an explicit one.
void VerifyDialogCallback::deleteUntaken() {
    std::set<SvMessage*> left;
    {
        std::lock_guard<std::mutex> guard(copiesLock_);
        left.swap(copies_);
    }
    for (SvMessage* copy : left) delete copy;
}

uint32_t verifyThreadProc(void* argument) {
    auto* context = static_cast<VerifyDialogContext*>(argument);
    const uint32_t rc = fullVerify(context->system, context->service, context->callback, 0, nullptr, 0);
    // The result is stored before the flag, so whoever sees the flag set reads a valid result.
    // This pair carries the result when the dialog has ended and the post below reaches nobody.
    context->workerResult.store(rc);
    context->workerReported.store(true);
    postMessage(context->callback->dialog.load(), kVerifyDoneMessage, rc, 0);
    return 0;
}

intptr_t verifyDlgProc(Hwnd dialog, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (message == kWmInitDialog) return onInit(dialog, reinterpret_cast<VerifyDialogContext*>(lParam));
    VerifyDialogContext* context = contextOf(dialog);
    if (context == nullptr) return 0;
    switch (message) {
        case kVerifyLineMessage: onLine(dialog, *context, wParam, lParam); return 1;
        case kVerifyDoneMessage: onDone(dialog, *context, wParam); return 1;
        case kWmCommand:
            switch (wParam & 0xFFFF) {
                case kIdCancel: {
                    // After the worker has reported, only OK or closing the window ends the
                    // dialog.
                    if (!context->thread) return 1;
                    SvMessage pressed("Velmora", "Communication", &hlxComMsgDll, kCancelPressed, 1);
                    // Sent, not posted, because the message is on this stack and must outlive its
                    // use in onLine. The zero wParam adds it to the current group without moving
                    // the bar.
                    sendMessage(dialog, kVerifyLineMessage, 0, reinterpret_cast<intptr_t>(&pressed));
                    context->callback->requestCancel();
                    enableItem(dialog, kIdCancel, false);
                    return 1;
                }
                case kIdOk:
                    // Ignored while the worker runs, whose context the dialog still serves.
                    if (!context->thread) endDialog(dialog, 0);
                    return 1;
                case kVerifyDetails: showSelected(dialog); return 1;
                default: return 0;
            }
        case kWmNotify: {
            const auto* header = reinterpret_cast<const NmHdr*>(lParam);
            if (header == nullptr || header->idFrom != kVerifyTree) return 0;
            if (header->code == kNmDblClk) {
                showSelected(dialog);
            } else if (header->code == kTvnSelChangedW) {
                const auto* change = reinterpret_cast<const NmTreeView*>(lParam);
                enableItem(dialog, kVerifyDetails, change->itemNew.lParam != 0);
            }
            return 1;
        }
        case kWmClose:
            // Closing is refused with a beep until the worker has been joined; Cancel is the way
            // to stop it sooner.
            if (context->thread) {
                hlx::os::beep(200, 200);
            } else {
                endDialog(dialog, 0);
            }
            return 1;
        default: return 0;
    }
}

void registerVerifyTemplate() {
    // Concurrent first calls register the template once, and the others wait until it is there.
    static std::once_flag once;
    std::call_once(once, [] { registerDialogTemplate("hlxcomsg.dll", kVerifyTemplate, verifyModel); });
}

uint32_t verifySystemInDialog(PiCoSystem& system, uint32_t service) {
    registerVerifyTemplate();
    VerifyDialogCallback callback;
    VerifyDialogContext context;
    context.system = &system;
    context.service = service;
    context.callback = &callback;
    context.owner = system.getWindowHandle();
    // Room for the four icons added below, whose order imageOf relies on.
    context.imageList = imageListCreate(getSystemMetrics(kSmCxSmIcon), getSystemMetrics(kSmCySmIcon), kIlcMask, 4, 0);
    for (uint32_t icon : {kIdiInformation, kIdiWarning, kIdiError, kIdiApplication}) {
        imageListAddIcon(context.imageList, loadIcon(0, icon));
    }
    // Without a desktop no dialog can be shown, and none is made: its initialisation would start the
    // worker for a verification that nobody sees.
    const intptr_t shown = !hlx::os::hasVisibleDesktop()
                               ? -1
                               : dialogBoxParam(hlxComMsgDll.load(), kVerifyTemplate, context.owner, &verifyDlgProc,
                                                reinterpret_cast<intptr_t>(&context));
    if (shown == -1) {
        hlx::platform::productFallbackMessageBoxA(0, "IDD_VERIFYCOM", "HLXCOMSG.DLL ");
        context.result = kUnexpected;  // nothing was verified
    }
    if (context.thread) {
        // The host ended the dialog while the worker ran: it stops at its next check and is joined,
        // so that nothing it uses on this stack is left to it.
        callback.requestCancel();
        context.thread->wait(hlx::os::kInfinite);
        context.thread.reset();
        if (context.workerReported.load()) context.result = context.workerResult.load();
    }
    // Must follow the join, since a running worker could still add copies.
    callback.deleteUntaken();
    imageListDestroy(context.imageList);
    return context.result;
}

}  // namespace hlx::comm

uint32_t hlxCO_VerifySystem(uint32_t system, uint32_t service) {
    // The service is captured by reference, so the body has to run before this call returns.
    return hlx::comm::systemCall(dTraceCommSPI, "hlxCO_VerifySystem", hlx::comm::SystemCall::on(system),
                                 [&](PiCoSystem& object) { return hlx::comm::verifySystemInDialog(object, service); });
}
