// The track viewer's pop-up menus: loading them with the language file's texts, trimming them to
// the clicked track or element, and tracking them at the cursor with the viewer as the owner.
#include "controls/DpiScale.h"
#include "controls/ThemedPopupMenu.h"
#include "document/ElementTypes.h"
#include "document/TAudioStream.h"
#include "document/TDocument.h"
#include "document/TTrack.h"
#include "platform/mfc/WinUser.h"
#include "platform/win/Log.h"
#include "properties/AnimationProperty.h"
#include "properties/AudioProperty.h"
#include "properties/PropertyController.h"
#include "settings/GenericOptions.h"
#include "settings/Options.h"
#include "shell/MultiLanguage.h"
#include "timeline_view/TrackViewer.h"
#include "timeline_view/TrackViewerCommandIds.h"

#include <initializer_list>

namespace {

// Builds the timeline's context menus afresh each time one opens and shows them at the cursor. A
// Popup method stores what was clicked in the viewer, a Load method reloads the resource and puts
// in the translated texts, and for some menus a Build method then removes or relabels items to
// suit the clicked track or clip. Reloading is needed because that trimming is destructive. The
// order matters: steps that count positions rely on the items still in place, and check marks come
// after the texts. TrackMenu shows the result and takes null to mean no menu.
constexpr UINT kTrackMenuId = 2022;
constexpr UINT kElementMenuId = 2091;
constexpr UINT kTransitionMenuId = 2131;
constexpr UINT kEffectMenuId = 2140;
constexpr UINT kAudioPointMenuId = 3008;
constexpr UINT kAnimationMenuId = 2901;
constexpr UINT kSelectionMenuId = 3022;

constexpr wchar_t kTrackSection[] = L"TrackMenu";
constexpr wchar_t kElementSection[] = L"TrackElementMenu";

// A menu item's localised text, with its localised shortcut after a tab when it has one. The
// shortcut's section is the text's unless given.
struct ItemText {
    // Used both to find the item and as the id written back, so it has to match the resource for
    // the text to be replaced.
    UINT id;
    // The key in the language file; the English wording in text is passed along with it.
    const wchar_t* textId;
    const wchar_t* text;
    const wchar_t* shortcutId = nullptr;
    const wchar_t* shortcut = nullptr;
    const wchar_t* shortcutSection = nullptr;
};

// The text is looked up in the section of the menu being filled, but the shortcut comes from the
// element section, so the track menu shows the same shortcut as the element menu.
constexpr ItemText kPasteText{kCmdPaste, L"IDS_POPMENU_TRACK_PASTE",
                              L"Paste",  L"IDS_POPMENU_TRACK_PASTE_SHORTCUT",
                              L"Ctrl+V", kElementSection};
constexpr ItemText kCutText{kCmdCut, L"IDS_POPMENU_ELEMENT_CUT", L"Cut",
                            L"IDS_POPMENU_ELEMENT_CUT_SHORTCUT", L"Ctrl+X"};
constexpr ItemText kCopyText{kCmdCopy, L"IDS_POPMENU_ELEMENT_COPY", L"Copy",
                             L"IDS_POPMENU_ELEMENT_COPY_SHORTCUT", L"Ctrl+C"};
constexpr ItemText kDeleteText{kCmdDelete, L"IDS_POPMENU_ELEMENT_DELETE", L"Delete",
                               L"IDS_POPMENU_ELEMENT_DELETE_SHORTCUT", L"Delete"};
constexpr ItemText kForwardDeleteText{
    kCmdForwardDelete, L"IDS_POPMENU_ELEMENT_RIPPLE_DELETE", L"Forward Delete",
    L"IDS_POPMENU_ELEMENT_RIPPLE_DELETE_SHORTCUT", L"Ctrl+Delete"};

// The same delete text under another command.
constexpr ItemText DeleteTextFor(UINT id) {
    // Works on a copy, so the shared constant keeps its own command; key, wording and shortcut
    // stay the same.
    ItemText text = kDeleteText;
    text.id = id;
    return text;
}

// Windows draws what follows the tab as a separate column. With the English strings kCutText gives
// "Cut", a tab and "Ctrl+X"; an item without a shortcutId gets no tab at all.
CString ItemString(const CMultiLanguage& language, const wchar_t* section, const ItemText& item) {
    CString text = language.GetString(section, item.textId, item.text);
    if (item.shortcutId) {
        text += L"\t";
        text += language.GetString(item.shortcutSection ? item.shortcutSection : section,
                                   item.shortcutId, item.shortcut);
    }
    return text;
}

// Items the menu does not hold are left alone.
void SetItemTexts(CMenu& menu, const wchar_t* section, std::initializer_list<ItemText> items) {
    // Held for the whole loop, so the language object stays alive while its strings are read.
    const std::shared_ptr<CMultiLanguage> language = GetMultiLanguage();
    for (const ItemText& item : items) {
        // GetMenuState returns 0xFFFFFFFF for a command it cannot find. A search by command also
        // goes into sub-menus, so nested items need no call of their own.
        if (menu.GetMenuState(item.id, MF_BYCOMMAND) == 0xFFFFFFFF)
            continue;
        const CString text = ItemString(*language, section, item);
        // ModifyMenu replaces the item's state along with its text, so greying or a check mark set
        // earlier would be lost; set them afterwards.
        menu.ModifyMenu(item.id, MF_BYCOMMAND | MF_STRING, item.id, text);
    }
}

// Relabels the pop-up item at the position, keeping its sub-menu.
void SetPopupText(CMenu& menu, int position, const wchar_t* section, const wchar_t* textId,
                  const wchar_t* text) {
    const HMENU sub = ::GetSubMenu(menu.GetSafeHmenu(), position);
    if (!sub) {
        LogError("timeline", "menu item %d is no sub-menu", position);
        return;
    }
    const CString label = GetMultiLanguage()->GetString(section, textId, text);
    // With MF_POPUP the id argument carries the sub-menu's handle, so the handle just read is
    // passed back. The position is zero-based and counts separators.
    menu.ModifyMenu(static_cast<UINT>(position), MF_BYPOSITION | MF_POPUP | MF_STRING,
                    reinterpret_cast<UINT_PTR>(sub), label);
}

// RemoveMenu simply fails for an id that the menu does not hold, so a list may name items that are
// already gone.
void RemoveItems(CMenu& menu, std::initializer_list<UINT> ids) {
    for (const UINT id : ids)
        menu.RemoveMenu(id, MF_BYCOMMAND);
}

// The menu's one pop-up, freshly loaded; null (logged) when the resource is missing.
CMenu* Reload(CMenu& holder, UINT resource) {
    // The menu from the last opening may lack items that were trimmed then, so it is destroyed and
    // the full resource loaded again. Pointers to the old pop-up are invalid from here on.
    if (holder.GetSafeHmenu())
        holder.DestroyMenu();
    if (!holder.LoadMenu(resource)) {
        LogError("timeline", "pop-up menu %u cannot be loaded", resource);
        return nullptr;
    }
    // The loaded top level is only a wrapper; its first sub-menu is what gets shown. The holder
    // goes on owning it, so the pointer must not be used after the next reload.
    CMenu* popup = holder.GetSubMenu(0);
    if (!popup)
        LogError("timeline", "menu %u holds no pop-up", resource);
    return popup;
}

// Fetches the pop-up again after a Load method, which reports only success. Success means that
// Reload found the pop-up, so the Build methods use the result without a null test.
CMenu* PopupOf(const CMenu& holder) {
    return holder.GetSafeHmenu() ? holder.GetSubMenu(0) : nullptr;
}

// The Properties item follows whether the properties pane is shown.
void SetPropertiesText(CMenu& menu) {
    // Stays 0 if the callback does not run, and the item then reads Show Properties.
    int shown = 0;
    WithOptionsGroup<CGenericOptions>(&COptions::GetGenericOptions, [&](CGenericOptions& generic) {
        shown = generic.showPropertyWnd;
    });
    // The label names what the command will do, not the present state: while the pane is shown it
    // reads Hide Properties. Command and shortcut are the same in both cases.
    const ItemText item =
        shown ? ItemText{kCmdToggleProperties, L"IDS_POPMENU_HIDE_PROPERTY", L"Hide Properties",
                         L"IDS_POPMENU_SHOW_PROPERTY_SHORTCUT", L"Ctrl+2"}
              : ItemText{kCmdToggleProperties, L"IDS_POPMENU_SHOW_PROPERTY", L"Show Properties",
                         L"IDS_POPMENU_SHOW_PROPERTY_SHORTCUT", L"Ctrl+2"};
    SetItemTexts(menu, kElementSection, {item});
}

// The easing command the menu property's easing id checks; 0 for none.
UINT EasingCommand(const std::shared_ptr<CPropertyBase>& property) {
    // A null property, or one that is no animation, makes the cast null, and Auto is then the
    // checked item.
    const auto animation = std::dynamic_pointer_cast<CAnimationProperty>(property);
    if (!animation)
        return kCmdEasingAuto;
    switch (animation->GetEasingId()) {
    case 0:
        return kCmdEasingAuto;
    case 1:
        return kCmdEasingLinear;
    case 19:
        return kCmdEasingExponential;
    case 27:
        return kCmdEasingSpring;
    case 30:
        return kCmdEasingBounce;
    // An easing without an item of its own, such as id 5, gives 0, and LoadAnimationMenu then
    // checks nothing.
    default:
        return 0;
    }
}

// The menu-open flag for the time a pop-up is tracked, cleared however tracking ends.
class MenuOpenScope {
public:
    explicit MenuOpenScope(CTrackViewer& viewer) : m_viewer(viewer) { m_viewer.SetMenuOpen(1); }
    ~MenuOpenScope() { m_viewer.SetMenuOpen(0); }
    // Copying is barred because the copy's destructor would clear the flag while the menu is still
    // open.
    MenuOpenScope(const MenuOpenScope&) = delete;
    MenuOpenScope& operator=(const MenuOpenScope&) = delete;

private:
    CTrackViewer& m_viewer;
};

POINT CursorPosition() {
    POINT cursor{};
    if (!GetCursorPos(&cursor))
        LogError("timeline", "the cursor position is unknown; the menu opens at the origin");
    return cursor;
}

} // namespace

