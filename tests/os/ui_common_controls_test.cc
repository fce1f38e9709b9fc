// The common controls of the user-interface stand-in: the tree view, the progress bar, image lists
// with the stock icons, UpdateWindow and Beep; and the terminal host showing a tree and a progress
// bar as they change.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "os/beep.h"
#include "os/last_error.h"
#include "os/ui_controls.h"
#include "os/ui_dialogs.h"
#include "os/ui_host.h"
#include "os/ui_icons.h"
#include "os/ui_image_lists.h"
#include "os/ui_message_loop.h"
#include "os/ui_progress_bar.h"
#include "os/ui_tree_view.h"
#include "os/ui_window_state.h"
#include "os/ui_windows.h"

namespace {

namespace ui = hlx::os::ui;

// Drives the controls through window messages, as a program would, and compares the replies with
// what the view functions report. TreeFixture supplies a tree inside a dialog and records the
// notifications that reach the dialog. The take functions hand out changes once, so a second call
// without a new change finds nothing, and the order of calls in those tests matters. The last test
// joins the parts: a dialog runs on its own thread with a terminal host on two pipes, while the
// test reads the screen text and types the answer.
constexpr uint32_t kTreeId = 7;

// A dialog window with a tree control whose notifications are recorded.
struct TreeFixture {
    std::vector<int32_t> notifications;
    std::vector<intptr_t> selectedData;
    ui::Hwnd dialog = 0;
    ui::Hwnd tree = 0;

    TreeFixture() {
        // The dialog comes first because the tree names it as parent, and that is where the tree's
        // notifications go.
        dialog = ui::createWindowExW(0, u"#32770", u"d", ui::kWsPopup, 0, 0, 200, 200, 0, 0, 0, nullptr);
        tree = ui::createWindowExW(0, u"systreeview32", u"", ui::kWsChild, 0, 0, 100, 100, dialog, kTreeId, 0, nullptr);
        // The handler captures this, so the fixture must stay at its address for as long as the
        // dialog lives; the destructor ends the dialog first.
        ui::setWindowHandler(dialog, [this](ui::Hwnd, uint32_t message, uintptr_t wParam, intptr_t lParam) -> intptr_t {
            if (message != ui::kWmNotify) return 0;
            const auto* header = reinterpret_cast<const ui::NmHdr*>(lParam);
            EXPECT_EQ(wParam, kTreeId);
            EXPECT_EQ(header->from, tree);
            notifications.push_back(header->code);
            if (header->code == ui::kTvnSelChangedW) {
                // lParam points to an NmHdr, which for a selection change is the start of a larger
                // NmTreeView. The code is therefore checked before the wider cast.
                selectedData.push_back(reinterpret_cast<const ui::NmTreeView*>(lParam)->itemNew.lParam);
            }
            return 0;
        });
    }
    // Destroying the dialog takes the child tree with it. A test that destroys the dialog itself
    // sets the handle to 0 afterwards.
    ~TreeFixture() { ui::destroyWindow(dialog); }

