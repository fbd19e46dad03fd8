// The behaviour page inside the pane, over presets read from a fixture folder: the movement
// menu and its list, the In and Out tabs' style, movement and speed, the During tab's looping,
// the choice of tab when a behaviour is bound, and every commit as one undo step the page follows.
#include "PropertyPanelFixture.h"
#include "SliderDrag.h"
#include "document/BehaviorPresetManager.h"
#include "document/TImage.h"
#include "imaging/DIBFactory.h"
#include "platform/mfc/ModalAnswers.h"
#include "platform/win/TextConversion.h"
#include "properties/BehaviorProperty.h"
#include "properties/PropertyController.h"
#include "property_panel/PropertyBehaviorWnd.h"
#include "property_panel/PropertyWnd.h"
#include "tests/platform/mfc/DialogInput.h"

#include <fstream>

namespace {

using rf::mfc::test::PumpMessages;
using Behavior = std::shared_ptr<CBehaviorProperty>;

std::string Preset(int id, int type, const std::string& name, int easing, float speed) {
    return "{\"id\": " + std::to_string(id) + ", \"type\": " + std::to_string(type) +
           ", \"easingfunc\": " + std::to_string(easing) + ", \"duration\": 2.0" +
           ", \"speed\": " + std::to_string(speed) + ", \"caption_key\": \"IDS_" + name +
           "\", \"default_caption\": \"" + name + "\", \"preview_video\": \"" + name +
           ".mp4\", \"preview_thumbnail\": \"" + name + ".jpg\"}";
}

CString Text(const CWnd& window) {
    CString text;
    window.GetWindowText(text);
    return text;
}

// Reads the window's own WS_VISIBLE bit and not IsWindowVisible, which also needs every parent to
// be visible. A control can so be checked while the tab that holds it is hidden.
bool Visible(const CWnd& window) {
    return (window.GetStyle() & WS_VISIBLE) != 0;
}

// Drives the real pane as a user would, by clicks, keys and combo messages, and checks three
// things after each action: the model on the clip, the controls, and the number of undo steps.
// Everything starts from one selected clip without a behaviour; Give adds one.
class BehaviorPagesTest : public PropertyPanelTest, protected DialogInput {
protected:
    // The files must be complete before LoadPresets reads the folder. If a fatal assertion fails
    // here, GoogleTest skips the test body but still runs TearDown.
    void SetUp() override {
        PropertyPanelTest::SetUp();
        CreateDIBFactory();
        // Read in name order: the two twins share an id, the later one wins the id.
        Write("a1.json", Preset(101, kBehaviorIn, "Rise", 3, 0.809f));
        // Style rows follow this order after "(None)" at row 0: Rise 1, Hop 2, TwinA 3, TwinB 4.
        // The tests choose and check styles by these row numbers, so a new In preset named before
        // a4 shifts them.
        Write("a2.json", Preset(102, kBehaviorIn, "Hop", 4, 0.5f));
        Write("a3.json", Preset(105, kBehaviorIn, "TwinA", 5, 0.5f));
        Write("a4.json", Preset(105, kBehaviorIn, "TwinB", 6, 0.5f));
        // The During rows are Pulse 1 and Sway 2, and the Out rows Sink 1 and Fade 2.
        Write("b1.json", Preset(201, kBehaviorDuring, "Pulse", 4, 0.0f));
        Write("b2.json", Preset(202, kBehaviorDuring, "Sway", 7, 0.0f));
        Write("c1.json", Preset(301, kBehaviorOut, "Sink", 5, 0.0f));
        Write("c2.json", Preset(302, kBehaviorOut, "Fade", 9, 0.29f));
        CBehaviorPresetManager::Instance().LoadPresets(CString(Utf8ToWide(presets.Path()).c_str()));
        ASSERT_TRUE(pane.Create(L"KestraRFProperty", &host, CRect(0, 0, 320, 480), 2112,
                                WS_CHILD | WS_VISIBLE));
        // From here on the pane hears document.Notify, which is how Show hands it a selection.
        document.Register(&pane);
        clip = Place(std::make_shared<CTImage>(track.get(), &document, nullptr), CTimeStamp(0, 0),
                     CTimeStamp(10, 0));
        clip->SetSelected(1);
        Settle();
    }
    // The queued menu answers go first, because their lambdas hold this fixture. The pane goes
    // before the base tears down, since host is its parent, and the preset manager is a singleton
    // that would otherwise carry these presets into the next test.
    void TearDown() override {
        rf::mfc::test::ClearAnswers();
        pane.DestroyWindow();
        CBehaviorPresetManager::DestroyInstance();
        PropertyPanelTest::TearDown();
    }
    // The stream is a temporary, so the file is flushed and closed at the end of the statement and
    // can be read at once.
    void Write(const std::string& name, const std::string& text) {
        std::ofstream(presets.File(name), std::ios::binary) << text;
    }
    // The clip's behaviour with the presets' phases, shown in the pane as a selection.
    Behavior Give(CTElement& element, std::initializer_list<int> ids) {
        // Puts the behaviour on the element directly and not through a command, so the undo count
        // is still 0 afterwards. Each id fills the phase of its preset: 101, 201 and 301 together
        // fill In, During and Out. Show names the fixture's clip as the selected element, so the
        // element given here should be that clip.
        auto behavior = std::make_shared<CBehaviorProperty>(element.GetPropertyController(), 0);
        for (const int id : ids)
            behavior->ApplyPreset(id);
        element.GetPropertyController()->RestoreBehavior(behavior);
        behavior->UpdatePhaseTimes();
        Show(behavior);
        return behavior;
    }
    // Sends the selection through the document, as the pane receives it in use, and lets posted
    // messages run. What the observer recorded meanwhile is taken and dropped, so a later look at
    // the notifications starts after the binding.
    void Show(const Behavior& behavior) {
        CObserverNotificationData data = Selection({behavior}, clip.get(), 1);
        document.Notify(&data);
        PumpMessages();
        observer.Take();
    }
    CPropertyBehaviorWnd& Page() {
        return *dynamic_cast<CPropertyBehaviorWnd*>(pane.FindPage(CPropertyBehaviorWnd::kType));
    }
    CPropertyBehaviorInWnd& In() { return Page().GetInPage(); }
    CPropertyBehaviorOutWnd& Out() { return Page().GetOutPage(); }
    CPropertyBehaviorDuringWnd& During() { return Page().GetDuringPage(); }
    // Asks the controller anew on every call, so it follows commands, undo and redo, and is null
    // once the behaviour has been removed.
    Behavior Model() const { return clip->GetPropertyController()->GetBehaviorProperty(); }
    // The phase must have data; an empty phase gives a null record.
    float ModelSpeed(int phase) const { return Model()->GetPhase(phase)->speed; }
    // Gives the index of the single visible tab, -1 if none is visible and 9 if more than one is.
    // With In and Out both visible, shown goes from -1 to 0 and then to 9, which matches no phase.
    // The array order must stay that of the phase constants, because the result is compared with
    // them.
    int ShownTab() {
        int shown = -1;
        const CWnd* pages[] = {&In(), &During(), &Out()};
        for (int i = 0; i < 3; ++i)
            if (Visible(*pages[i]))
                shown = shown == -1 ? i : 9;
        return shown;
    }
    // SetCurSel sends no CBN_SELCHANGE, so the notification a user's choice would raise is sent by
    // hand. The entry is a row of the list, not a preset id.
    void ChooseStyle(CBehaviorPhasePage& page, int entry) {
        page.GetStyleBox().SetCurSel(entry);
        page.SendMessage(WM_COMMAND, MAKEWPARAM(page.GetStyleBox().GetDlgCtrlID(), CBN_SELCHANGE),
                         reinterpret_cast<LPARAM>(page.GetStyleBox().GetSafeHwnd()));
        PumpMessages();
    }
    // The answer has to be queued before the click, because the menu opens while the click is
    // being handled. Keeping the menu handle lets a test prove that a menu did open.
    void ChooseMovement(CBehaviorPhasePage& page, UINT command) {
        rf::mfc::test::AnswerNextPopupMenu([this, command](HMENU menu) {
            shownMenu = menu;
            return command;
        });
        Click(page.GetMovementButton());
    }
    // The user drags the thumb through the positions and lets go.
    void DragSlider(CKestraFancySlider& slider, std::initializer_list<int> through) {
        DragFancySlider(slider, through, clock);
    }
    // The messages are pumped so that the page has followed the change before a test looks at it.
    void Undo() {
        History().Undo();
        PumpMessages();
    }
    void Redo() {
        History().Redo();
        PumpMessages();
    }
    // Enter typed into the focused loop-time box.
    static void PressEnter() {
        rf::mfc::test::PressKey(VK_RETURN, L"\r");
        rf::mfc::test::ReleaseKey(VK_RETURN);
        PumpMessages();
    }
    // A click into the box (it keeps its text of that moment), then the text in place of it.
    void TypeLoopTime(const wchar_t* text) {
        // Setting an edit's text raises its change notification as typing does, so the page
        // previews the value. The commit comes later, on Enter or when the focus leaves the box.
        CRFNumberEdit& box = During().GetLoopTimeBox();
        Click(box);
        box.SetWindowText(text);
        PumpMessages();
    }
    // Clicks two pixels inside the top edge for up and just inside the bottom edge for down, well
    // away from the border between the two halves.
    void Spin(bool up) {
        CSpinButton& spin = During().GetSpin();
        CRect client;
        spin.GetClientRect(&client);
        Click(ScreenPoint(spin, client.Width() / 2, up ? 2 : client.Height() - 3));
    }