// --- loading ----------------------------------------------------------------------------------

bool CTrackViewer::LoadTrackMenu() {
    CMenu* popup = Reload(m_trackMenu, kTrackMenuId);
    if (!popup)
        return false;
    SetItemTexts(
        *popup, kTrackSection,
        {kPasteText,
         {kCmdRemoveTrack, L"IDS_POPMENU_TRACK_REMOVE", L"Remove Track"},
         {kCmdRemoveEmptyTracks, L"IDS_POPMENU_TRACK_REMOVE_ALL_EMPTY", L"Remove All Empty Tracks"},
         {kCmdInsertTrackAbove, L"IDS_POPMENU_TRACK_INSERT_ABOVE", L"Above"},
         {kCmdInsertTrackBelow, L"IDS_POPMENU_TRACK_INSERT_BELOW", L"Below"},
         {kCmdRenameTrack, L"IDS_POPMENU_TRACK_RENAME", L"Rename Track"},
         {kCmdSelectTrackMedia, L"IDS_POPMENU_TRACK_SELECT_ALL_MEDIA",
          L"Select All Media on Track"},
         {kCmdDisableTrack, L"IDS_POPMENU_TRACK_TURN_OFF", L"Disable Track"},
         {kCmdEnableTrack, L"IDS_POPMENU_TRACK_TURN_ON", L"Enable Track"},
         {kCmdLockTrack, L"IDS_POPMENU_TRACK_LOCK", L"Lock Track"},
         {kCmdUnlockTrack, L"IDS_POPMENU_TRACK_UNLOCK", L"Unlock Track"},
         {kCmdMinimizeTrack, L"IDS_POPMENU_TRACK_MINIMIZE", L"Minimize Track"},
         {kCmdMaximizeTrack, L"IDS_POPMENU_TRACK_MAXIMIZE", L"Maximize Track"}});
    // Position 4 is the fifth item of the complete menu. BuildTrackMenu removes items only after
    // this; taking out one that stands above would shift this item to 3 and the label would land
    // on its neighbour.
    SetPopupText(*popup, 4, kTrackSection, L"IDS_POPMENU_TRACK_INSERT", L"Insert Track");
    return true;
}