    ui::Htreeitem insert(ui::Htreeitem parent, const char16_t* text, int32_t image, intptr_t data,
                         ui::Htreeitem after = ui::kTviLast) {
        ui::TvInsertStruct request;
        request.parent = parent;
        request.insertAfter = after;
        // The mask names the fields that count; a field set without its bit would not be part of
        // the request.
        request.item.mask = ui::kTvifText | ui::kTvifImage | ui::kTvifSelectedImage | ui::kTvifParam;
        // The structure serves reading as well as writing, so its text pointer is not const. The
        // cast lets a literal be passed for insertion.
        request.item.text = const_cast<char16_t*>(text);
        request.item.image = image;
        request.item.selectedImage = image;
        request.item.lParam = data;
        // The reply is the new item's handle, or 0 when the insertion is refused.
        return static_cast<ui::Htreeitem>(ui::sendMessage(tree, ui::kTvmInsertItemW, 0, reinterpret_cast<intptr_t>(&request)));
    }
    // The text lands in the caller's buffer and the returned item points into it, so the buffer
    // must outlive any use of the result.
    ui::TvItem get(ui::Htreeitem item, char16_t* text, int32_t size) {
        ui::TvItem read;
        read.mask = ui::kTvifText | ui::kTvifImage | ui::kTvifSelectedImage | ui::kTvifParam | ui::kTvifChildren;
        read.item = item;
        read.text = text;
        read.textMax = size;
        EXPECT_EQ(ui::sendMessage(tree, ui::kTvmGetItemW, 0, reinterpret_cast<intptr_t>(&read)), 1);
        return read;
    }
};

TEST(UiTreeViewTest, ItemsAreInsertedWalkedReadAndChanged) {
    TreeFixture f;
    EXPECT_EQ(ui::treeViewLastChild(f.tree, ui::kTviRoot), 0u);
    const ui::Htreeitem group = f.insert(ui::kTviRoot, u"group", 3, 'H');
    const ui::Htreeitem a = f.insert(group, u"first line", 0, 0);
    const ui::Htreeitem b = f.insert(group, u"second line", 2, 'X');
    const ui::Htreeitem top = f.insert(ui::kTviRoot, u"summary", 1, 0);
    // Inserted last but placed first, which tells the order of insertion from the order of display
    // in the checks below.
    const ui::Htreeitem front = f.insert(ui::kTviRoot, u"in front", 0, 0, ui::kTviFirst);
    ASSERT_NE(group, 0u);
    EXPECT_EQ(f.insert(0xDEAD, u"orphan", 0, 0), 0u);  // a parent that is no item
    // Five, since the refused orphan leaves no trace in the count.
    EXPECT_EQ(ui::sendMessage(f.tree, ui::kTvmGetCount, 0, 0), 5);

    EXPECT_EQ(ui::treeViewLastChild(f.tree, group), b);
    EXPECT_EQ(ui::treeViewLastChild(f.tree, ui::kTviRoot), top);
    EXPECT_EQ(ui::treeViewLastChild(f.tree, a), 0u);
    EXPECT_EQ(ui::sendMessage(f.tree, ui::kTvmGetNextItem, ui::kTvgnRoot, 0), static_cast<intptr_t>(front));
    EXPECT_EQ(ui::sendMessage(f.tree, ui::kTvmGetNextItem, ui::kTvgnChild, group), static_cast<intptr_t>(a));
    EXPECT_EQ(ui::sendMessage(f.tree, ui::kTvmGetNextItem, ui::kTvgnParent, b), static_cast<intptr_t>(group));
    EXPECT_EQ(ui::sendMessage(f.tree, ui::kTvmGetNextItem, ui::kTvgnPrevious, b), static_cast<intptr_t>(a));

    char16_t text[8] = {};
    ui::TvItem read = f.get(b, text, 8);
    // The text has eleven characters; seven of them and the terminator fill the buffer of eight.
    EXPECT_EQ(std::u16string(text), u"second ");  // cut to the buffer, terminated
    EXPECT_EQ(read.image, 2);
    EXPECT_EQ(read.selectedImage, 2);
    EXPECT_EQ(read.lParam, 'X');

    // A finished group takes its last line's text, image and data.
    char16_t line[64] = {};
    read = f.get(b, line, 64);
    // Only the target changes: mask, image, data and the pointer into line still come from the
    // second line, so the set copies them to the group.
    read.item = group;
    EXPECT_EQ(ui::sendMessage(f.tree, ui::kTvmSetItemW, 0, reinterpret_cast<intptr_t>(&read)), 1);
    // The list runs depth first, each parent before its children: in front, group, first line,
    // second line, summary. Index 1 is therefore the changed group and index 2 its first child.
    const std::vector<ui::TreeItemView> items = ui::treeViewItems(f.tree);
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0].text, u"in front");
    EXPECT_EQ(items[1].text, u"second line");
    EXPECT_EQ(items[1].image, 2);
    EXPECT_EQ(items[2].depth, 1u);
    EXPECT_EQ(items[2].parent, group);
    EXPECT_EQ(items[4].text, u"summary");

    // Deleting the root handle empties the whole tree rather than removing one item.
    EXPECT_EQ(ui::sendMessage(f.tree, ui::kTvmDeleteItem, 0, static_cast<intptr_t>(ui::kTviRoot)), 1);
    EXPECT_TRUE(ui::treeViewItems(f.tree).empty());
}

