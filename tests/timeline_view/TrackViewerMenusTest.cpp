// The track viewer's pop-up menus: what each built menu holds for the clicked track or element,
// in which order and with which texts and check marks, and how a right click opens them.
#include "TimelineWindowFixture.h"
#include "document/TAnnotationBasic.h"
#include "document/TAudio.h"
#include "document/TImage.h"
#include "document/TOverlay.h"
#include "document/TVideo.h"
#include "document/TimelineItems.h"
#include "platform/mfc/ModalAnswers.h"
#include "properties/AnimationProperty.h"
#include "properties/AudioProperty.h"
#include "properties/ClipSpeedProperty.h"
#include "properties/PropertyController.h"
#include "properties/PropertyTypes.h"
#include "settings/GenericOptions.h"
#include "tests/settings/LanguageFile.h"

#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace {

using namespace rf::mfc::test;

// GetMenuItemID gives 0 for a separator and (UINT)-1 for an item that opens a sub-menu. Cast to
// int, these are the two values here, so an id list shows the layout as well as the commands.
constexpr int kSeparator = 0;
constexpr int kSubMenu = -1;

// One item of a menu as a test reads it.
struct Item {
    int id = 0; // kSeparator, kSubMenu or the command
    std::wstring text;
    bool grayed = false;
    bool checked = false;
};

// Reads by position, not by command, because separators and sub-menu items have no id to look them
// up by. Sub-menus are not entered; a test calls Items or Ids again on the handle from GetSubMenu.
std::vector<Item> Items(HMENU menu) {
    std::vector<Item> items;
    for (int pos = 0; pos < GetMenuItemCount(menu); ++pos) {
        Item item;
        item.id = static_cast<int>(GetMenuItemID(menu, pos));
        wchar_t buffer[256] = {};
        GetMenuString(menu, static_cast<UINT>(pos), buffer, 256, MF_BYPOSITION);
        item.text = buffer;
        const UINT state = GetMenuState(menu, static_cast<UINT>(pos), MF_BYPOSITION);
        // For a sub-menu item GetMenuState puts the item count in the high byte and the flags in
        // the low byte. These masks touch only the low byte, so the count cannot be taken for a
        // state.
        item.grayed = (state & (MF_GRAYED | MF_DISABLED)) != 0;
        item.checked = (state & MF_CHECKED) != 0;
        items.push_back(item);
    }
    return items;
}

std::vector<int> Ids(HMENU menu) {
    std::vector<int> ids;
    for (const Item& item : Items(menu))
        ids.push_back(item.id);
    return ids;
}

// The resource's order without the removed commands; separators and sub-menus stay.
std::vector<int> Without(const std::vector<int>& all, const std::set<int>& removed) {
    // Separators are not merged when the commands between them go. Taking 3019 out of kElementMenu
    // leaves two separators in a row, and the tests expect the real menu to keep both.
    std::vector<int> kept;
    for (const int id : all)
        if (!removed.count(id))
            kept.push_back(id);
    return kept;
}

// A lookup by command also searches the sub-menus, unlike Holds, which sees the top level only. An
// item with an empty text gives length 0 and so reads as "(absent)" too.
std::wstring TextOf(HMENU menu, UINT id) {
    wchar_t buffer[256] = {};
    if (GetMenuString(menu, id, buffer, 256, MF_BYCOMMAND) <= 0)
        return L"(absent)";
    return buffer;
}

// The full track menu, from which each case takes its removed commands away. Its sub-menu item is
// at position 4, the index other tests use for "Insert Track".
const std::vector<int> kTrackMenu = {2023, kSeparator, 2024,       2025, kSubMenu, kSeparator,
                                     2028, 2029,       kSeparator, 2030, 2031,     2032,
                                     2033, kSeparator, 2034,       2035};
// The full element menu. The Remove sub-menu has to stay last: the element test drops it with
// pop_back and reads it with shownItems.back().
const std::vector<int> kElementMenu = {
    2092,       2093,       2023,       kSeparator, 2094,       2143,    kSeparator, 3014, 3015,
    3016,       3017,       kSeparator, 3000,       kSeparator, 3002,    3006,       3004, 3005,
    kSeparator, 3019,       kSeparator, 3018,       3031,       3032,    kSeparator, 3033, 3034,
    3036,       kSeparator, 3020,       3021,       kSeparator, kSubMenu};