bool CTrackViewer::LoadElementMenu() {
    CMenu* popup = Reload(m_elementMenu, kElementMenuId);
    if (!popup)
        return false;
    SetItemTexts(
        *popup, kElementSection,
        {kCutText,
         kCopyText,
         kPasteText,
         kDeleteText,
         kForwardDeleteText,
         {kCmdCopyProperties, L"IDS_POPMENU_COPY_PROPERTYS", L"Copy Properties",
          L"IDS_POPMENU_COPY_PROPERTYS_SHORTCUT", L"Ctrl+Alt+C"},
         {kCmdPasteProperties, L"IDS_POPMENU_PASTE_PROPERTYS", L"Paste Properties",
          L"IDS_POPMENU_PASTE_PROPERTYS_SHORTCUT", L"Ctrl+Alt+P"},
         {kCmdCopyFilters, L"IDS_POPMENU_COPY_FILTERS", L"Copy Filters"},
         {kCmdPasteFilters, L"IDS_POPMENU_PASTE_FILTERS", L"Paste Filters"},
         {kCmdEditAudio, L"IDS_POPMENU_ELEMENT_EDIT_AUDIO", L"Edit Audio",
          L"IDS_POPMENU_ELEMENT_EDIT_AUDIO_SHORTCUT", L"Alt+A"},
         {kCmdAddAudioPoint, L"IDS_POPMENU_ELEMENT_ADD_AUDIO_POINT", L"Add Audio Point"},
         {kCmdSeparateAudio, L"IDS_POPMENU_ELEMENT_SEPERATE_AV", L"Separate Audio and Video",
          L"IDS_POPMENU_ELEMENT_SEPERATE_AV_SHORTCUT", L"Alt+S"},
         {kCmdRemoveAudio, L"IDS_POPMENU_ELEMENT_REMOVE_AUDIO", L"Remove Audio from Video"},
         {kCmdDuration, L"IDS_POPMENU_ELEMENT_EDIT_DURATION", L"Duration..."},
         {kCmdAddClipSpeed, L"IDS_POPMENU_ELEMENT_ADD_CLIPSPEED", L"Add Clip Speed",
          L"IDS_POPMENU_ELEMENT_ADD_CLIPSPEED_SHORTCUT", L"Alt+C"},
         {kCmdRemoveClipSpeed, L"IDS_POPMENU_ELEMENT_REMOVE_CLIPSPEED", L"Remove Clip Speed"},
         {kCmdFreezeFrame, L"IDS_POPMENU_ELEMENT_FREEZE_FRAME", L"Freeze Frame",
          L"IDS_POPMENU_ELEMENT_FREEZE_FRAME_SHORTCUT", L"Alt+F"},
         {kCmdRemoveFreezeFrame, L"IDS_POPMENU_ELEMENT_REMOVE_FREEZED_FRAME",
          L"Remove Freezed Frame"},
         {kCmdFreezeFrameDuration, L"IDS_POPMENU_ELEMENT_ADJUST_FREEZE_FRAME_DURATION",
          L"Duration..."},
         {kCmdEditCaption, L"IDS_POPMENU_ELEMENT_EDIT_CAPTION_TEXT", L"Edit Caption Text"},
         {kCmdClearCaption, L"IDS_POPMENU_ELEMENT_CLEAR_CAPTION_TEXT", L"Clear Caption Text"},
         {kCmdRemoveAllTransitions, L"IDS_POPMENU_ELEMENT_REMOVE_ALL_TRANSITIONS",
          L"All Transitions"},
         {kCmdRemoveAllFilters, L"IDS_POPMENU_ELEMENT_REMOVE_ALL_FILTERS", L"All Filters"},
         {kCmdRemoveAllLayers, L"IDS_POPMENU_ELEMENT_REMOVE_ALL_LAYERS", L"All Layers"},
         {kCmdRemoveAllBehaviors, L"IDS_POPMENU_ELEMENT_REMOVE_ALL_BEHAVIORS", L"All Behaviors"},
         {kCmdRemoveAllAnimations, L"IDS_POPMENU_ELEMENT_REMOVE_ALL_ANIMATIONS", L"All Animations"},
         {kCmdRemoveAllFreezeFrames, L"IDS_POPMENU_ELEMENT_REMOVE_ALL_FREEZED_FRAMES",
          L"All Freezed Frames"}});
    // The Remove sub-menu is found as the last top-level item, separators included: with 30 items
    // it is at position 29. Items inside sub-menus do not count.
    SetPopupText(*popup, popup->GetMenuItemCount() - 1, kElementSection, L"IDS_POPMENU_REMOVE",
                 L"Remove");
    return true;
}

