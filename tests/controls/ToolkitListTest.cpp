/*
 * Drives a grouped link list and a themed popup menu with simulated input and checks what reaches
 * the parent window. The list fixture builds two groups, turns an item into a screen point, and
 * reads the clicked identifiers back from the parent's message log. The menu test registers the
 * user's answer before it calls TrackPopup, because the answer is asked for while that call is
 * running.
 */
#include "controls/LinkGroupList.h"
#include "controls/ThemedPopupMenu.h"
#include "platform/mfc/Menu.h"
#include "platform/mfc/ModalAnswers.h"
#include "platform/mfc/WinControls.h"
#include "tests/controls/ControlFixture.h"

#include <gtest/gtest.h>
#include <vector>

using namespace rf::mfc::test;

namespace {

class LinkGroupListTest : public ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE, CRect(10, 10, 210, 250), &parent, 31));
        CLinkGroup* general = list.AddGroup(L"General");
        general->AddLinkItem(0, L"Duration");
        general->AddLinkItem(1, L"Advanced");
        // The identifier differs from the position here (index 2 has identifier 3, and identifier
        // 2 is in the other group), so code that confuses the two fails the tests.
        general->AddLinkItem(3, L"Watermark");
        CLinkGroup* display = list.AddGroup(L"Display");
        display->AddLinkItem(2, L"Default Display Area Settings");
        // Comes after the last item is added, because the tests aim at the rectangles this layout
        // produces.
        list.Reposition();
    }
    POINT On(const CLinkGroupItem* item) const {
        return Screen(list, item->GetRect().CenterPoint().x, item->GetRect().CenterPoint().y);
    }
    // The identifiers of the items the clicks reported, in order.
    std::vector<int> Clicked() const {
        std::vector<int> ids;
        // Other messages and other notification codes are skipped. The item travels as a pointer
        // in lParam, so the list must still hold its items when this runs.
        for (const Received& r : parent.log)
            if (r.message == WM_LINKGROUP_NOTIFY && r.wParam == LINKGROUP_NOTIFY_CLICK)
                ids.push_back(reinterpret_cast<CLinkGroupItem*>(r.lParam)->GetID());
        return ids;
    }
    CLinkGroupList list;
};

TEST_F(LinkGroupListTest, GroupsAndItemsKeepTheirOrder) {
    ASSERT_EQ(list.GetGroupCount(), 2);
    EXPECT_EQ(list.GetAt(0)->GetCaption(), CString(L"General"));
    EXPECT_EQ(list.GetAt(0)->GetItemCount(), 3);
    EXPECT_EQ(list.GetAt(0)->GetAt(2)->GetID(), 3);
    EXPECT_EQ(list.GetAt(1)->GetAt(0)->GetID(), 2);
    // An index equal to the count gives null: two groups allow 0 and 1, three items allow 0 to 2.
    EXPECT_EQ(list.GetAt(2), nullptr);
    EXPECT_EQ(list.GetAt(0)->GetAt(3), nullptr);
    // Laid out top to bottom: each item below the one before, the second caption below them.
    EXPECT_LT(list.GetAt(0)->GetAt(0)->GetRect().bottom, list.GetAt(0)->GetAt(1)->GetRect().bottom);
    EXPECT_LE(list.GetAt(0)->GetAt(2)->GetRect().bottom, list.GetAt(1)->GetCaptionRect().top);
}

TEST_F(LinkGroupListTest, ClicksReportTheItem) {
    // The order differs from the layout order, so the result shows the sequence of the clicks and
    // not of the items.
    struct {
        int group, item, id;
    } cases[] = {{0, 0, 0}, {0, 2, 3}, {1, 0, 2}, {0, 1, 1}};
    std::vector<int> expected;
    for (auto c : cases) {
        Click(On(list.GetAt(c.group)->GetAt(c.item)), On(list.GetAt(c.group)->GetAt(c.item)));
        expected.push_back(c.id);
    }
    EXPECT_EQ(Clicked(), expected);
}