// Each test arms CaptureNextMenu, calls one of the viewer's Popup functions or sends a right
// click, and then checks what the answer stored in the members below.
class TrackViewerMenusTest : public TimelineWindowTest {
protected:
    void SetUp() override {
        TimelineWindowTest::SetUp();
        // No language file: every text is the code's English one.
        SetMultiLanguage(std::make_shared<CMultiLanguage>());
        AddTracks(4);
        MakeViewer();
        viewer.LayoutDocument();
    }
    void TearDown() override {
        // Answers hold a lambda that captures this fixture, so any unused one is dropped before
        // the fixture goes away.
        ClearAnswers();
        SetMultiLanguage(nullptr);
        TimelineWindowTest::TearDown();
    }
    void SetPropertiesPaneShown(int shown) {
        WithOptionsGroup<CGenericOptions>(&COptions::GetGenericOptions,
                                          [&](CGenericOptions& g) { g.showPropertyWnd = shown; });
    }
    // Puts a clip on track 1 with the same times on each call, so several clips made by one test
    // overlap there. That does no harm where the test hands the element straight to the popup
    // call. Inside this template, Item is the type of the media item and hides the struct Item
    // above.
    template <class Clip, class Item>
    std::shared_ptr<Clip> Add(Item* item) {
        auto clip = std::make_shared<Clip>(Track(1).get(), &document, item);
        clip->SetBegin(CTimeStamp(1, 0, 0, 30));
        clip->SetEnd(CTimeStamp(4, 0, 0, 30));
        clip->SetInternalEnd(CTimeStamp(3, 0, 0, 30));
        Track(1)->AddChild(clip);
        return clip;
    }
    // Returns void because the ASSERT macros leave a function with a plain return. The last
    // assertion checks that the controller finds the new property as its clip speed, not merely
    // that adding it succeeded.
    static void GiveClipSpeed(CTElement& clip) {
        CPropertyController& controller = *clip.GetPropertyController();
        auto speed = std::dynamic_pointer_cast<CLayerProperty>(
            CPropertyController::CreateProperty(&controller, kClipSpeedType, 0));
        ASSERT_TRUE(speed);
        ASSERT_TRUE(controller.AddLayerProperty(speed, -1));
        ASSERT_NE(controller.FindClipSpeedProperty(), nullptr);
    }
    // The next pop-up is read, not shown: the answer records its items and the menu-open flag.
    void CaptureNextMenu(UINT pick = 0) {
        // The lambda runs while the viewer is inside its popup call, the only moment at which
        // IsMenuOpen can be seen as set. The value it returns is the user's choice, and the
        // default 0 chooses no command. Arm it again before each popup.
        AnswerNextPopupMenu([this, pick](HMENU menu) {
            // Only the handle is kept here, and tests go on reading it after the popup call has
            // returned, so the viewer must not destroy the menu at once. shownItems is a copy and
            // does not depend on that.
            shown = menu;
            shownItems = Items(menu);
            openWhileShown = viewer.IsMenuOpen();
            ++menusShown;
            return pick;
        });
    }
    bool Holds(UINT id) const {
        for (const Item& item : shownItems)
            if (item.id == static_cast<int>(id))
                return true;
        return false;
    }

    HMENU shown = nullptr;
    std::vector<Item> shownItems;
    // -1 means that no menu has reported yet, which differs from both a cleared and a set flag.
    int openWhileShown = -1;
    int menusShown = 0;
};