bool CTrackViewer::LoadTransitionMenu() {
    CMenu* popup = Reload(m_transitionMenu, kTransitionMenuId);
    if (!popup)
        return false;
    // The wording is the ordinary Delete, but the command is the transition's own, so choosing it
    // does not send the clip's delete command.
    SetItemTexts(*popup, kElementSection, {DeleteTextFor(kCmdDeleteTransition)});
    return true;
}

bool CTrackViewer::LoadEffectMenu() {
    CMenu* popup = Reload(m_effectMenu, kEffectMenuId);
    if (!popup)
        return false;
    // "Copy Selected Filter" keeps the resource's text.
    SetItemTexts(*popup, kElementSection, {DeleteTextFor(kCmdDeleteBar)});
    return true;
}

bool CTrackViewer::LoadAudioPointMenu() {
    CMenu* popup = Reload(m_audioPointMenu, kAudioPointMenuId);
    if (!popup)
        return false;
    SetItemTexts(*popup, kElementSection,
                 {DeleteTextFor(kCmdDeleteAudioPoints),
                  {kCmdRemoveAllAudioPoints, L"IDS_POPMENU_AUDIO_CONTROL_POINT_REMOVE_ALL",
                   L"Remove All Control Points"}});
    return true;
}

// The check mark is taken from m_menuProperty, so PopupAnimationMenu has to store the animation
// before this runs.
bool CTrackViewer::LoadAnimationMenu() {
    CMenu* popup = Reload(m_animationMenu, kAnimationMenuId);
    if (!popup)
        return false;
    // Cut, copy and delete have commands and text keys of their own here but reuse the clip menu's
    // shortcut keys, so a translated shortcut reads the same in both menus.
    SetItemTexts(*popup, kElementSection,
                 {{kCmdAnimationCut, L"IDS_POPMENU_ANIMATION_CUT", L"Cut",
                   L"IDS_POPMENU_ELEMENT_CUT_SHORTCUT", L"Ctrl+X"},
                  {kCmdAnimationCopy, L"IDS_POPMENU_ANIMATION_COPY", L"Copy",
                   L"IDS_POPMENU_ELEMENT_COPY_SHORTCUT", L"Ctrl+C"},
                  {kCmdAnimationDelete, L"IDS_POPMENU_ANIMATION_DELETE", L"Delete",
                   L"IDS_POPMENU_ELEMENT_DELETE_SHORTCUT", L"Delete"},
                  {kCmdEasingAuto, L"IDS_POPMENU_ANIMATION_EASING_AUTO", L"Auto"},
                  {kCmdEasingExponential, L"IDS_POPMENU_ANIMATION_EASING_EXPONENTIAL",
                   L"Exponential In/Out"},
                  {kCmdEasingLinear, L"IDS_POPMENU_ANIMATION_EASING_LINEAR", L"Linear"},
                  {kCmdEasingSpring, L"IDS_POPMENU_ANIMATION_EASING_SPRING", L"Spring"},
                  {kCmdEasingBounce, L"IDS_POPMENU_ANIMATION_BOUNCE", L"Bounce"}});
    // The easing sub-menu is the third item from the end: with 8 top-level items it is at position
    // 5. Adding or removing an item after it in the resource means changing the 3.
    SetPopupText(*popup, popup->GetMenuItemCount() - 3, kElementSection,
                 L"IDS_POPMENU_ANIMATION_ENABLE_EASING", L"Animation Movement");
    // After the texts, which replace the items.
    if (const UINT checked = EasingCommand(m_menuProperty))
        popup->CheckMenuItem(checked, MF_BYCOMMAND | MF_CHECKED);
    return true;
}