TEST_F(LinkGroupListTest, ClicksOffItemsOrSlidOffReportNothing) {
    const CRect caption = list.GetAt(0)->GetCaptionRect();
    const POINT onCaption = Screen(list, caption.CenterPoint().x, caption.CenterPoint().y);
    Click(onCaption, onCaption);
    // Pressed on the first item and released on the second: neither of them may be reported.
    Click(On(list.GetAt(0)->GetAt(0)), On(list.GetAt(0)->GetAt(1)));
    EXPECT_TRUE(Clicked().empty());
}

TEST_F(LinkGroupListTest, HotItemFollowsTheMouse) {
    CLinkGroupItem* advanced = list.GetAt(0)->GetAt(1);
    Hover(On(advanced));
    EXPECT_EQ(list.GetHotItem(), advanced);
    // The list is 240 high, so 239 is its last row, below the last item.
    Hover(Screen(list, 100, 239));
    EXPECT_EQ(list.GetHotItem(), nullptr);
}

TEST_F(LinkGroupListTest, SelectionMarksAreTheOwners) {
    CLinkGroup* general = list.GetAt(0);
    for (int i = 0; i < general->GetItemCount(); ++i)
        general->GetAt(i)->SetItemSelected(i == 0);
    EXPECT_TRUE(general->GetAt(0)->IsItemSelected());
    EXPECT_FALSE(general->GetAt(1)->IsItemSelected());
    // A click on the second item must not move the mark; only SetItemSelected changes it.
    Click(On(general->GetAt(1)), On(general->GetAt(1)));
    EXPECT_TRUE(general->GetAt(0)->IsItemSelected());
}

class ThemedPopupMenuTest : public ControlTest {};

TEST_F(ThemedPopupMenuTest, ItemsAndResult) {
    HMENU menu = ::CreatePopupMenu();
    ::AppendMenu(menu, MF_STRING, 501, L"Copy");
    ::AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
    ::AppendMenu(menu, MF_STRING, 502, L"Paste");
    // With TPM_RETURNCMD the chosen identifier is the return value and no command is sent; answer
    // 0 stands for a menu closed without a choice. Without the flag the call returns TRUE and the
    // owner gets one WM_COMMAND.
    struct {
        UINT flags;
        UINT answer;
        UINT result;
        int commands;
    } cases[] = {{TPM_RETURNCMD, 502, 502, 0}, {TPM_RETURNCMD, 0, 0, 0}, {0, 501, TRUE, 1}};
    for (auto c : cases) {
        parent.log.clear();
        std::vector<UINT> ids;
        // The lambda holds references to ids and c, which is sound because it runs inside the
        // TrackPopup call of the same pass.
        AnswerNextPopupMenu([&](HMENU shown) {
            for (int i = 0; i < ::GetMenuItemCount(shown); ++i)
                ids.push_back(::GetMenuItemID(shown, i));
            return c.answer;
        });
        EXPECT_EQ(CThemedPopupMenu::TrackPopup(menu, c.flags, 120, 120, &parent), c.result);
        // Empties the queue, so that a posted WM_COMMAND is in the log before the count.
        PumpMessages();
        EXPECT_EQ(ids, (std::vector<UINT>{501, 0, 502}));
        int commands = 0;
        for (const Received& r : parent.log)
            commands += r.message == WM_COMMAND && LOWORD(r.wParam) == c.answer;
        EXPECT_EQ(commands, c.commands);
    }
    // No answer is registered for these two calls: without an owner or a menu the result is 0.
    EXPECT_EQ(CThemedPopupMenu::TrackPopup(menu, 0, 0, 0, nullptr), 0u);
    EXPECT_EQ(CThemedPopupMenu::TrackPopup(nullptr, 0, 0, 0, &parent), 0u);
    ::DestroyMenu(menu);
}

} // namespace