// Three pairs of commands depend on the track's state. An enabled track loses 2031 and a disabled
// one 2030; an unlocked track loses 2033 and a locked one 2032; the minimum height takes 2034 away
// and the maximum 2035. At height 100, between the limits, both height commands stay.
TEST_F(TrackViewerMenusTest, TheTrackMenuKeepsTheItemsThatFitTheTrack) {
    const int minimum = 55;
    // 5 * 30 + 55 = 205. The cases use the two limits exactly, where a comparison that is off by
    // one would show.
    const int maximum = 5 * 30 + 55;
    const struct Case {
        const char* what;
        int enabled, locked, height, removePaste;
        std::set<int> removed;
    } cases[] = {
        {"enabled, unlocked, minimum height", 1, 0, minimum, 0, {2031, 2033, 2034}},
        {"disabled, locked, maximum height", 0, 1, maximum, 0, {2030, 2032, 2035}},
        {"between the two heights, from the title column", 1, 1, 100, 1, {2023, 2031, 2032}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Track(2)->SetEnabled(c.enabled);
        Track(2)->SetLocked(c.locked);
        Track(2)->SetHeight(c.height);
        // The track's rectangle follows from the heights, so the layout has to run after SetHeight
        // and before GetTrackRect is read below.
        viewer.LayoutDocument();
        CaptureNextMenu();
        const CRect row = Track(2)->GetTrackRect();
        const POINT content{row.left + 5, row.top + 5};
        // The first argument is 1 for a click in the track area, which offers Paste, and 0 for the
        // title column, which does not; removePaste is its opposite.
        viewer.PopupTrackMenu(1 - c.removePaste, content);
        ASSERT_EQ(menusShown, 1);
        // Reset in each round, so that the assertion above means one menu for this case and not a
        // running total.
        menusShown = 0;
        EXPECT_EQ(viewer.GetMenuTrack(), Track(2).get());
        EXPECT_EQ(Ids(shown), Without(kTrackMenu, c.removed));
    }
}

TEST_F(TrackViewerMenusTest, TheTrackMenuHasTheLanguageTextsAndItsInsertSubMenu) {
    CaptureNextMenu();
    viewer.PopupTrackMenu(1, Track(1)->GetTrackRect().TopLeft());
    ASSERT_EQ(menusShown, 1);
    EXPECT_EQ(TextOf(shown, 2023), L"Paste\tCtrl+V");
    EXPECT_EQ(TextOf(shown, 2029), L"Select All Media on Track");
    // The sub-menu item has no command id, so its text is read by position and not with TextOf.
    EXPECT_EQ(shownItems[4].text, L"Insert Track");
    const HMENU insert = GetSubMenu(shown, 4);
    ASSERT_NE(insert, nullptr);
    EXPECT_EQ(Ids(insert), (std::vector<int>{2026, 2027}));
    EXPECT_EQ(TextOf(insert, 2026), L"Above");
    EXPECT_EQ(TextOf(insert, 2027), L"Below");
}

TEST_F(TrackViewerMenusTest, TheTitleColumnPointIsMovedByTheScrollOffsets) {
    for (int t = 0; t < 4; ++t)
        Track(t)->SetHeight(100);
    viewer.LayoutDocument();
    document.SetScroll(250, 120);
    const CRect row = Track(2)->GetTrackRect();
    CaptureNextMenu();
    // The point is given as the title column sees it, with the scroll taken off. Adding the offset
    // back gives row.top - 120 + 3 + 120 = row.top + 3, just inside track 2. Left unmoved, it
    // would lie 117 above that row and miss the track.
    viewer.PopupTrackMenu(0, POINT{10, row.top - 120 + 3});
    ASSERT_EQ(menusShown, 1);
    EXPECT_EQ(viewer.GetMenuTrack(), Track(2).get());
    EXPECT_FALSE(Holds(2023)) << "no Paste from the title column";

    // Below the last track nothing opens.
    CaptureNextMenu();
    menusShown = 0;
    // This point is in content coordinates, 500 below the document's height, so no track is found.
    // The armed answer stays unused and is cleared afterwards.
    viewer.PopupTrackMenu(1, POINT{10, document.GetHeight() + 500});
    EXPECT_EQ(menusShown, 0);
    ClearAnswers();
}

TEST_F(TrackViewerMenusTest, TheElementMenuKeepsTheItemsOfTheElementsType) {
    // The cast gives the null pointer a type; Add could not deduce its Item parameter from a bare
    // nullptr.
    auto image = Add<CTImage>(static_cast<CMediaInfo*>(nullptr));
    auto video = Add<CTVideo>(static_cast<CMediaInfo*>(nullptr));
    auto audio = Add<CTAudio>(static_cast<CMediaInfo*>(nullptr));
    auto caption = AddCaption(2, 1, 3);
    auto overlay = Add<CTOverlay>(static_cast<COverlayItem*>(nullptr));
    auto annotation = Add<CTAnnotationBasic>(static_cast<const CAnnotationItem*>(nullptr));
    // Filled by giveSound in the third case and used again by later ones. The video cases share
    // one clip and build on each other's state, so their order matters.
    CAudioProperty* videoSound = nullptr;
    // A video made without its sound has no audio property; the probe would give it one.
    const auto giveSound = [&] {
        CPropertyController& controller = *video->GetPropertyController();
        controller.m_audioProperty = std::dynamic_pointer_cast<CAudioProperty>(
            CPropertyController::CreateProperty(&controller, kAudioPropertyType, 0));
        videoSound = video->GetAudioProperty();
        ASSERT_NE(videoSound, nullptr);
    };

    // Neither command is expected in any case of this test, so with() adds both to each removed
    // set.
    const std::set<int> filters = {3016, 3017};
    auto with = [&](std::set<int> removed) {
        removed.insert(filters.begin(), filters.end());
        return removed;
    };
    const struct Case {
        const char* what;
        CTElement* element;
        // Run when the loop reaches the case, not while the table is built. Otherwise the video
        // would have its last state in all of its cases.
        std::function<void()> prepare;
        std::set<int> removed;
        bool removeMenu;
    } cases[] = {
        {"image", image.get(), [] {},
         with({3002, 3006, 3004, 3005, 3020, 3021, 3031, 3032, 3033, 3034, 3036}), true},
        {"video without an audio property", video.get(), [] {},
         with({3020, 3021, 3019, 3002, 3006, 3032}), true},
        {"video with sound, envelope not edited", video.get(),
         [&] {
             // With the sound on, the video offers 3002 while its envelope is not edited and 3006
             // while it is. With the sound off, or with no audio property at all, it offers
             // neither.
             giveSound();
             videoSound->SetSoundOn(1);
             videoSound->SetEnvelopeEditing(0);
         },
         with({3020, 3021, 3019, 3006, 3032}), true},
        {"video with sound, envelope edited", video.get(),
         [&] { videoSound->SetEnvelopeEditing(1); }, with({3020, 3021, 3019, 3002, 3032}), true},
        {"video without sound", video.get(), [&] { videoSound->SetSoundOn(0); },
         with({3020, 3021, 3019, 3002, 3006, 3032}), true},
        {"audio", audio.get(), [] {},
         with({3002, 3004, 3005, 3014, 3015, 3000, 3020, 3021, 3018, 3019, 3033, 3034, 3036, 3032}),
         false},
        {"caption", caption.get(), [] {},
         with({3014, 3015, 3000, 3002, 3006, 3004, 3005, 3018, 3031, 3032, 3033, 3034, 3036}),
         false},
        {"overlay", overlay.get(), [] {},
         with({3014, 3015, 3000, 3002, 3006, 3004, 3005, 3020, 3021, 3018, 3031, 3032, 3033, 3034,
               3036}),
         false},
        {"annotation", annotation.get(), [] {},
         with({3014, 3015, 3002, 3006, 3004, 3005, 3018, 3020, 3021, 3031, 3032, 3033, 3034, 3036}),
         false},
        {"video with a clip speed", video.get(),
         [&] {
             // The case before turned the sound off, so it is turned on again to bring 3002 back.
             // A clip speed swaps the two speed-dependent commands: 3031 goes and 3032, absent
             // until now, appears.
             videoSound->SetSoundOn(1);
             videoSound->SetEnvelopeEditing(0);
             GiveClipSpeed(*video);
         },
         with({3020, 3021, 3019, 3006, 3031}), true},
        {"audio with a clip speed", audio.get(), [&] { GiveClipSpeed(*audio); },
         with({3002, 3004, 3005, 3014, 3015, 3000, 3020, 3021, 3018, 3019, 3033, 3034, 3036, 3031}),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare();
        CaptureNextMenu();
        viewer.PopupElementMenu(*c.element);
        ASSERT_EQ(menusShown, 1);
        menusShown = 0;
        // For types without the Remove sub-menu only the last entry is dropped, and the separator
        // before it stays at the end. The caption shows the pattern: after 2143 come four
        // separators, then 3019, three separators, 3020, 3021 and a final separator.
        std::vector<int> expected = Without(kElementMenu, c.removed);
        if (!c.removeMenu)
            expected.pop_back();
        EXPECT_EQ(Ids(shown), expected);
        if (c.removeMenu) {
            EXPECT_EQ(shownItems.back().text, L"Remove");
            EXPECT_FALSE(shownItems.back().grayed);
            // The sub-menu is found by the last position, since its index changes with the number
            // of commands removed before it.
            EXPECT_EQ(Ids(GetSubMenu(shown, GetMenuItemCount(shown) - 1)),
                      (std::vector<int>{3012, 3013, 3030, 3040, 3041, 3035}));
        }
    }
}

// Locking keeps the sub-menu in place and only grays it; the element test covers the unlocked
// state.
TEST_F(TrackViewerMenusTest, TheRemoveSubMenuIsGrayedForALockedElement) {
    auto image = Add<CTImage>(static_cast<CMediaInfo*>(nullptr));
    image->SetLocked(1);
    CaptureNextMenu();
    viewer.PopupElementMenu(*image);
    ASSERT_EQ(menusShown, 1);
    EXPECT_EQ(shownItems.back().id, kSubMenu);
    EXPECT_TRUE(shownItems.back().grayed);
    EXPECT_EQ(shownItems.back().text, L"Remove");
}

TEST_F(TrackViewerMenusTest, ThePropertiesAndFilterRowsTextsFollowTheirStates) {
    auto image = Add<CTImage>(static_cast<CMediaInfo*>(nullptr));
    // Each text names the action that a click would perform, so it is the opposite of the current
    // state: a shown pane gives "Hide", expanded rows give "Collapse". The two states are crossed
    // so that a mix-up of them would fail.
    const struct Case {
        int paneShown;
        int rowsExpanded;
        const wchar_t* properties;
        const wchar_t* rows;
    } cases[] = {
        {1, 0, L"Hide Properties\tCtrl+2", L"Expand Filter\tCtrl+Alt+E"},
        {0, 1, L"Show Properties\tCtrl+2", L"Collapse Filter\tCtrl+Alt+E"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paneShown);
        SetPropertiesPaneShown(c.paneShown);
        image->SetPropertyRowsExpanded(c.rowsExpanded);
        CaptureNextMenu();
        viewer.PopupElementMenu(*image);
        EXPECT_EQ(TextOf(shown, 3000), c.properties);
        EXPECT_EQ(TextOf(shown, 3018), c.rows);
        CaptureNextMenu();
        viewer.PopupEffectMenu(*image, nullptr);
        EXPECT_EQ(TextOf(shown, 3000), c.properties) << "the effect-strip menu";
        CaptureNextMenu();
        viewer.PopupAnimationMenu(*image, nullptr);
        EXPECT_EQ(TextOf(shown, 3000), c.properties) << "the animation menu";
    }
}

TEST_F(TrackViewerMenusTest, TheSmallMenusHoldTheirItems) {
    auto image = Add<CTImage>(static_cast<CMediaInfo*>(nullptr));
    CaptureNextMenu();
    viewer.PopupEffectMenu(*image, nullptr);
    EXPECT_EQ(Ids(shown), (std::vector<int>{2141, kSeparator, 3000})) << "no Copy Selected Filter";
    EXPECT_EQ(TextOf(shown, 2141), L"Delete\tDelete");

    CaptureNextMenu();
    viewer.PopupTransitionMenu(*image, nullptr);
    EXPECT_EQ(Ids(shown), (std::vector<int>{2132}));
    EXPECT_EQ(TextOf(shown, 2132), L"Delete\tDelete");

    CaptureNextMenu();
    viewer.PopupAudioPointMenu(*image);
    EXPECT_EQ(Ids(shown), (std::vector<int>{3009, kSeparator, 3010}));
    EXPECT_EQ(TextOf(shown, 3010), L"Remove All Control Points");

    CaptureNextMenu();
    viewer.PopupSelectionMenu();
    EXPECT_EQ(Ids(shown), (std::vector<int>{2092, 2093, 2144, kSeparator, 2094, 2143, kSeparator,
                                            3023, 3024, kSeparator, 3025}));
    EXPECT_EQ(TextOf(shown, 2144), L"Paste\tCtrl+V");
    EXPECT_EQ(TextOf(shown, 2143), L"Forward Delete\tCtrl+Delete");
    EXPECT_EQ(TextOf(shown, 3025), L"Produce Timeline Selection as...");
    // The counter is not reset in this test, so 4 proves that each of the four calls opened
    // exactly one menu.
    EXPECT_EQ(menusShown, 4);
}

// Five easing ids have a menu entry of their own, for example 19 checks 2907. Id 5 has none and
// leaves the sub-menu unchecked, while a missing property is treated like easing 0 and checks
// 2906.
TEST_F(TrackViewerMenusTest, TheAnimationMenuChecksTheEasingOfTheMenuProperty) {
    auto image = Add<CTImage>(static_cast<CMediaInfo*>(nullptr));
    const struct Case {
        int easing;  // -1: no menu property
        int checked; // 0: none
    } cases[] = {{0, 2906}, {1, 2908}, {19, 2907}, {27, 2909}, {30, 2910}, {5, 0}, {-1, 2906}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.easing);
        std::shared_ptr<CAnimationProperty> range;
        if (c.easing >= 0) {
            // The property goes to the popup call directly; the test does not add it to the
            // image's controller.
            range = std::make_shared<CAnimationProperty>(image->GetPropertyController(), 0);
            range->SetEasingId(c.easing);
        }
        CaptureNextMenu();
        viewer.PopupAnimationMenu(*image, range);
        ASSERT_EQ(Ids(shown),
                  (std::vector<int>{2902, 2903, 2904, kSeparator, kSubMenu, kSeparator, 3000}));
        EXPECT_EQ(shownItems[4].text, L"Animation Movement");
        const HMENU easing = GetSubMenu(shown, 4);
        // Collects the checked ids in a list, so that a second check mark fails the test as well
        // as a wrong one.
        std::vector<int> checked;
        for (const Item& item : Items(easing))
            if (item.checked)
                checked.push_back(item.id);
        EXPECT_EQ(checked, c.checked ? std::vector<int>{c.checked} : std::vector<int>{});
        EXPECT_EQ(TextOf(easing, 2907), L"Exponential In/Out");
        EXPECT_EQ(TextOf(shown, 2904), L"Delete\tDelete");
    }
}

TEST_F(TrackViewerMenusTest, TextsComeFromTheLanguageFileSections) {
    const TestLanguageFile file("[TrackMenu]\n"
                                "IDS_POPMENU_TRACK_PASTE=Einfuegen\n"
                                "IDS_POPMENU_TRACK_INSERT=Spur einfuegen\n"
                                "[TrackElementMenu]\n"
                                "IDS_POPMENU_TRACK_PASTE=Element einfuegen\n"
                                "IDS_POPMENU_TRACK_PASTE_SHORTCUT=Strg+V\n"
                                "IDS_POPMENU_REMOVE=Entfernen\n"
                                "IDS_POPMENU_SHOW_PROPERTY=Eigenschaften\n"
                                "IDS_POPMENU_SHOW_PROPERTY_SHORTCUT=Strg+2\n");
    SetMultiLanguage(file.Module());
    // With the pane hidden the item uses the "show" text, which is the one this file translates.
    SetPropertiesPaneShown(0);
    CaptureNextMenu();
    viewer.PopupTrackMenu(1, Track(1)->GetTrackRect().TopLeft());
    // The label comes from [TrackMenu] and the part after the tab from [TrackElementMenu]. Both
    // sections define IDS_POPMENU_TRACK_PASTE with different words, so reading the wrong section
    // would show.
    EXPECT_EQ(TextOf(shown, 2023), L"Einfuegen\tStrg+V") << "the shortcut of the element menu";
    EXPECT_EQ(shownItems[4].text, L"Spur einfuegen");
    EXPECT_EQ(TextOf(shown, 2024), L"Remove Track") << "missing texts keep the English one";

    auto image = Add<CTImage>(static_cast<CMediaInfo*>(nullptr));
    CaptureNextMenu();
    viewer.PopupElementMenu(*image);
    EXPECT_EQ(TextOf(shown, 2023), L"Element einfuegen\tStrg+V");
    EXPECT_EQ(shownItems.back().text, L"Entfernen");
    EXPECT_EQ(TextOf(shown, 3000), L"Eigenschaften\tStrg+2");
}

// The English file the program ships says what the code says without it.
TEST_F(TrackViewerMenusTest, TheShippedLanguageFileHoldsTheSameEnglishTexts) {
    auto image = Add<CTImage>(static_cast<CMediaInfo*>(nullptr));
    auto video = Add<CTVideo>(static_cast<CMediaInfo*>(nullptr));
    // Opens the menus one after another and returns their texts, sub-menus included, as one flat
    // list. Called once per language module, it gives two lists that can be compared entry by
    // entry.
    const auto texts = [&] {
        std::vector<std::wstring> all;
        // A lambda cannot call itself by name when it is declared with auto, so it receives itself
        // as the second argument.
        const auto add = [&all](HMENU menu, auto&& self) -> void {
            for (int pos = 0; pos < GetMenuItemCount(menu); ++pos) {
                wchar_t buffer[256] = {};
                GetMenuString(menu, static_cast<UINT>(pos), buffer, 256, MF_BYPOSITION);
                all.push_back(buffer);
                if (HMENU sub = GetSubMenu(menu, pos))
                    self(sub, self);
            }
        };
        // The element menu is opened for an image and for a video, because each holds commands
        // that the other lacks.
        const std::function<void()> opens[] = {
            [&] { viewer.PopupTrackMenu(1, Track(1)->GetTrackRect().TopLeft()); },
            [&] { viewer.PopupElementMenu(*image); },
            [&] { viewer.PopupElementMenu(*video); },
            [&] { viewer.PopupEffectMenu(*image, nullptr); },
            [&] { viewer.PopupTransitionMenu(*image, nullptr); },
            [&] { viewer.PopupAudioPointMenu(*image); },
            [&] { viewer.PopupAnimationMenu(*image, nullptr); },
            [&] { viewer.PopupSelectionMenu(); },
        };
        for (const auto& open : opens) {
            CaptureNextMenu();
            open();
            add(shown, add);
        }
        return all;
    };
    // Taken while the empty module from SetUp is still in place, so these are the texts in the
    // code. It has to run before SetMultiLanguage below.
    const std::vector<std::wstring> english = texts();
    auto shipped = std::make_shared<CMultiLanguage>();
    shipped->UseTextFile(CString(RF_TEST_PROGRAM_DIR "/Languages/reelforge.ini"));
    // Proves that the file was really read. If it were not found, both lists would hold the code's
    // own texts and the comparison would pass without testing anything.
    ASSERT_EQ(shipped->GetString(L"TrackMenu", L"IDS_POPMENU_TRACK_REMOVE", L"(absent)"),
              CString(L"Remove Track"));
    SetMultiLanguage(shipped);
    EXPECT_EQ(texts(), english);
}

// A recording of the commands that reach the viewer's window.
class CommandProbeViewer : public ProbeViewer {
public:
    std::vector<UINT> commands;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        // The id is recorded before the message is passed on, so the base class still handles the
        // command as usual.
        if (message == WM_COMMAND)
            commands.push_back(LOWORD(wParam));
        return ProbeViewer::WindowProc(message, wParam, lParam);
    }
};