bool CTrackViewer::LoadSelectionMenu() {
    CMenu* popup = Reload(m_selectionMenu, kSelectionMenuId);
    if (!popup)
        return false;
    // This menu's Paste sends a different command, so the shared text is copied and just the id
    // exchanged; the constant itself serves the other menus.
    ItemText paste = kPasteText;
    paste.id = kCmdPasteAtPlayhead;
    SetItemTexts(*popup, kElementSection,
                 {kCutText,
                  kCopyText,
                  paste,
                  kDeleteText,
                  kForwardDeleteText,
                  {kCmdInsertTime, L"IDS_POPMENU_INSERT_TIME", L"Insert Time"},
                  {kCmdDeselect, L"IDS_POPMENU_DESELECT", L"Deselect"},
                  {kCmdProduceSelection, L"IDS_POPMENU_PRODUCE_SELECTION_AS",
                   L"Produce Timeline Selection as..."}});
    return true;
}

// --- building ---------------------------------------------------------------------------------

CMenu* CTrackViewer::BuildTrackMenu(int removePaste) {
    if (!LoadTrackMenu())
        return nullptr;
    CMenu* popup = PopupOf(m_trackMenu);
    if (const CTTrack* track = m_menuTrack.get()) {
        // Of each pair of opposites, the command that would change nothing goes: an enabled,
        // unlocked track keeps Disable Track and Lock Track.
        popup->RemoveMenu(track->IsEnabled() ? kCmdEnableTrack : kCmdDisableTrack, MF_BYCOMMAND);
        popup->RemoveMenu(track->IsLocked() ? kCmdLockTrack : kCmdUnlockTrack, MF_BYCOMMAND);
        // The two heights the minimise and maximise commands set.
        const int minimum = CDpiScale::ScaleXByStep(55);
        // Where scaling leaves sizes unchanged, the minimum is 55 and the maximum 5 * 30 + 55 =
        // 205. The 5 is scaled before it is multiplied, which can differ from scaling 150 at once,
        // so keep the order of the steps.
        const int maximum = CDpiScale::ScaleYByStep(5) * 30 + minimum;
        // Just an exact match removes a command: at 55 Minimize goes, at 205 Maximize, and a track
        // of height 120 keeps both.
        if (track->GetHeight() == minimum)
            popup->RemoveMenu(kCmdMinimizeTrack, MF_BYCOMMAND);
        if (track->GetHeight() == maximum)
            popup->RemoveMenu(kCmdMaximizeTrack, MF_BYCOMMAND);
    }
    if (removePaste)
        popup->RemoveMenu(kCmdPaste, MF_BYCOMMAND);
    return popup;
}