    TempFolder presets;
    CPropertyWnd pane;
    std::shared_ptr<CTImage> clip;
    // The menu last offered by a movement button, null until one opens. The handle is borrowed and
    // must not be destroyed here.
    HMENU shownMenu = nullptr;
};

// --- the movement menu -------------------------------------------------------------------------

TEST_F(BehaviorPagesTest, TheMovementListMapsEveryCommandToItsEasingInTheMenusOrder) {
    // The order is Bounce, nine Ease Both, nine Ease In, nine Ease Out, Linear, Spring: 30
    // entries. Within a family the ids step by three, because each curve has its In, Out and Both
    // side by side, as Sine does with 2, 3 and 4.
    const std::vector<int> easings = {30, 4,  7,  10, 13, 16, 19, 22, 25, 28, 2,  5,  8,  11, 14,
                                      17, 20, 23, 26, 3,  6,  9,  12, 15, 18, 21, 24, 27, 1,  32};
    for (CBehaviorPhasePage* page :
         {static_cast<CBehaviorPhasePage*>(&In()), static_cast<CBehaviorPhasePage*>(&During()),
          static_cast<CBehaviorPhasePage*>(&Out())}) {
        const MovementList& list = page->GetMovementList();
        ASSERT_EQ(list.size(), easings.size());
        for (size_t i = 0; i < list.size(); ++i) {
            EXPECT_EQ(list[i].commandId, int(kFirstMovementCommand + i));
            EXPECT_EQ(list[i].easingId, easings[i]) << "entry " << i;
        }
        EXPECT_EQ(page->GetMovementButton().m_menu.GetSafeHmenu(),
                  page->GetMovementMenu().GetSafeHmenu())
            << "the button borrows the page's menu";
    }
    const MovementList& list = In().GetMovementList();
    // Commands run on without gaps from 34083, so 34091 is entry 8 of the table above, which holds
    // easing 25.
    EXPECT_EQ(FindMovementItem(list, 34091)->text, CString(L"Ease Both - Back"));
    EXPECT_EQ(FindMovementItem(list, 34091)->easingId, 25);
    EXPECT_EQ(FindMovementItem(list, 34090)->easingId, 22);
    // The commands just before and just after the range of 30 (34083 to 34112) find nothing.
    EXPECT_EQ(FindMovementItem(list, 34082), nullptr);
    EXPECT_EQ(FindMovementItem(list, 34113), nullptr);
    EXPECT_EQ(FindMovementText(list, 27), CString(L"Ease Out - Elastic"));
    EXPECT_EQ(FindMovementText(list, 32), CString(L"Spring"));
    // The ids 29 and 31 lie in gaps between listed ones. An unknown easing yields an empty text
    // and no error.
    for (const int none : {0, 29, 31, -1})
        EXPECT_EQ(FindMovementText(list, none), CString()) << none;

    // The menu: Bounce, three pop-ups of the short names, Linear, Spring.
    const CMenu* top = In().GetMovementMenu().GetSubMenu(0);
    // The loaded menu is a bar with one pop-up, and that pop-up holds the entries.
    ASSERT_NE(top, nullptr);
    ASSERT_EQ(top->GetMenuItemCount(), 6);
    CString text;
    const wchar_t* names[] = {L"Bounce",   L"Ease Both", L"Ease In",
                              L"Ease Out", L"Linear",    L"Spring"};
    for (int position = 0; position < 6; ++position) {
        // Asked by position, since the three pop-up entries have no command id of their own.
        top->GetMenuString(UINT(position), text, MF_BYPOSITION);
        EXPECT_EQ(text, CString(names[position]));
    }
    const CMenu* easeIn = top->GetSubMenu(2);
    ASSERT_NE(easeIn, nullptr);
    EXPECT_EQ(easeIn->GetMenuItemCount(), 9);
    easeIn->GetMenuString(34101, text, MF_BYCOMMAND);
    EXPECT_EQ(text, CString(L"Elastic"));
}

TEST_F(BehaviorPagesTest, TheMenuTakesTheLanguagesTextsByCommandAndPositionAndEnglishWithout) {
    const std::string file = presets.File("texts.ini");
    // An entry draws on two texts: the menu shows a short one (SINE) under its pop-up's title,
    // while the list, which feeds the button, has a full one (EASE_IN_SINE). Each has its own key,
    // so translating one leaves the other as it was.
    std::ofstream(file) << "[PropertyBehavior]\n"
                           "IDS_PROPERTY_BEHAVIOR_MOVEMENT_EASE_IN=Sanft hinein\n"
                           "IDS_PROPERTY_BEHAVIOR_MOVEMENT_SINE=Sinus\n"
                           "IDS_PROPERTY_BEHAVIOR_MOVEMENT_EASE_IN_SINE=Sanft hinein - Sinus\n"
                           "IDS_PROPERTY_BEHAVIOR_MOVEMENT_SPRING=Feder\n";
    auto language = std::make_shared<CMultiLanguage>();
    language->UseTextFile(CString(Utf8ToWide(file).c_str()));
    SetMultiLanguage(language);
    CMenu menu;
    MovementList list;
    // Loads a menu of its own, because the pane and its pages were created in SetUp, before this
    // language was set.
    ASSERT_TRUE(LoadMovementMenu(menu, list));
    const CMenu* top = menu.GetSubMenu(0);
    CString text;
    top->GetMenuString(2, text, MF_BYPOSITION);
    EXPECT_EQ(text, CString(L"Sanft hinein"));
    ASSERT_NE(top->GetSubMenu(2), nullptr) << "the pop-up keeps its items";
    // A search by command also goes down into the pop-ups. 34093 is Sine under Ease In and 34102
    // is Sine under Ease Out, and the single SINE key serves both.
    top->GetMenuString(34093, text, MF_BYCOMMAND);
    EXPECT_EQ(text, CString(L"Sinus"));
    top->GetMenuString(34102, text, MF_BYCOMMAND);
    EXPECT_EQ(text, CString(L"Sinus")) << "the short names are shared by the pop-ups";
    EXPECT_EQ(FindMovementText(list, 2), CString(L"Sanft hinein - Sinus"));
    EXPECT_EQ(FindMovementText(list, 32), CString(L"Feder"));
    // Keys the file lacks keep their English texts.
    EXPECT_EQ(FindMovementText(list, 3), CString(L"Ease Out - Sine"));
    EXPECT_EQ(FindMovementText(list, 5), CString(L"Ease In - Quad"));
    EXPECT_EQ(FindMovementText(list, 30), CString(L"Bounce"));
    top->GetMenuString(1, text, MF_BYPOSITION);
    EXPECT_EQ(text, CString(L"Ease Both"));
    // The language is shared beyond this test, so it is taken away again to give later tests the
    // English texts they expect.
    SetMultiLanguage(nullptr);
}

TEST_F(BehaviorPagesTest, AMovementChoiceIsOneStepAndTheCurveInUseIssuesNothing) {
    Give(*clip, {101});
    ChooseMovement(In(), 34091);
    ASSERT_NE(shownMenu, nullptr);
    EXPECT_EQ(Model()->GetPhase(kBehaviorIn)->easingId, 25);
    EXPECT_EQ(In().GetMovementButton().m_strText, CString(L"Ease Both - Back"));
    EXPECT_EQ(UndoCount(), 1u);
    // Compared with the easing already stored, the choice changes nothing and so must not leave an
    // empty step in the history.
    ChooseMovement(In(), 34091);
    EXPECT_EQ(UndoCount(), 1u) << "the curve already in use";
    Undo();
    EXPECT_EQ(Model()->GetPhase(kBehaviorIn)->easingId, 3);
    EXPECT_EQ(In().GetMovementButton().m_strText, CString(L"Ease Out - Sine"));
    Redo();
    EXPECT_EQ(In().GetMovementButton().m_strText, CString(L"Ease Both - Back"));
}

TEST_F(BehaviorPagesTest, AnEasingWithoutEntryShowsAnEmptyButtonThatAnyChoiceReplaces) {
    const Behavior behavior = Give(*clip, {101});
    // Written straight into the model, since no menu command leads to 29.
    behavior->GetPhase(kBehaviorIn)->easingId = 29;
    Show(behavior);
    EXPECT_EQ(In().GetMovementButton().m_strText, CString());
    ChooseMovement(In(), 34111);
    EXPECT_EQ(Model()->GetPhase(kBehaviorIn)->easingId, 1);
    EXPECT_EQ(In().GetMovementButton().m_strText, CString(L"Linear"));
}

// --- the behaviour page and its tabs ------------------------------------------------------------

TEST_F(BehaviorPagesTest, ThePageStandsInThePaneWithItsBarAndTabs) {
    CPropertyBehaviorWnd& page = Page();
    EXPECT_EQ(page.GetDlgCtrlID(), 33914);
    EXPECT_EQ(page.GetLayoutHeight(), 240);
    EXPECT_TRUE(page.GetCloseButton().GetSafeHwnd());
    EXPECT_FALSE(page.GetUndoButton().GetSafeHwnd());
    EXPECT_EQ(page.GetModeBar().GetDlgCtrlID(), 34081);
    const auto& buttons = page.GetModeBar().GetButtons();
    ASSERT_EQ(buttons.size(), 3u);
    EXPECT_EQ(buttons[1]->text, CString(L"During"));
    EXPECT_EQ(In().GetDlgCtrlID(), 33915);
    EXPECT_EQ(During().GetDlgCtrlID(), 33923);
    EXPECT_EQ(Out().GetDlgCtrlID(), 33933);
    EXPECT_EQ(In().GetStyleBox().GetDlgCtrlID(), 33917);
    EXPECT_EQ(Out().GetSpeedSlider().GetDlgCtrlID(), 33939);

    // The title, the shown page and the click below need a bound behaviour, so the selection comes
    // first.
    Give(*clip, {101});
    EXPECT_EQ(Text(page), CString(L"Behavior"));
    ASSERT_EQ(pane.GetShownPages().size(), 1u);
    EXPECT_EQ(pane.GetShownPages().front(), &page);
    // A click on the bar's Out button shows the Out tab.
    Click(ScreenPoint(page.GetModeBar(), buttons[2]->rect.CenterPoint().x,
                      buttons[2]->rect.CenterPoint().y));
    EXPECT_EQ(ShownTab(), kBehaviorOut);
    EXPECT_EQ(page.GetModeBar().GetCurrentIndex(), 2u);

    // The In tab's Style label is twice the Out tab's.
    CRect in, out;
    In().GetStyleLabel().GetWindowRect(&in);
    Out().GetStyleLabel().GetWindowRect(&out);
    EXPECT_EQ(in.Width(), 80);
    EXPECT_EQ(out.Width(), 40);
}

TEST_F(BehaviorPagesTest, BindingShowsTheTabOfThePageThatChangedOutBeforeDuringBeforeIn) {
    // On the first binding all three phases are new to the page, so the order of precedence alone
    // decides, and Out wins.
    const Behavior all = Give(*clip, {101, 201, 301});
    EXPECT_EQ(ShownTab(), kBehaviorOut);
    EXPECT_EQ(Page().GetModeBar().GetCurrentIndex(), 2u);
    // Moves away from Out first. Otherwise keeping the tab could not be told from choosing Out
    // once more.
    Page().ShowPhasePage(kBehaviorIn);
    Show(all);
    EXPECT_EQ(ShownTab(), kBehaviorIn) << "the same behaviour again keeps the tab";
    // Only the During record differs from what the page last showed, so During wins although Out
    // has data too.
    all->ApplyPreset(202);
    Show(all);
    EXPECT_EQ(ShownTab(), kBehaviorDuring);
    all->ApplyPreset(102);
    Show(all);
    EXPECT_EQ(ShownTab(), kBehaviorIn);
    Page().ShowPhasePage(7);
    EXPECT_EQ(ShownTab(), kBehaviorIn) << "no such phase";
}

TEST_F(BehaviorPagesTest, SpeedIsShownTruncatedAndAPhaseWithoutDataShowsOnlyTheStyleRow) {
    const Behavior behavior = Give(*clip, {101, 302});
    EXPECT_EQ(In().GetSpeedSlider().GetPos(), 80) << "0.809 truncated";
    EXPECT_EQ(In().GetSpeedSlider().GetExtraInt(), 80);
    // The float nearest 0.29 lies slightly below it. Multiplied by 100 in double precision it
    // gives 28.9999992, which truncates to 28; the same product rounded to float is exactly 29.
    // Truncation therefore depends on the type used in the calculation.
    EXPECT_EQ(Out().GetSpeedSlider().GetPos(), 29) << "0.29 is position 29, not 28";
    EXPECT_EQ(In().GetStyleBox().GetCurSel(), 1);
    EXPECT_EQ(In().GetMovementButton().m_strText, CString(L"Ease Out - Sine"));
    EXPECT_TRUE(Visible(In().GetSpeedSlider()));
    EXPECT_TRUE(Visible(In().GetMovementButton()));
    for (CBehaviorPhasePage* page : {static_cast<CBehaviorPhasePage*>(&During())}) {
        EXPECT_EQ(page->GetStyleBox().GetCurSel(), 0);
        EXPECT_TRUE(Visible(page->GetStyleBox()));
        EXPECT_FALSE(Visible(page->GetMovementButton()));
    }
    EXPECT_FALSE(Visible(During().GetLoopsSlider()));
    // The style list: "(None)", then the phase's presets in the manager's order.
    const auto& styles = In().GetStyleList();
    // Four In presets and "(None)". The twins keep a row each although they share an id.
    ASSERT_EQ(styles.size(), 5u);
    EXPECT_EQ(styles[0].presetId, 0);
    EXPECT_EQ(styles[0].text, CString(L"(None)"));
    EXPECT_EQ(styles[4].text, CString(L"TwinB"));
    ASSERT_EQ(During().GetStyleList().size(), 3u);
    EXPECT_EQ(During().GetStyleList()[0].text, CString(L"(None)"));

    // Empties the In phase alone; the behaviour stays bound with its Out phase, so the page
    // remains and only the In tab shrinks to its style row.
    behavior->SetPhaseData(kBehaviorIn, nullptr);
    Show(behavior);
    EXPECT_EQ(In().GetStyleBox().GetCurSel(), 0);
    EXPECT_FALSE(Visible(In().GetSpeedSlider()));
    EXPECT_FALSE(Visible(In().GetMovementLabel()));
    EXPECT_TRUE(Visible(In().GetStyleLabel()));
}

TEST_F(BehaviorPagesTest, OfTwoPresetsWithOneIdTheLaterIsSelected) {
    Give(*clip, {105});
    // Rows 3 and 4 both carry id 105, so a search that stopped at the first match would select
    // TwinA while the phase holds TwinB's values.
    EXPECT_EQ(In().GetStyleBox().GetCurSel(), 4);
    EXPECT_EQ(Model()->GetPhase(kBehaviorIn)->easingId, 6) << "the later file holds the id";
}

TEST_F(BehaviorPagesTest, AStyleForAnEmptyPhaseIsOneStepWithLinearMovement) {
    Give(*clip, {201});
    ChooseStyle(In(), 2); // Hop
    ASSERT_TRUE(Model()->GetPhase(kBehaviorIn));
    EXPECT_EQ(Model()->GetPhase(kBehaviorIn)->id, 102);
    // Hop's own easing is 4. A style chosen in the box for an empty phase starts with Linear
    // instead, whereas ApplyPreset, as Give uses it, takes the preset's easing.
    EXPECT_EQ(Model()->GetPhase(kBehaviorIn)->easingId, 1);
    EXPECT_EQ(UndoCount(), 1u);
    EXPECT_EQ(ShownTab(), kBehaviorIn) << "kind 11 brought the change";
    EXPECT_TRUE(Visible(In().GetSpeedSlider()));
    ChooseStyle(In(), 2);
    EXPECT_EQ(UndoCount(), 1u) << "the style already shown";
    Undo();
    // The phase was empty before the step, so undo has to remove the record and not just reset its
    // values.
    EXPECT_FALSE(Model()->GetPhase(kBehaviorIn));
    EXPECT_EQ(In().GetStyleBox().GetCurSel(), 0);
    EXPECT_FALSE(Visible(In().GetSpeedSlider()));
    Redo();
    EXPECT_EQ(In().GetStyleBox().GetCurSel(), 2);
}

TEST_F(BehaviorPagesTest, AReleaseAtTheStoredSpeedIssuesNothingAndAMovedOneOneStep) {
    Give(*clip, {102});
    CKestraFancySlider& slider = In().GetSpeedSlider();
    ASSERT_EQ(slider.GetPos(), 50);
    // The thumb is let go at 50, which is the stored 0.5 times 100, so passing 60 and 70 on the
    // way must leave neither a step nor a changed speed.
    DragSlider(slider, {60, 70, 50});
    EXPECT_EQ(UndoCount(), 0u);
    EXPECT_FLOAT_EQ(ModelSpeed(kBehaviorIn), 0.5f);
    DragSlider(slider, {60, 70});
    EXPECT_FLOAT_EQ(ModelSpeed(kBehaviorIn), 0.7f);
    ASSERT_EQ(UndoCount(), 1u);
    // The drag itself left the thumb at 70, so the position would prove little. This second value
    // shows that the page was refreshed after the commit.
    EXPECT_EQ(slider.GetExtraInt(), 70);
    Undo();
    EXPECT_FLOAT_EQ(ModelSpeed(kBehaviorIn), 0.5f);
    EXPECT_EQ(slider.GetPos(), 50);
    EXPECT_EQ(slider.GetExtraInt(), 50);
    Redo();
    EXPECT_EQ(slider.GetPos(), 70);
}

TEST_F(BehaviorPagesTest, CloseRemovesTheBehavioursOfTheWholeSelectionInOneStep) {
    // Placed from 12 to 20, clear of the first clip, which ends at 10.
    const auto other = Place(std::make_shared<CTImage>(track.get(), &document, nullptr),
                             CTimeStamp(12, 0), CTimeStamp(20, 0));
    other->SetSelected(1);
    // Built by hand and not with Give, which would show it as the first clip's selection. The pane
    // is told of the first clip alone; the second belongs to the selection through SetSelected,
    // and Close has to reach it as well.
    auto second = std::make_shared<CBehaviorProperty>(other->GetPropertyController(), 0);
    second->ApplyPreset(301);
    other->GetPropertyController()->RestoreBehavior(second);
    Give(*clip, {101});
    Click(Page().GetCloseButton());
    EXPECT_FALSE(Model());
    EXPECT_FALSE(other->GetPropertyController()->GetBehaviorProperty());
    EXPECT_EQ(UndoCount(), 1u);
    EXPECT_FALSE(In().GetPhaseData()) << "the pages forget what they showed";
    Undo();
    ASSERT_TRUE(Model());
    EXPECT_TRUE(other->GetPropertyController()->GetBehaviorProperty());
}

// --- the During tab ----------------------------------------------------------------------------

class BehaviorDuringTest : public BehaviorPagesTest {
protected:
    void SetUp() override {
        BehaviorPagesTest::SetUp();
        behavior = Give(*clip, {201});
        // Set directly on the model, so no undo step exists yet. The second Show makes the page
        // read them although the behaviour object is the same.
        behavior->m_loopForever = 0;
        behavior->m_loopTime = 1.5f;
        behavior->m_loop = 2;
        Show(behavior);
        ASSERT_EQ(ShownTab(), kBehaviorDuring);
    }
    // Forever flag, time and count in one value, so a single comparison also shows that the other
    // two did not change.
    std::tuple<int, float, int> Loops() const {
        return {Model()->m_loopForever, Model()->m_loopTime, Model()->m_loop};
    }
    Behavior behavior;
};

TEST_F(BehaviorDuringTest, ShowsTheLoopValuesOfTheBehaviour) {
    EXPECT_EQ(Text(During().GetLoopTimeBox()), CString(L"1.50"));
    EXPECT_EQ(During().GetLoopsSlider().GetPos(), 2);
    EXPECT_EQ(During().GetLoopsSlider().GetExtraInt(), 2);
    EXPECT_EQ(During().GetLoopForever().GetCheck(), BST_UNCHECKED);
    EXPECT_EQ(Text(During().GetLoopForever()), CString(L" Loop Forever"));
    EXPECT_TRUE(During().IsReady());
    EXPECT_TRUE(During().GetLoopTimeBox().IsWindowEnabled());
    EXPECT_EQ(During().GetStyleBox().GetCurSel(), 1);
    EXPECT_EQ(During().GetMovementButton().m_strText, CString(L"Ease Both - Sine"));
}

TEST_F(BehaviorDuringTest, ATypedTimeIsClampedPreviewedAndCommittedOnceOnEnter) {
    // The range ends at 5, so 7 is cut to 5. The preview writes to the model at once but adds no
    // step.
    TypeLoopTime(L"7");
    EXPECT_FLOAT_EQ(Model()->m_loopTime, 5.0f) << "previewed at the range's end";
    EXPECT_EQ(UndoCount(), 0u);
    PressEnter();
    ASSERT_EQ(UndoCount(), 1u);
    EXPECT_EQ(Text(During().GetLoopTimeBox()), CString(L"5.00"));
    EXPECT_EQ(Loops(), std::make_tuple(0, 5.0f, 2));
    During().GetStyleBox().SetFocus(); // leaving the box commits nothing more
    PumpMessages();
    EXPECT_EQ(UndoCount(), 1u);
    // Undo must return to 1.5, the time before typing began, and not to the previewed 5.0 that the
    // model already held when Enter was pressed.
    Undo();
    EXPECT_FLOAT_EQ(Model()->m_loopTime, 1.5f);
    EXPECT_EQ(Text(During().GetLoopTimeBox()), CString(L"1.50"));

    TypeLoopTime(L"0");
    EXPECT_FLOAT_EQ(Model()->m_loopTime, 0.1f) << "no number reads 0, then the shortest loop";
}

TEST_F(BehaviorDuringTest, AnEqualNumberInAnotherTextCommitsNothing) {
    // The box showed 1.50. The comparison is between numbers and not texts, so 1.5 counts as
    // unchanged.
    TypeLoopTime(L"1.5");
    PressEnter();
    EXPECT_EQ(UndoCount(), 0u);
    TypeLoopTime(L"2.25");
    During().GetStyleBox().SetFocus(); // leaving the box commits as Enter does
    PumpMessages();
    EXPECT_EQ(UndoCount(), 1u);
    EXPECT_FLOAT_EQ(Model()->m_loopTime, 2.25f);
}

TEST_F(BehaviorDuringTest, SpinClicksStepAHundredthAndStopAtBothEnds) {
    // One click moves the time by 0.01, and each click is a step of its own: 1.50 to 1.51 is the
    // first, back to 1.50 the second.
    Spin(true);
    EXPECT_EQ(Text(During().GetLoopTimeBox()), CString(L"1.51"));
    EXPECT_EQ(UndoCount(), 1u);
    Spin(false);
    EXPECT_EQ(Text(During().GetLoopTimeBox()), CString(L"1.50"));
    EXPECT_EQ(UndoCount(), 2u);
    for (const auto& [time, up, shown] :
         {std::tuple{0.1f, false, L"0.10"}, std::tuple{5.0f, true, L"5.00"}}) {
        behavior->m_loopTime = time;
        Show(behavior);
        // The two clicks above are already in the history, so the count is compared with its value
        // just before the click.
        const size_t steps = UndoCount();
        Spin(up);
        EXPECT_EQ(Text(During().GetLoopTimeBox()), CString(shown));
        EXPECT_EQ(UndoCount(), steps) << "at " << time;
    }
}

TEST_F(BehaviorDuringTest, LoopForeverLocksTheLoopControlsAndIsOneStep) {
    Click(During().GetLoopForever());
    // Only the flag changes. The time and count stay stored while their controls are disabled,
    // ready for when looping forever ends.
    EXPECT_EQ(Loops(), std::make_tuple(1, 1.5f, 2));
    ASSERT_EQ(UndoCount(), 1u);
    EXPECT_FALSE(During().GetLoopTimeBox().IsWindowEnabled());
    EXPECT_FALSE(During().GetSpin().IsWindowEnabled());
    EXPECT_FALSE(During().GetLoopsSlider().IsWindowEnabled());
    Undo();
    EXPECT_EQ(Model()->m_loopForever, 0);
    EXPECT_EQ(During().GetLoopForever().GetCheck(), BST_UNCHECKED);
    EXPECT_TRUE(During().GetLoopsSlider().IsWindowEnabled());
}

TEST_F(BehaviorDuringTest, AReleaseAtTheStoredCountLaysOutAgainWithoutAStep) {
    CKestraFancySlider& slider = During().GetLoopsSlider();
    DragSlider(slider, {4, 2});
    EXPECT_EQ(UndoCount(), 0u);
    const std::vector<int> kinds = Kinds();
    // Guards the iterator arithmetic below, which needs at least two elements.
    ASSERT_GE(kinds.size(), 2u);
    // Only the last two are compared, because the move through 4 may have sent others before.
    // Letting go at the stored count still announces the timing, though nothing is committed.
    EXPECT_EQ(std::vector<int>(kinds.end() - 2, kinds.end()),
              (std::vector<int>{kNotifyBehaviorTimingChanged, kNotifyPropertiesChanged}));
    DragSlider(slider, {3});
    EXPECT_EQ(Loops(), std::make_tuple(0, 1.5f, 3));
    ASSERT_EQ(UndoCount(), 1u);
    EXPECT_EQ(slider.GetExtraInt(), 3) << "the command's kind 11 refreshed it";
    Undo();
    EXPECT_EQ(slider.GetPos(), 2);
    EXPECT_EQ(Model()->m_loop, 2);
}

TEST_F(BehaviorDuringTest, ABehaviourWithoutADuringRecordShowsOnlyTheStyleRow) {
    // The In preset keeps the behaviour from being empty, so the page still has something to show
    // while During has no record.
    behavior->SetPhaseData(kBehaviorDuring, nullptr);
    behavior->ApplyPreset(101);
    Show(behavior);
    EXPECT_EQ(During().GetStyleBox().GetCurSel(), 0);
    EXPECT_FALSE(Visible(During().GetLoopTimeBox()));
    EXPECT_FALSE(Visible(During().GetLoopForever()));
    EXPECT_FALSE(Visible(During().GetMovementButton()));
    EXPECT_TRUE(Visible(During().GetStyleBox()));
}

} // namespace