TEST_F(TrackViewerMenusTest, TheMenuOpenFlagIsSetOnlyWhileAMenuIsShownAndThePickGoesToTheViewer) {
    auto image = Add<CTImage>(static_cast<CMediaInfo*>(nullptr));
    EXPECT_EQ(viewer.IsMenuOpen(), 0);
    const std::function<void()> opens[] = {
        [&] { viewer.PopupTrackMenu(1, Track(1)->GetTrackRect().TopLeft()); },
        [&] { viewer.PopupElementMenu(*image); },
        [&] { viewer.PopupEffectMenu(*image, nullptr); },
        [&] { viewer.PopupTransitionMenu(*image, nullptr); },
        [&] { viewer.PopupAudioPointMenu(*image); },
        [&] { viewer.PopupAnimationMenu(*image, nullptr); },
        [&] { viewer.PopupSelectionMenu(); },
    };
    for (const auto& open : opens) {
        // Reset before each menu, so that a popup which never reaches the answer cannot pass with
        // the value of the one before.
        openWhileShown = -1;
        CaptureNextMenu();
        open();
        EXPECT_EQ(openWhileShown, 1);
        EXPECT_EQ(viewer.IsMenuOpen(), 0);
    }
    EXPECT_EQ(menusShown, 7);

    viewer.DestroyWindow();
    CommandProbeViewer probe;
    ASSERT_TRUE(probe.Create(&frame, RECT{kTitleWidth, 0, kTitleWidth + kViewWidth, kViewHeight}));
    // Show Properties is always enabled; a disabled pick would never be sent.
    CaptureNextMenu(3000);
    probe.PopupElementMenu(*image);
    // Lets a command that was posted, not sent, arrive before the list is checked. The comparison
    // then demands exactly one command, so a pick delivered twice fails too.
    PumpMessages();
    EXPECT_EQ(probe.commands, std::vector<UINT>{3000});
    probe.DestroyWindow();
    PumpMessages();
}

