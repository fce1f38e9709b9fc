// The verify dialog against the host simulator, driven through the scripted UI host: what the tree
// and the progress bar show, Details and a double click, Cancel during a service, Close while the
// worker runs, a host that ends the dialog early, and the headless host.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "comm/bidi_style_provider.h"
#include "comm/full_verify.h"
#include "comm/pi_co_system.h"
#include "comm/verify_dialog.h"
#include "hlx/hlxco.h"
#include "os/beep.h"
#include "os/ui_controls.h"
#include "os/ui_dialogs.h"
#include "os/ui_host.h"
#include "os/ui_progress_bar.h"
#include "os/ui_scripted_host.h"
#include "os/ui_tree_view.h"
#include "os/ui_window_state.h"
#include "os/ui_windows.h"
#include "platform/message_box_provider.h"
#include "service/pi_nl_mri_dll.h"
#include "service/sv_message.h"
#include "support/simulated_host_test.h"
#include "transport/pi_co_parms.h"

namespace {

namespace ui = hlx::os::ui;
using hlx::comm::kVerifyDetails;
using hlx::comm::kVerifyProgress;
using hlx::comm::kVerifyTree;

std::string narrow(const std::u16string& text) { return PiWString(text).toNarrow(); }

std::vector<ui::TreeItemView> topLevel(const std::vector<ui::TreeItemView>& items) {
    std::vector<ui::TreeItemView> out;
    for (const auto& item : items)
        if (item.depth == 0) out.push_back(item);
    return out;
}

std::vector<ui::TreeItemView> childrenOf(const std::vector<ui::TreeItemView>& items, ui::Htreeitem parent) {
    std::vector<ui::TreeItemView> out;
    for (const auto& item : items)
        if (item.parent == parent) out.push_back(item);
    return out;
}

size_t groupCount(ui::Hwnd dialog) {
    size_t groups = 0;
    for (const auto& item : topLevel(ui::treeViewItems(ui::getDlgItem(dialog, kVerifyTree))))
        if (item.children != 0) ++groups;
    return groups;
}

bool finished(ui::Hwnd dialog) { return ui::isWindowEnabled(ui::getDlgItem(dialog, ui::kIdOk)); }

// Records the product boxes asked for.
class ProductBoxes final : public hlx::platform::MessageBoxProvider {
  public:
    struct Box {
        uint32_t owner;
        std::u16string text;
        std::u16string caption;
    };
    int32_t messageBoxExW(uint32_t owner, const char16_t* text, const char16_t* caption, uint32_t) const override {
        shown.push_back({owner, text != nullptr ? text : u"", caption != nullptr ? caption : u""});
        return ui::kIdOk;
    }
    int32_t messageBoxA(uint32_t, const char*, const char*, uint32_t) const override { return ui::kIdOk; }
    int32_t fallbackMessageBoxA(uint32_t, const char*, const char*) const override { return ui::kIdOk; }
    uint32_t showHelpTopic(uint32_t, const char16_t*, uint32_t) const override { return 0; }
    mutable std::vector<Box> shown;
};

class VerifyDialog : public hlx::test::SimulatedHostTest {
  protected:
    void SetUp() override {
        SimulatedHostTest::SetUp();
        if (IsSkipped()) return;
        previous_ = ui::setUiHost(host_);
    }
    void TearDown() override {
        if (previous_) ui::setUiHost(previous_);
        if (handle_ != 0) hlxCO_DeleteSystem(handle_);
        SimulatedHostTest::TearDown();
    }
    // A simulator with the services given up (trusting any signon); a held one accepts and never
    // answers.
    void startHost(const std::vector<int>& up, int held = 0) {
        std::string services;
        for (int s : up) {
            if (!services.empty()) services += ", ";
            services += R"({"service": )" + std::to_string(s) + R"(, "mode": "trust")" + (s == held ? R"(, "hold": true})" : "}");
        }
        SimulatedHostTest::startHost(R"({"users": [{"user": "DEMO", "password": "Demo2024"}], "services": [)" +
                                     services + "]}");
    }
    // The dialog's verification does not copy the object's signon: a service that needs one may
    // fail on the copy's own signon (its line says so), the others are reached.
    uint32_t system(uint32_t connectTimeout = 5) {
        PiCoSystem* object = nullptr;
        EXPECT_EQ(PiCoSystem::create(&object, "127.0.0.1", nullptr), 0u);
        EXPECT_EQ(object->setPortLkupMode(0), 0u);
        EXPECT_EQ(object->setConnectTimeout(connectTimeout), 0u);
        EXPECT_EQ(PiCoSystem::getHandle(object, &handle_), 0u);
        return handle_;
    }
    std::set<int> servicesOpened() const {
        std::set<int> out;
        for (const auto& e : simulator_.events("open"))
            if (e["service"].integer() != 0) out.insert(static_cast<int>(e["service"].integer()));
        return out;
    }
    // The services opened once the simulator's record shows `count` of them (it writes behind the
    // connections), or after 3 s.
    std::set<int> servicesOpened(size_t count) const {
        std::set<int> out = servicesOpened();
        for (int i = 0; i < 60 && out.size() < count; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            out = servicesOpened();
        }
        return out;
    }