TEST(UiTreeViewTest, SelectionAndDoubleClickNotifyTheParent) {
    TreeFixture f;
    const ui::Htreeitem plain = f.insert(ui::kTviRoot, u"plain", 0, 0);
    const ui::Htreeitem detailed = f.insert(ui::kTviRoot, u"detailed", 0, 'H');
    EXPECT_EQ(ui::sendMessage(f.tree, ui::kTvmSelectItem, ui::kTvgnCaret, detailed), 1);
    EXPECT_EQ(ui::sendMessage(f.tree, ui::kTvmSelectItem, ui::kTvgnCaret, detailed), 1);  // no change: no notice
    EXPECT_EQ(ui::sendMessage(f.tree, ui::kTvmSelectItem, ui::kTvgnCaret, plain), 1);
    // An unknown handle is refused and leaves the earlier selection in place, as the next check
    // shows.
    EXPECT_EQ(ui::sendMessage(f.tree, ui::kTvmSelectItem, ui::kTvgnCaret, 0xBAD), 0);
    EXPECT_EQ(ui::sendMessage(f.tree, ui::kTvmGetNextItem, ui::kTvgnCaret, 0), static_cast<intptr_t>(plain));
    ui::doubleClickTreeView(f.tree);
    // Four select messages give only two change notices: the repeated one succeeds silently and
    // the unknown handle fails silently. The double click adds the third entry.
    EXPECT_EQ(f.notifications, (std::vector<int32_t>{ui::kTvnSelChangedW, ui::kTvnSelChangedW, ui::kNmDblClk}));
    // Holds the data of each newly selected item, 'H' for detailed and then 0 for plain.
    EXPECT_EQ(f.selectedData, (std::vector<intptr_t>{'H', 0}));
    // Deleting the selected item leaves nothing selected.
    ui::sendMessage(f.tree, ui::kTvmDeleteItem, 0, plain);
    EXPECT_EQ(ui::sendMessage(f.tree, ui::kTvmGetNextItem, ui::kTvgnCaret, 0), 0);
}

TEST(UiTreeViewTest, NewItemsAreTakenOnceAndGoWithTheWindow) {
    TreeFixture f;
    const ui::Htreeitem group = f.insert(ui::kTviRoot, u"group", 0, 0);
    f.insert(group, u"line", 0, 0);
    std::vector<ui::TreeItemView> taken = ui::takeNewTreeItems(f.tree);
    // The child is handed out as an item of its own, after its parent.
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[1].text, u"line");
    EXPECT_EQ(taken[1].depth, 1u);
    EXPECT_TRUE(ui::takeNewTreeItems(f.tree).empty());
    // A window of another class does not answer the tree's messages.
    const ui::Hwnd other = ui::createWindowExW(0, u"Static", u"", ui::kWsChild, 0, 0, 1, 1, f.dialog, 9, 0, nullptr);
    EXPECT_EQ(ui::sendMessage(other, ui::kTvmGetCount, 0, 0), 0);
    ui::destroyWindow(f.dialog);
    EXPECT_TRUE(ui::treeViewItems(f.tree).empty());
    // Keeps the fixture's destructor from destroying the same handle a second time.
    f.dialog = 0;
}

TEST(UiProgressBarTest, RangePositionAndSteps) {
    const ui::Hwnd bar = ui::createWindowExW(0, u"msctls_progress32", u"", 0, 0, 0, 100, 10, 0, 0, 0, nullptr);
    ui::ProgressView state;
    EXPECT_FALSE(ui::takeProgressMove(bar, &state));  // nothing asked of it yet
    // The limits are packed into one value, low in the lower 16 bits and high in the upper 16, so
    // 450 << 16 asks for 0 to 450. The reply packs the former range the same way.
    EXPECT_EQ(ui::sendMessage(bar, ui::kPbmSetRange, 0, 450 << 16), 100 << 16);  // previous: 0 .. 100
    ui::PbRange range;
    // With wParam 0 the reply is the high limit, while the structure receives both.
    EXPECT_EQ(ui::sendMessage(bar, ui::kPbmGetRange, 0, reinterpret_cast<intptr_t>(&range)), 450);
    EXPECT_EQ(range.low, 0);
    EXPECT_EQ(range.high, 450);
    // A new range alone counts as a move, even though the position is still 0.
    EXPECT_TRUE(ui::takeProgressMove(bar, &state));
    EXPECT_FALSE(ui::takeProgressMove(bar, &state));
    // A step replies with the position before it. With a step of 10, the two replies are 0 and 10
    // and the bar ends at 20.
    EXPECT_EQ(ui::sendMessage(bar, ui::kPbmStepIt, 0, 0), 0);
    EXPECT_EQ(ui::sendMessage(bar, ui::kPbmStepIt, 0, 0), 10);
    EXPECT_EQ(ui::sendMessage(bar, ui::kPbmGetPos, 0, 0), 20);
    EXPECT_TRUE(ui::takeProgressMove(bar, &state));
    EXPECT_EQ(state.position, 20);
    // The reply is again the old position; the requested 999 shows up below as 450.
    EXPECT_EQ(ui::sendMessage(bar, ui::kPbmSetPos, 999, 0), 20);
    EXPECT_EQ(ui::progressBarState(bar).position, 450);  // kept within the range
    EXPECT_EQ(ui::sendMessage(bar, ui::kPbmStepIt, 0, 0), 450);
    // A step from 450 would reach 460, past the high limit, so the bar returns to 0 instead of
    // stopping at the end.
    EXPECT_EQ(ui::progressBarState(bar).position, 0);  // beyond the end: from the start again
    ui::destroyWindow(bar);
    // A destroyed bar reports the default range, whose high limit is 100 and not the 450 set
    // above.
    EXPECT_EQ(ui::progressBarState(bar).high, 100);  // gone with the window
}