// Right clicks on the track area: the element under the point chooses the menu.
TEST_F(TrackViewerMenusTest, ARightClickOpensTheMenuOfWhatLiesUnderIt) {
    auto caption = AddCaption(1, 1, 3);
    viewer.LayoutDocument();
    // SendMessage returns after the window has handled the message, so the menu has been answered
    // by the time rightClick returns. Both halves of the click are sent at the same client point.
    const auto rightClick = [&](POINT client) {
        viewer.SendMessage(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(client.x, client.y));
        viewer.SendMessage(WM_RBUTTONUP, 0, MAKELPARAM(client.x, client.y));
    };
    const CRect clip = caption->GetClientRect();
    const CRect emptyTrack = Track(2)->GetTrackRect();
    // Track rectangles are in content coordinates, while the mouse messages need client ones.
    // Track 2 has no clip, since the caption is on track 1.
    const POINT onEmptyTrack =
        viewer.ContentToClientPoint(POINT{emptyTrack.left + 600, emptyTrack.top + 5});
    const struct Case {
        const char* what;
        POINT point;
        bool selection;
        int menus;
        // 3020 is in the element menu, 2024 in the track menu and 3023 in the selection menu. The
        // time selection takes precedence: inside it, the caption and the empty track both open
        // the selection menu. 0 marks the case without a menu.
        UINT marker; // a command only that menu holds
    } cases[] = {
        {"a caption", clip.CenterPoint(), false, 1, 3020},
        {"empty track space", onEmptyTrack, false, 1, 2024},
        {"a caption inside the time selection", clip.CenterPoint(), true, 1, 3023},
        {"empty track space inside the time selection", onEmptyTrack, true, 1, 3023},
        {"below the tracks", viewer.ContentToClientPoint(POINT{300, document.GetHeight() + 2}),
         false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A case that opens no menu leaves its answer waiting, and it must not serve a later case.
        ClearAnswers();
        if (c.selection) {
            document.GetLeftHandle()->SetTime(CTimeStamp(0, 0, 0, 30));
            document.GetRightHandle()->SetTime(CTimeStamp(9, 0, 0, 30));
        } else {
            document.ClearSelection();
        }
        // Needed after both branches, because setting the times and clearing the selection both
        // change what the handles stand for.
        document.RelayoutHandles();
        menusShown = 0;
        // Without this, a click that opens nothing would leave the previous case's items for Holds
        // to find.
        shownItems.clear();
        CaptureNextMenu();
        rightClick(c.point);
        EXPECT_EQ(menusShown, c.menus);
        if (c.marker) {
            EXPECT_TRUE(Holds(c.marker));
        }
        if (c.marker == 2024) {
            EXPECT_TRUE(Holds(2023)) << "Paste from the track area";
            EXPECT_EQ(viewer.GetMenuTrack(), Track(2).get());
        }
    }
    ClearAnswers();
}

} // namespace