    std::shared_ptr<ui::ScriptedUiHost> host_ = std::make_shared<ui::ScriptedUiHost>();
    std::shared_ptr<ui::UiHost> previous_;
    uint32_t handle_ = 0;
};

TEST_F(VerifyDialog, TheTreeShowsOneGroupPerServiceOfTheVerifySet) {
    startHost({1, 2, 3, 4, 6, 7, 8, 9, 13});
    const uint32_t h = system();
    std::vector<ui::TreeItemView> items;
    ui::PbRange range;
    int32_t finalPosition = -1;
    uint32_t repaints = 0;
    ui::Hwnd dialogWindow = 0;
    bool okAtStart = true, detailsAtStart = true, detailsAfterGroup = false, detailsAfterNone = true;
    host_->queueDialogScript([&](ui::Hwnd dialog) {
        okAtStart = finished(dialog);
        dialogWindow = dialog;
        detailsAtStart = ui::isWindowEnabled(ui::getDlgItem(dialog, kVerifyDetails));
        ASSERT_TRUE(ui::ScriptedUiHost::pumpUntil(dialog, [&] { return finished(dialog); }, 60000));
        const ui::Hwnd tree = ui::getDlgItem(dialog, kVerifyTree);
        items = ui::treeViewItems(tree);
        ui::sendDlgItemMessage(dialog, kVerifyProgress, ui::kPbmGetRange, 0, reinterpret_cast<intptr_t>(&range));
        finalPosition = ui::progressBarState(ui::getDlgItem(dialog, kVerifyProgress)).position;
        repaints = ui::updateCountForTest(dialog);
        // An item with a message identifier can be detailed; no selection cannot.
        const auto groups = topLevel(items);
        ASSERT_GE(groups.size(), 2u);
        ui::sendMessage(tree, ui::kTvmSelectItem, ui::kTvgnCaret, 0);
        ui::sendMessage(tree, ui::kTvmSelectItem, ui::kTvgnCaret, groups[1].item);
        detailsAfterGroup = ui::isWindowEnabled(ui::getDlgItem(dialog, kVerifyDetails));
        ui::clickButton(dialog, kVerifyDetails);
        ui::doubleClickTreeView(tree);
        ui::sendMessage(tree, ui::kTvmSelectItem, ui::kTvgnCaret, 0);
        detailsAfterNone = ui::isWindowEnabled(ui::getDlgItem(dialog, kVerifyDetails));
        ui::clickButton(dialog, ui::kIdOk);
    });
    // The product boxes of Details and the double click: what they show, and their owner.
    ProductBoxes boxes;
    const hlx::platform::MessageBoxProvider* product = hlx::platform::registerMessageBoxProvider(&boxes);
    const uint32_t rc = hlxCO_VerifySystem(h, 200);
    hlx::platform::registerMessageBoxProvider(product);
    EXPECT_FALSE(okAtStart);
    EXPECT_EQ(servicesOpened(9), (std::set<int>{1, 2, 3, 4, 6, 7, 8, 9, 13}));
    EXPECT_EQ(range.low, 0);
    EXPECT_EQ(range.high, 450);
    EXPECT_EQ(finalPosition, 450);
    EXPECT_GE(repaints, 11u);  // at least once a top-level item

    // The first line, one group per service in the order of the set, the summary.
    const auto top = topLevel(items);
    ASSERT_EQ(top.size(), 11u);
    EXPECT_EQ(narrow(top[0].text), "HLX1060 - Verifying the connection to 127.0.0.1.");
    const int order[] = {1, 2, 3, 4, 6, 7, 8, 9, 13};
    size_t reached = 0;
    for (int i = 0; i < 9; ++i) {
        const ui::TreeItemView& group = top[static_cast<size_t>(i) + 1];
        char16_t label[200] = {};
        hlxComMsgDll.loadStringW(PiCoParms::serviceNameMsgId(static_cast<uint32_t>(order[i])), label, 200);
        const std::string text = narrow(group.text);
        if (text.rfind("HLX1063", 0) == 0) {
            ++reached;
            EXPECT_EQ(text, "HLX1063 - The service " + narrow(label) + " was reached: return code 0.");
            EXPECT_EQ(group.image, 0);  // information
        } else {
            EXPECT_EQ(text.rfind("HLX1008 - The service " + narrow(label) + " could not be reached: return code ", 0), 0u)
                << text;
            EXPECT_EQ(group.image, 2);  // error
        }
        EXPECT_EQ(group.data, 'H');
        const auto lines = childrenOf(items, group.item);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back().text, group.text);  // the group shows its last line
    }
    if (reached == 9) {
        EXPECT_EQ(rc, 0u);
        EXPECT_EQ(narrow(top[10].text), "HLX1062 - Every service of 127.0.0.1 could be reached.");
        EXPECT_EQ(top[10].image, 0);
    } else {
        EXPECT_EQ(rc, reached == 0 ? 4019u : 8408u);
        EXPECT_EQ(narrow(top[10].text), reached == 0 ? "HLX1016 - None of the services of 127.0.0.1 could be reached."
                                                     : "HLX1015 - Some of the services of 127.0.0.1 could be reached.");
        EXPECT_EQ(top[10].image, reached == 0 ? 2 : 1);
    }

