/*
 * Checks that a control gets the first say on notifications and colour queries that it sends to
 * its parent. A plain reflect entry in the control's message map ends the route there, while an
 * _EX entry that returns FALSE lets the parent's own handler run as well. The combo and spin tests
 * compare what the child recorded with what the parent heard; the colour test reads a painted
 * pixel instead.
 */
#include "platform/mfc/ComboBox.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/GdiObject.h"
#include "platform/mfc/RangeControls.h"
#include "platform/mfc/Static.h"
#include "tests/platform/mfc/Harness.h"
#include "tests/platform/mfc/RecordingWnd.h"

#include <vector>

using namespace rf::mfc;

namespace {

constexpr UINT kBox = 21;
constexpr UINT kSpin = 22;

// A parent with handlers of its own for what its children may keep.
class ParentWnd : public RecordingWnd {
public:
    std::vector<WORD> heard;
    int spinDeltas = 0;

protected:
    void OnBoxFocus() { heard.push_back(CBN_SETFOCUS); }
    void OnBoxDropDown() { heard.push_back(CBN_DROPDOWN); }
    void OnSpin(NMHDR*, LRESULT*) { ++spinDeltas; }
    DECLARE_MESSAGE_MAP()
};

// The entries match by control id, so a test has to create its control with kBox or kSpin for the
// parent to hear it.
BEGIN_MESSAGE_MAP(ParentWnd, RecordingWnd)
ON_CBN_SETFOCUS(kBox, OnBoxFocus)
ON_CBN_DROPDOWN(kBox, OnBoxDropDown)
ON_NOTIFY(UDN_DELTAPOS, kSpin, OnSpin)
END_MESSAGE_MAP()

// Keeps its focus notification and watches its drop-down without taking it from the parent.
class WatchingCombo : public CComboBox {
public:
    std::vector<WORD> kept;

protected:
    void OnFocusReflect() { kept.push_back(CBN_SETFOCUS); }
    BOOL OnDropDownReflect() {
        kept.push_back(CBN_DROPDOWN);
        // FALSE means "not finished", so the parent's CBN_DROPDOWN entry runs next.
        return FALSE;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(WatchingCombo, CComboBox)
ON_CONTROL_REFLECT(CBN_SETFOCUS, OnFocusReflect)
ON_CONTROL_REFLECT_EX(CBN_DROPDOWN, OnDropDownReflect)
END_MESSAGE_MAP()

// Answers its own spin notifications.
class SelfStepSpin : public CSpinButtonCtrl {
public:
    int deltas = 0;

protected:
    // A handler without a return value counts as having dealt with the message. The zero result
    // allows the spin's step.
    void OnDeltaPos(NMHDR*, LRESULT* result) {
        ++deltas;
        *result = 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(SelfStepSpin, CSpinButtonCtrl)
ON_NOTIFY_REFLECT(UDN_DELTAPOS, OnDeltaPos)
END_MESSAGE_MAP()

// Paints itself in its own colours, or leaves them to the parent.
class OwnColourStatic : public CStatic {
public:
    bool answer = true;

protected:
    // A null brush passes the query on to the default handling, so the text colour is set only
    // when a brush is returned.
    HBRUSH CtlColor(CDC* dc, UINT) override {
        if (!answer)
            return nullptr;
        dc->SetTextColor(RGB(255, 255, 255));
        return m_brush;
    }

private:
    // A member, because the control paints with the brush after CtlColor has returned; a local one
    // would be deleted by then.
    CBrush m_brush{RGB(20, 26, 32)};
};

class ReflectionTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_TRUE(parent.CreatePopup(kParentRect));
    }
    ParentWnd parent;
};

} // namespace

TEST_F(ReflectionTest, AControlKeepsAReflectedNotificationOrSharesItWhenItsHandlerSaysSo) {
    WatchingCombo combo;
    ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, RECT{10, 10, 110, 30},
                             &parent, kBox));
    combo.AddString(L"one");
    combo.SetFocus();
    combo.ShowDropDown(TRUE);
    combo.ShowDropDown(FALSE);
    // The child has both codes, the parent only the one that was shared. Closing the list adds
    // nothing, since neither map has an entry for it.
    EXPECT_EQ(combo.kept, (std::vector<WORD>{CBN_SETFOCUS, CBN_DROPDOWN}));
    EXPECT_EQ(parent.heard, (std::vector<WORD>{CBN_DROPDOWN}));
}

TEST_F(ReflectionTest, AReflectedNotifyEntryTakesTheSpinsNotificationFromTheParent) {
    SelfStepSpin spin;
    ASSERT_TRUE(spin.Create(WS_CHILD | WS_VISIBLE, RECT{200, 10, 216, 34}, &parent, kSpin));
    // 200 + 8 and 10 + 4 in the parent: the middle of the spin's width, in its upper half.
    const POINT upper{kParentRect.left + 208, kParentRect.top + 14};
    test::PressMouse(test::Button::Left, upper);
    test::ReleaseMouse(test::Button::Left, upper);
    EXPECT_EQ(spin.deltas, 1);
    EXPECT_EQ(parent.spinDeltas, 0);
}

TEST_F(ReflectionTest, TheReflectedColourQueryPaintsTheControlUnlessItAnswersNoBrush) {
    OwnColourStatic label;
    ASSERT_TRUE(label.Create(L"", WS_CHILD | WS_VISIBLE, RECT{10, 10, 110, 30}, &parent, 1));
    // The pixel is alpha, red, green, blue from the top byte down: 20 is 0x14, 26 is 0x1A and 32
    // is 0x20. The label has no text that could cover the point.
    EXPECT_EQ(test::WindowPixel(label, 50, 10), 0xFF141A20u); // RGB(20, 26, 32)
    label.answer = false;
    // The control asks for its colour when it paints, so a changed answer shows only after a
    // repaint.
    label.Invalidate();
    EXPECT_EQ(test::WindowPixel(label, 50, 10), 0xFFF0F0F0u); // the button face, the default
}