TEST(UiImageListTest, HoldsTheStockIconsInOrder) {
    EXPECT_EQ(ui::getSystemMetrics(ui::kSmCxSmIcon), 16);
    EXPECT_EQ(ui::getSystemMetrics(ui::kSmCySmIcon), 16);
    const ui::Himagelist list = ui::imageListCreate(16, 16, ui::kIlcMask, 4, 0);
    ASSERT_NE(list, 0u);
    const uint32_t stock[] = {ui::kIdiInformation, ui::kIdiWarning, ui::kIdiError, ui::kIdiApplication};
    for (int32_t i = 0; i < 4; ++i) {
        const ui::Hicon icon = ui::loadIcon(0, stock[i]);
        ASSERT_NE(icon, 0u) << stock[i];
        // Adding returns the index of the new image, so the tree's image numbers follow the order
        // of the additions.
        EXPECT_EQ(ui::imageListAddIcon(list, icon), i);
    }
    EXPECT_EQ(ui::imageListGetImageCount(list), 4);
    EXPECT_EQ(ui::iconResourceId(ui::imageListGetIcon(list, 3, 0)), ui::kIdiApplication);
    // Four images have the indexes 0 to 3, so 4 is the first one out of range.
    EXPECT_EQ(ui::imageListGetIcon(list, 4, 0), 0u);
    EXPECT_EQ(ui::imageListAddIcon(list, 0), -1);
    // Read directly after the failing call, before another call can set a different error.
    EXPECT_EQ(hlx::os::getLastError(), 87u);
    EXPECT_EQ(ui::imageListReplaceIcon(list, 7, ui::loadIcon(0, ui::kIdiError)), -1);
    int32_t cx = 0, cy = 0;
    EXPECT_TRUE(ui::imageListGetIconSize(list, &cx, &cy));
    EXPECT_EQ(cx, 16);
    EXPECT_TRUE(ui::imageListDestroy(list));
    // The handle is dead after the first destroy, so a second one has to fail and set its own
    // error.
    EXPECT_FALSE(ui::imageListDestroy(list));
    EXPECT_EQ(hlx::os::getLastError(), 6u);
    EXPECT_EQ(ui::imageListCreate(0, 16, 0, 1, 0), 0u);
}

TEST(UiWindowStateTest, UpdateWindowIsCountedAndBeepsAreRecorded) {
    const ui::Hwnd window = ui::createWindowExW(0, u"#32770", u"", ui::kWsPopup, 0, 0, 10, 10, 0, 0, 0, nullptr);
    EXPECT_TRUE(ui::updateWindow(window));
    EXPECT_TRUE(ui::updateWindow(window));
    EXPECT_EQ(ui::updateCountForTest(window), 2u);
    ui::destroyWindow(window);
    EXPECT_FALSE(ui::updateWindow(window));
    EXPECT_EQ(hlx::os::getLastError(), 1400u);

    // The record is shared by the whole process and may hold beeps from earlier tests, hence a
    // comparison with its former size.
    const size_t before = hlx::os::beepsForTest().size();
    EXPECT_EQ(hlx::os::beep(200, 200), hlx::os::kTrue);
    EXPECT_EQ(hlx::os::beep(20, 200), hlx::os::kFalse);  // below what a speaker plays
    EXPECT_EQ(hlx::os::getLastError(), 87u);
    const auto beeps = hlx::os::beepsForTest();
    // A record of 256 entries is not expected to grow: from 0 it must reach at least 1, from 256
    // it stays at 256.
    ASSERT_GE(beeps.size(), before == 256 ? 256 : before + 1);
    // The newest entry is still the 200 one, so the refused beep was not recorded.
    EXPECT_EQ(beeps.back().frequency, 200u);
    EXPECT_EQ(beeps.back().duration, 200u);
}