    // Details and the double click show the selected item's text in the product box.
    EXPECT_FALSE(detailsAtStart);
    EXPECT_TRUE(detailsAfterGroup);
    EXPECT_FALSE(detailsAfterNone);
    ASSERT_EQ(boxes.shown.size(), 2u);
    for (const auto& box : boxes.shown) {
        EXPECT_EQ(box.owner, dialogWindow);
        EXPECT_EQ(box.caption, u"Verify Connection");  // the dialog's caption
        EXPECT_EQ(box.text, top[1].text);
    }
}

TEST_F(VerifyDialog, CancelDuringTheThirdServiceLeavesItWithoutALine) {
    startHost({1, 2, 3, 4, 6, 7, 8, 9, 13}, 3);
    const uint32_t h = system(2);
    std::vector<ui::TreeItemView> items;
    bool cancelEnabledAfter = true;
    host_->queueDialogScript([&](ui::Hwnd dialog) {
        ASSERT_TRUE(ui::ScriptedUiHost::pumpUntil(dialog, [&] { return groupCount(dialog) == 3; }, 30000));
        ui::clickButton(dialog, ui::kIdCancel);
        cancelEnabledAfter = ui::isWindowEnabled(ui::getDlgItem(dialog, ui::kIdCancel));
        ASSERT_TRUE(ui::ScriptedUiHost::pumpUntil(dialog, [&] { return finished(dialog); }, 30000));
        items = ui::treeViewItems(ui::getDlgItem(dialog, kVerifyTree));
        ui::clickButton(dialog, ui::kIdOk);
    });
    EXPECT_EQ(hlxCO_VerifySystem(h, 200), 8013u);
    EXPECT_FALSE(cancelEnabledAfter);
    const auto top = topLevel(items);
    ASSERT_EQ(top.size(), 5u);  // the first line, three groups, the summary
    const auto third = childrenOf(items, top[3].item);
    bool cancelLine = false;
    for (const auto& line : third) {
        const std::string text = narrow(line.text);
        EXPECT_EQ(text.find("HLX1063"), std::string::npos) << text;
        EXPECT_EQ(text.find("HLX1008"), std::string::npos) << text;
        if (text == "HLX1137 - Cancel was pressed.") {
            cancelLine = true;
            EXPECT_EQ(line.image, 1);  // warning
        }
    }
    EXPECT_TRUE(cancelLine);
    ASSERT_FALSE(third.empty());
    EXPECT_EQ(top[3].text, third.back().text);  // the group shows its last line
    EXPECT_EQ(narrow(top[4].text), "HLX1017 - The verification of 127.0.0.1 was cancelled.");
    EXPECT_EQ(servicesOpened().count(4), 0u);
}