CMenu* CTrackViewer::BuildElementMenu() {
    if (!LoadElementMenu())
        return nullptr;
    CMenu* popup = PopupOf(m_elementMenu);
    const CTElement* element = m_menuElement;
    // Worked out anew on each call, because every removal of a top-level item moves the end.
    const auto lastPosition = [popup] { return static_cast<UINT>(popup->GetMenuItemCount() - 1); };
    // Greyed by position, since a sub-menu item has no command id to be found by. Nothing has been
    // removed yet, so the last item is the one that LoadElementMenu labelled Remove.
    if (!element || !element->IsEditable())
        popup->EnableMenuItem(lastPosition(), MF_BYPOSITION | MF_GRAYED);

    if (element) {
        // One command toggles the rows both ways, so only the wording follows the state; both
        // wordings use the same shortcut key.
        const ItemText rows =
            element->ArePropertyRowsExpanded()
                ? ItemText{kCmdToggleRows, L"IDS_POPMENU_ELEMENT_COLLAPSE_EFFECT",
                           L"Collapse Filter", L"IDS_POPMENU_ELEMENT_COLLAPSE_EFFECT_SHORTCUT",
                           L"Ctrl+Alt+E"}
                : ItemText{kCmdToggleRows, L"IDS_POPMENU_ELEMENT_EXPAND_EFFECT", L"Expand Filter",
                           L"IDS_POPMENU_ELEMENT_COLLAPSE_EFFECT_SHORTCUT", L"Ctrl+Alt+E"};
        SetItemTexts(*popup, kElementSection, {rows});

        const CPropertyController* controller = element->GetPropertyController();
        const bool hasClipSpeed = controller && controller->FindClipSpeedProperty();
        // This is the item to take out, not the one to keep: a clip with a speed property loses
        // Add Clip Speed and keeps Remove Clip Speed. An element without a controller counts as
        // having no speed.
        const UINT clipSpeedItem = hasClipSpeed ? kCmdAddClipSpeed : kCmdRemoveClipSpeed;
        // Only notes that the Remove sub-menu should go; the deletion waits until the plain items
        // are out. It first checks for 0xFFFFFFFF, which GetMenuItemID gives for a sub-menu, so a
        // plain last item is never deleted by mistake. DeleteMenu also destroys the sub-menu,
        // which RemoveMenu would leave detached.
        bool deleteRemoveMenu = false;
        switch (element->GetType()) {
        // Images keep Duration, as captions, overlays and annotations do; video and audio clips
        // lose it.
        case kElementImage:
            RemoveItems(*popup,
                        {kCmdEditAudio, kCmdAddAudioPoint, kCmdSeparateAudio, kCmdRemoveAudio,
                         kCmdEditCaption, kCmdClearCaption, kCmdAddClipSpeed, kCmdRemoveClipSpeed,
                         kCmdFreezeFrame, kCmdRemoveFreezeFrame, kCmdFreezeFrameDuration});
            break;
        case kElementVideo: {
            RemoveItems(*popup, {kCmdEditCaption, kCmdClearCaption, kCmdDuration});
            // The audio property is reached through CTAudioStream, so an element that is none is
            // treated like one without sound.
            const auto* stream = dynamic_cast<const CTAudioStream*>(element);
            const CAudioProperty* audio = stream ? stream->GetAudioProperty() : nullptr;
            // Three cases: without sound both items go; while the envelope is being edited only
            // Add Audio Point stays; otherwise only Edit Audio stays.
            if (!audio || !audio->IsSoundOn())
                RemoveItems(*popup, {kCmdEditAudio, kCmdAddAudioPoint});
            else if (audio->IsEnvelopeEditing())
                popup->RemoveMenu(kCmdEditAudio, MF_BYCOMMAND);
            else
                popup->RemoveMenu(kCmdAddAudioPoint, MF_BYCOMMAND);
            popup->RemoveMenu(clipSpeedItem, MF_BYCOMMAND);
            break;
        }
        // Unlike a video, an audio clip loses Edit Audio and keeps Add Audio Point whatever the
        // state of its envelope.
        case kElementAudio:
            deleteRemoveMenu = true;
            RemoveItems(*popup,
                        {kCmdEditAudio, kCmdSeparateAudio, kCmdRemoveAudio, kCmdCopyProperties,
                         kCmdPasteProperties, kCmdToggleProperties, kCmdEditCaption,
                         kCmdClearCaption, kCmdToggleRows, kCmdDuration, kCmdFreezeFrame,
                         kCmdRemoveFreezeFrame, kCmdFreezeFrameDuration, clipSpeedItem});
            break;
        // Of the types handled here, captions alone keep the two caption commands.
        case kElementCaption:
            deleteRemoveMenu = true;
            RemoveItems(*popup,
                        {kCmdCopyProperties, kCmdPasteProperties, kCmdToggleProperties,
                         kCmdEditAudio, kCmdAddAudioPoint, kCmdSeparateAudio, kCmdRemoveAudio,
                         kCmdToggleRows, kCmdAddClipSpeed, kCmdRemoveClipSpeed, kCmdFreezeFrame,
                         kCmdRemoveFreezeFrame, kCmdFreezeFrameDuration});
            break;
        case kElementOverlay:
            deleteRemoveMenu = true;
            RemoveItems(*popup, {kCmdCopyProperties, kCmdPasteProperties, kCmdToggleProperties,
                                 kCmdEditAudio, kCmdAddAudioPoint, kCmdSeparateAudio,
                                 kCmdRemoveAudio, kCmdEditCaption, kCmdClearCaption, kCmdToggleRows,
                                 kCmdAddClipSpeed, kCmdRemoveClipSpeed, kCmdFreezeFrame,
                                 kCmdRemoveFreezeFrame, kCmdFreezeFrameDuration});
            break;
        // Annotations keep the Properties item, which the audio, caption and overlay cases take
        // out.
        case kElementAnnotation:
            deleteRemoveMenu = true;
            RemoveItems(*popup,
                        {kCmdCopyProperties, kCmdPasteProperties, kCmdEditAudio, kCmdAddAudioPoint,
                         kCmdSeparateAudio, kCmdRemoveAudio, kCmdToggleRows, kCmdEditCaption,
                         kCmdClearCaption, kCmdAddClipSpeed, kCmdRemoveClipSpeed, kCmdFreezeFrame,
                         kCmdRemoveFreezeFrame, kCmdFreezeFrameDuration});
            break;
        // Any other type loses nothing in this switch and keeps its Remove sub-menu.
        default:
            break;
        }
        // By position, so after the removals: the last item is still the sub-menu.
        if (deleteRemoveMenu &&
            popup->GetMenuItemID(static_cast<int>(lastPosition())) == 0xFFFFFFFF)
            popup->DeleteMenu(lastPosition(), MF_BYPOSITION);
    }
    // Can run for every type, because SetItemTexts passes over the item where the switch has
    // already removed it.
    SetPropertiesText(*popup);
    RemoveItems(*popup, {kCmdCopyFilters, kCmdPasteFilters});
    return popup;
}