// A dialog whose tree, progress bar and OK button change on a timer, after the host first offered
// only Cancel.
TEST(UiTerminalHostTest, ShowsTreeItemsAndProgressAsTheyComeAndOffersTheEnabledButtons) {
    // The host reads from input and writes to output; the test holds the opposite ends, input[1]
    // and output[0].
    int input[2];
    int output[2];
    ASSERT_EQ(pipe(input), 0);
    ASSERT_EQ(pipe(output), 0);
    auto previous = ui::setUiHost(ui::makeTerminalHost(input[0], output[1], true));

    ui::DialogModel model;
    model.caption = u"Progress";
    model.cx = 200;
    model.cy = 150;
    // OK starts disabled, so the first prompt numbers Cancel as 1. Once OK is enabled it becomes 1
    // and Cancel moves to 2.
    model.controls = {{kTreeId, "SysTreeView32", u"", 0, 0, 0, 0, 200, 100},
                      {8, "msctls_progress32", u"", 0, 0, 0, 100, 200, 10},
                      {ui::kIdOk, "Button", u"OK", ui::kWsDisabled, 0, 0, 120, 50, 20},
                      {ui::kIdCancel, "Button", u"Cancel", 0, 0, 60, 120, 50, 20}};
    auto handler = [](ui::Hwnd dialog, uint32_t message, uintptr_t wParam, intptr_t) -> intptr_t {
        if (message == ui::kWmInitDialog) {
            // The range is 0 to 40, so the later position of 10 shows as 25 percent.
            ui::sendDlgItemMessage(dialog, 8, ui::kPbmSetRange, 0, 40 << 16);
            ui::setTimer(dialog, 1, 200);
        } else if (message == ui::kWmTimer) {
            // Stops the timer at its first tick; otherwise the group and line would be inserted
            // again on the next one.
            ui::killTimer(dialog, 1);
            ui::TvInsertStruct request;
            request.item.mask = ui::kTvifText;
            request.item.text = const_cast<char16_t*>(u"group");
            const auto group = static_cast<ui::Htreeitem>(
                ui::sendDlgItemMessage(dialog, kTreeId, ui::kTvmInsertItemW, 0, reinterpret_cast<intptr_t>(&request)));
            request.parent = group;
            // The text carries an escape character, which would start a terminal control sequence
            // if it were written out raw.
            request.item.text = const_cast<char16_t*>(u"line\x1b[2J");
            ui::sendDlgItemMessage(dialog, kTreeId, ui::kTvmInsertItemW, 0, reinterpret_cast<intptr_t>(&request));
            ui::sendDlgItemMessage(dialog, 8, ui::kPbmSetPos, 10, 0);
            // Enabled after the other changes, so the prompt with OK that the test waits for comes
            // once the tree and bar are set.
            ui::enableWindow(ui::getDlgItem(dialog, ui::kIdOk), true);
        } else if (message == ui::kWmCommand) {
            // The low 16 bits of wParam hold the button's id, which becomes the result of
            // dialogBox.
            ui::endDialog(dialog, static_cast<intptr_t>(wParam & 0xFFFF));
        }
        return 0;
    };
    intptr_t result = 0;
    // dialogBox blocks until the dialog ends, so it runs on its own thread. result is written
    // there and read only after the join.
    std::thread shown([&] { result = ui::dialogBox(model, 0, handler, 0); });
    std::string text;
    char buffer[512];
    // A read may return any part of the output, so the prompt is searched for in everything
    // gathered so far.
    while (text.find("[1] OK  [2] Cancel") == std::string::npos) {
        const ssize_t n = read(output[0], buffer, sizeof buffer);
        ASSERT_GT(n, 0) << text;
        text.append(buffer, static_cast<size_t>(n));
    }
    // Picks entry 1 of the second prompt, which is OK by then.
    ASSERT_EQ(write(input[1], "1\n", 2), 2);
    // The dialog must be over before the pipe ends are closed and the former host is put back,
    // because its thread uses both until then.
    shown.join();
    close(input[1]);
    ui::setUiHost(previous);
    close(output[0]);
    EXPECT_EQ(result, ui::kIdOk);
    const size_t first = text.find("[1] Cancel  > ");
    EXPECT_NE(first, std::string::npos) << text;
    // Searching from the first prompt onwards proves the items came after it. The child is
    // indented two spaces more than the group, and its escape character appears as U+FFFD, the
    // three bytes EF BF BD.
    EXPECT_NE(text.find("  group\n    line\xEF\xBF\xBD[2J\n", first), std::string::npos) << text;
    EXPECT_NE(text.find("  [25%]\n", first), std::string::npos) << text;
}

}  // namespace