TEST_F(VerifyDialog, CloseWhileTheWorkerRunsOnlyBeeps) {
    startHost({1, 2}, 1);
    const uint32_t h = system(2);
    bool endedByEarlyClose = true, endedByLateClose = false;
    size_t beeps = 0;
    host_->queueDialogScript([&](ui::Hwnd dialog) {
        ASSERT_TRUE(ui::ScriptedUiHost::pumpUntil(dialog, [&] { return groupCount(dialog) == 1; }, 30000));
        const size_t before = hlx::os::beepsForTest().size();
        ui::sendMessage(dialog, ui::kWmClose, 0, 0);
        const auto after = hlx::os::beepsForTest();
        beeps = after.size() - before;
        if (before == 256 && !after.empty()) beeps = after.back().frequency == 200 ? 1 : 0;  // the record is full
        endedByEarlyClose = ui::dialogEnded(dialog, nullptr);
        ui::clickButton(dialog, ui::kIdCancel);
        ASSERT_TRUE(ui::ScriptedUiHost::pumpUntil(dialog, [&] { return finished(dialog); }, 30000));
        ui::sendMessage(dialog, ui::kWmClose, 0, 0);
        endedByLateClose = ui::dialogEnded(dialog, nullptr);
    });
    EXPECT_EQ(hlxCO_VerifySystem(h, 200), 8013u);
    EXPECT_EQ(beeps, 1u);
    EXPECT_FALSE(endedByEarlyClose);
    EXPECT_TRUE(endedByLateClose);
}

// A host that ends its loop while the worker runs: the worker is stopped and joined before the call
// returns, and the copy it verified on is gone.
TEST_F(VerifyDialog, AHostThatLeavesEarlyGetsTheWorkerJoined) {
    startHost({1, 2}, 1);
    const uint32_t h = system(2);
    const uint32_t before = PiCoSystem::liveObjectCount();
    host_->queueDialogScript([&](ui::Hwnd dialog) {
        ui::ScriptedUiHost::pumpUntil(dialog, [&] { return groupCount(dialog) == 1; }, 30000);
    });
    const uint32_t rc = hlxCO_VerifySystem(h, 200);
    EXPECT_TRUE(rc == 8013u || rc == 8999u) << rc;
    EXPECT_EQ(PiCoSystem::liveObjectCount(), before);
    EXPECT_EQ(servicesOpened().count(2), 0u);
}