CMenu* CTrackViewer::BuildEffectMenu() {
    if (!LoadEffectMenu())
        return nullptr;
    CMenu* popup = PopupOf(m_effectMenu);
    SetPropertiesText(*popup);
    popup->RemoveMenu(kCmdCopySelectedFilter, MF_BYCOMMAND);
    return popup;
}

CMenu* CTrackViewer::BuildAnimationMenu() {
    if (!LoadAnimationMenu())
        return nullptr;
    CMenu* popup = PopupOf(m_animationMenu);
    SetPropertiesText(*popup);
    return popup;
}

// --- opening ----------------------------------------------------------------------------------

void CTrackViewer::TrackMenu(CMenu* popup, POINT screenPoint) {
    // Null means that loading failed, which Reload has logged, so nothing opens and the callers
    // need no test of their own.
    if (!popup)
        return;
    // TPM_RIGHTBUTTON lets either mouse button choose an item. As the owner window, the viewer is
    // the one that gets the chosen command.
    CThemedPopupMenu::TrackPopup(popup->GetSafeHmenu(), TPM_RIGHTBUTTON, screenPoint.x,
                                 screenPoint.y, this);
}

void CTrackViewer::PopupTrackMenu(int fromTrackArea, POINT point) {
    CTDocument* document = Doc();
    if (!document)
        return;
    POINT content = point;
    // A point from the track area is taken as content coordinates already. Any other has the
    // scroll offset added: (10, 40) with a scroll of (300, 200) becomes (310, 240).
    if (!fromTrackArea) {
        content.x += document->GetScrollX();
        content.y += document->GetScrollY();
    }
    // Stored before the menu is built, since BuildTrackMenu takes the track from this member. A
    // point on no track gives null, and no menu opens.
    m_menuTrack = document->TrackFromPoint(content);
    if (!m_menuTrack)
        return;
    // Read before the menu is loaded, so it opens where the pointer was at the click even if it
    // moves on meanwhile.
    const POINT cursor = CursorPosition();
    // Has to be a named local: it then lives until the method returns, and the flag covers both
    // building and tracking.
    MenuOpenScope open(*this);
    // The argument is the reverse of the flag, so a click outside the track area gives a menu
    // without Paste.
    TrackMenu(BuildTrackMenu(!fromTrackArea), cursor);
}