TEST_F(VerifyDialog, WithoutADesktopTheFallbackBoxIsShownAnd8999Returned) {
    startHost({1});
    const uint32_t h = system();
    auto headless = std::make_shared<ui::ScriptedUiHost>(false);
    ui::setUiHost(headless);
    EXPECT_EQ(hlxCO_VerifySystem(h, 200), 8999u);
    const auto boxes = headless->messageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(narrow(boxes[0].text).find("IDD_VERIFYCOM"), std::string::npos) << narrow(boxes[0].text);
    EXPECT_EQ(narrow(boxes[0].caption), "HLXCOMSG.DLL ");
    EXPECT_TRUE(servicesOpened().empty());
    EXPECT_EQ(hlxCO_VerifySystem(0x7FFFFFF0u, 200), 4010u);
}

}  // namespace

namespace {

// A Cancel between two services (the connection of the next one clears the cancel word when it
// starts) still stops the verification before that service gets a line.
class CancelBeforeSecondService : public hlx::comm::VerifyDialogCallback {
  public:
    uint32_t stepDone(uint32_t step, SvMessage* message) override {
        if (step == 1 && ++groups == 2) requestCancel();
        return VerifyDialogCallback::stepDone(step, message);
    }
    uint32_t message(uint32_t step, SvMessage* message) override {
        if (message != nullptr) ids.push_back(PiWString(message->getMessageId()).toNarrow());
        return VerifyDialogCallback::message(step, message);
    }
    int groups = 0;
    std::vector<std::string> ids;
};

TEST_F(VerifyDialog, ACancelBetweenServicesIsNotLostToTheNextConnect) {
    startHost({1, 2, 3});
    PiCoSystem* object = nullptr;
    ASSERT_EQ(PiCoSystem::getObject(system(), &object), 0u);
    CancelBeforeSecondService callback;  // no dialog: its copies are dropped as they are made
    EXPECT_EQ(hlx::comm::fullVerify(object, 200, &callback, 0, nullptr, 0), 8013u);
    size_t serviceLines = 0;
    for (const std::string& id : callback.ids) serviceLines += id == "HLX1063" || id == "HLX1008";
    EXPECT_EQ(serviceLines, 1u);
    EXPECT_EQ(callback.ids.back(), "HLX1017");
    PiCoSystem::releaseObject(object);
}

}  // namespace

namespace {

class RightToLeft final : public hlx::comm::BidiStyleProvider {
  public:
    bool bidiLanguageIsBidi() const override { return true; }
    uint32_t bidiExStyle(uint32_t exStyle) const override { return exStyle | 0x7000; }
};

// National language support gives the dialog its right-to-left decision; a right-to-left tree reads
// right to left without mirroring its layout.
TEST_F(VerifyDialog, ARightToLeftLanguageGivesTheTreeItsReadingStyles) {
    startHost({1});
    const uint32_t h = system();
    static const RightToLeft rtl;
    const hlx::comm::BidiStyleProvider* registered = hlx::comm::registerBidiStyleProvider(&rtl);
    EXPECT_NE(registered, nullptr);  // registered when the library loaded
    uint32_t exStyle = 0;
    host_->queueDialogScript([&](ui::Hwnd dialog) {
        exStyle = ui::getWindowLong(ui::getDlgItem(dialog, kVerifyTree), ui::kGwlExStyle);
        ui::ScriptedUiHost::pumpUntil(dialog, [&] { return finished(dialog); }, 30000);
        ui::clickButton(dialog, ui::kIdOk);
    });
    hlxCO_VerifySystem(h, 1);
    hlx::comm::registerBidiStyleProvider(registered);
    EXPECT_EQ(exStyle & 0x7000u, 0x7000u);
    EXPECT_EQ(exStyle & 0x00500000u, 0u);  // no layout mirroring
}

}  // namespace