void CTrackViewer::PopupElementMenu(CTElement& element) {
    // BuildElementMenu has no parameter and reads the clip from this member, so it is set first.
    // Only the address is kept; the viewer does not own the element here.
    m_menuElement = &element;
    const POINT cursor = CursorPosition();
    MenuOpenScope open(*this);
    TrackMenu(BuildElementMenu(), cursor);
}

void CTrackViewer::PopupEffectMenu(CTElement& element, CLayerProperty*) {
    m_menuElement = &element;
    const POINT cursor = CursorPosition();
    MenuOpenScope open(*this);
    TrackMenu(BuildEffectMenu(), cursor);
}

void CTrackViewer::PopupTransitionMenu(CTElement& element, CTransitionProperty*) {
    m_menuElement = &element;
    const POINT cursor = CursorPosition();
    MenuOpenScope open(*this);
    // The items do not depend on the clip, so there is no Build step; a failed load becomes the
    // null that TrackMenu ignores.
    TrackMenu(LoadTransitionMenu() ? PopupOf(m_transitionMenu) : nullptr, cursor);
}

void CTrackViewer::PopupAnimationMenu(CTElement& element,
                                      std::shared_ptr<CAnimationProperty> animation) {
    m_menuElement = &element;
    // Set before the menu is built, because LoadAnimationMenu picks the easing to check from it.
    // Holding the shared pointer also keeps the animation alive while the menu is open.
    m_menuProperty = std::move(animation);
    const POINT cursor = CursorPosition();
    MenuOpenScope open(*this);
    TrackMenu(BuildAnimationMenu(), cursor);
}

void CTrackViewer::PopupAudioPointMenu(CTElement& element) {
    m_menuElement = &element;
    const POINT cursor = CursorPosition();
    MenuOpenScope open(*this);
    TrackMenu(LoadAudioPointMenu() ? PopupOf(m_audioPointMenu) : nullptr, cursor);
}

void CTrackViewer::PopupTimeSelectionMenu(POINT point) {
    // The point is just stored here; the menu itself opens at the cursor position, which
    // PopupSelectionMenu reads.
    m_rightClickPoint = point;
    PopupSelectionMenu();
}

// Called directly, this leaves m_rightClickPoint at its earlier value.
void CTrackViewer::PopupSelectionMenu() {
    const POINT cursor = CursorPosition();
    MenuOpenScope open(*this);
    TrackMenu(LoadSelectionMenu() ? PopupOf(m_selectionMenu) : nullptr, cursor);
}
