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
#include "settings/MultiLanguage.h"
#include "settings/Options.h"
#include "timeline_view/TrackViewer.h"

#include <initializer_list>

namespace {

constexpr UINT kTrackMenuId = 2022;
constexpr UINT kElementMenuId = 2091;
constexpr UINT kTransitionMenuId = 2131;
constexpr UINT kEffectMenuId = 2140;
constexpr UINT kAudioPointMenuId = 3008;
constexpr UINT kAnimationMenuId = 2901;
constexpr UINT kSelectionMenuId = 3022;

constexpr wchar_t kTrackSection[] = L"TrackMenu";
constexpr wchar_t kElementSection[] = L"TrackElementMenu";

enum Command : UINT {
    kPaste = 2023,
    kRemoveTrack = 2024,
    kRemoveEmptyTracks = 2025,
    kInsertAbove = 2026,
    kInsertBelow = 2027,
    kRenameTrack = 2028,
    kSelectTrackMedia = 2029,
    kDisableTrack = 2030,
    kEnableTrack = 2031,
    kLockTrack = 2032,
    kUnlockTrack = 2033,
    kMinimizeTrack = 2034,
    kMaximizeTrack = 2035,
    kCut = 2092,
    kCopy = 2093,
    kDelete = 2094,
    kTransitionDelete = 2132,
    kEffectDelete = 2141,
    kCopySelectedFilter = 2142,
    kForwardDelete = 2143,
    kSelectionPaste = 2144,
    kAnimationCut = 2902,
    kAnimationCopy = 2903,
    kAnimationDelete = 2904,
    kEasingAuto = 2906,
    kEasingExponential = 2907,
    kEasingLinear = 2908,
    kEasingSpring = 2909,
    kEasingBounce = 2910,
    kProperties = 3000,
    kEditAudio = 3002,
    kSeparateAudio = 3004,
    kRemoveAudio = 3005,
    kAddAudioPoint = 3006,
    kPointDelete = 3009,
    kRemoveAllPoints = 3010,
    kRemoveAllTransitions = 3012,
    kRemoveAllFilters = 3013,
    kCopyProperties = 3014,
    kPasteProperties = 3015,
    kCopyFilters = 3016,
    kPasteFilters = 3017,
    kFilterRows = 3018,
    kDuration = 3019,
    kEditCaptionText = 3020,
    kClearCaptionText = 3021,
    kInsertTime = 3023,
    kDeselect = 3024,
    kProduceSelection = 3025,
    kRemoveAllLayers = 3030,
    kAddClipSpeed = 3031,
    kRemoveClipSpeed = 3032,
    kFreezeFrame = 3033,
    kRemoveFreezeFrame = 3034,
    kRemoveAllFreezeFrames = 3035,
    kFreezeFrameDuration = 3036,
    kRemoveAllBehaviors = 3040,
    kRemoveAllAnimations = 3041,
};

// A menu item's localised text, with its localised shortcut after a tab when it has one. The
// shortcut's section is the text's unless given.
struct ItemText {
    UINT id;
    const wchar_t* textId;
    const wchar_t* text;
    const wchar_t* shortcutId = nullptr;
    const wchar_t* shortcut = nullptr;
    const wchar_t* shortcutSection = nullptr;
};

constexpr ItemText kPasteText{kPaste,    L"IDS_POPMENU_TRACK_PASTE",
                              L"Paste",  L"IDS_POPMENU_TRACK_PASTE_SHORTCUT",
                              L"Ctrl+V", kElementSection};
constexpr ItemText kCutText{kCut, L"IDS_POPMENU_ELEMENT_CUT", L"Cut",
                            L"IDS_POPMENU_ELEMENT_CUT_SHORTCUT", L"Ctrl+X"};
constexpr ItemText kCopyText{kCopy, L"IDS_POPMENU_ELEMENT_COPY", L"Copy",
                             L"IDS_POPMENU_ELEMENT_COPY_SHORTCUT", L"Ctrl+C"};
constexpr ItemText kDeleteText{kDelete, L"IDS_POPMENU_ELEMENT_DELETE", L"Delete",
                               L"IDS_POPMENU_ELEMENT_DELETE_SHORTCUT", L"Delete"};
constexpr ItemText kForwardDeleteText{
    kForwardDelete, L"IDS_POPMENU_ELEMENT_RIPPLE_DELETE", L"Forward Delete",
    L"IDS_POPMENU_ELEMENT_RIPPLE_DELETE_SHORTCUT", L"Ctrl+Delete"};

// The same delete text under another command.
constexpr ItemText DeleteTextFor(UINT id) {
    ItemText text = kDeleteText;
    text.id = id;
    return text;
}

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
    const std::shared_ptr<CMultiLanguage> language = GetMultiLanguage();
    for (const ItemText& item : items) {
        if (menu.GetMenuState(item.id, MF_BYCOMMAND) == 0xFFFFFFFF)
            continue;
        const CString text = ItemString(*language, section, item);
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
    menu.ModifyMenu(static_cast<UINT>(position), MF_BYPOSITION | MF_POPUP | MF_STRING,
                    reinterpret_cast<UINT_PTR>(sub), label);
}

void RemoveItems(CMenu& menu, std::initializer_list<UINT> ids) {
    for (const UINT id : ids)
        menu.RemoveMenu(id, MF_BYCOMMAND);
}

// The menu's one pop-up, freshly loaded; null (logged) when the resource is missing.
CMenu* Reload(CMenu& holder, UINT resource) {
    if (holder.GetSafeHmenu())
        holder.DestroyMenu();
    if (!holder.LoadMenu(resource)) {
        LogError("timeline", "pop-up menu %u cannot be loaded", resource);
        return nullptr;
    }
    CMenu* popup = holder.GetSubMenu(0);
    if (!popup)
        LogError("timeline", "menu %u holds no pop-up", resource);
    return popup;
}

CMenu* PopupOf(const CMenu& holder) {
    return holder.GetSafeHmenu() ? holder.GetSubMenu(0) : nullptr;
}

// The Properties item follows whether the properties pane is shown.
void SetPropertiesText(CMenu& menu) {
    int shown = 0;
    WithOptionsGroup<CGenericOptions>(&COptions::GetGenericOptions, [&](CGenericOptions& generic) {
        shown = generic.showPropertyWnd;
    });
    const ItemText item =
        shown ? ItemText{kProperties, L"IDS_POPMENU_HIDE_PROPERTY", L"Hide Properties",
                         L"IDS_POPMENU_SHOW_PROPERTY_SHORTCUT", L"Ctrl+2"}
              : ItemText{kProperties, L"IDS_POPMENU_SHOW_PROPERTY", L"Show Properties",
                         L"IDS_POPMENU_SHOW_PROPERTY_SHORTCUT", L"Ctrl+2"};
    SetItemTexts(menu, kElementSection, {item});
}

// The easing command the menu property's easing id checks; 0 for none.
UINT EasingCommand(const std::shared_ptr<CPropertyBase>& property) {
    const auto animation = std::dynamic_pointer_cast<CAnimationProperty>(property);
    if (!animation)
        return kEasingAuto;
    switch (animation->GetEasingId()) {
    case 0:
        return kEasingAuto;
    case 1:
        return kEasingLinear;
    case 19:
        return kEasingExponential;
    case 27:
        return kEasingSpring;
    case 30:
        return kEasingBounce;
    default:
        return 0;
    }
}

// The menu-open flag for the time a pop-up is tracked, cleared however tracking ends.
class MenuOpenScope {
public:
    explicit MenuOpenScope(CTrackViewer& viewer) : m_viewer(viewer) { m_viewer.SetMenuOpen(1); }
    ~MenuOpenScope() { m_viewer.SetMenuOpen(0); }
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
         {kRemoveTrack, L"IDS_POPMENU_TRACK_REMOVE", L"Remove Track"},
         {kRemoveEmptyTracks, L"IDS_POPMENU_TRACK_REMOVE_ALL_EMPTY", L"Remove All Empty Tracks"},
         {kInsertAbove, L"IDS_POPMENU_TRACK_INSERT_ABOVE", L"Above"},
         {kInsertBelow, L"IDS_POPMENU_TRACK_INSERT_BELOW", L"Below"},
         {kRenameTrack, L"IDS_POPMENU_TRACK_RENAME", L"Rename Track"},
         {kSelectTrackMedia, L"IDS_POPMENU_TRACK_SELECT_ALL_MEDIA", L"Select All Media on Track"},
         {kDisableTrack, L"IDS_POPMENU_TRACK_TURN_OFF", L"Disable Track"},
         {kEnableTrack, L"IDS_POPMENU_TRACK_TURN_ON", L"Enable Track"},
         {kLockTrack, L"IDS_POPMENU_TRACK_LOCK", L"Lock Track"},
         {kUnlockTrack, L"IDS_POPMENU_TRACK_UNLOCK", L"Unlock Track"},
         {kMinimizeTrack, L"IDS_POPMENU_TRACK_MINIMIZE", L"Minimize Track"},
         {kMaximizeTrack, L"IDS_POPMENU_TRACK_MAXIMIZE", L"Maximize Track"}});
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
         {kCopyProperties, L"IDS_POPMENU_COPY_PROPERTYS", L"Copy Properties",
          L"IDS_POPMENU_COPY_PROPERTYS_SHORTCUT", L"Ctrl+Alt+C"},
         {kPasteProperties, L"IDS_POPMENU_PASTE_PROPERTYS", L"Paste Properties",
          L"IDS_POPMENU_PASTE_PROPERTYS_SHORTCUT", L"Ctrl+Alt+P"},
         {kCopyFilters, L"IDS_POPMENU_COPY_FILTERS", L"Copy Filters"},
         {kPasteFilters, L"IDS_POPMENU_PASTE_FILTERS", L"Paste Filters"},
         {kEditAudio, L"IDS_POPMENU_ELEMENT_EDIT_AUDIO", L"Edit Audio",
          L"IDS_POPMENU_ELEMENT_EDIT_AUDIO_SHORTCUT", L"Alt+A"},
         {kAddAudioPoint, L"IDS_POPMENU_ELEMENT_ADD_AUDIO_POINT", L"Add Audio Point"},
         {kSeparateAudio, L"IDS_POPMENU_ELEMENT_SEPERATE_AV", L"Separate Audio and Video",
          L"IDS_POPMENU_ELEMENT_SEPERATE_AV_SHORTCUT", L"Alt+S"},
         {kRemoveAudio, L"IDS_POPMENU_ELEMENT_REMOVE_AUDIO", L"Remove Audio from Video"},
         {kDuration, L"IDS_POPMENU_ELEMENT_EDIT_DURATION", L"Duration..."},
         {kAddClipSpeed, L"IDS_POPMENU_ELEMENT_ADD_CLIPSPEED", L"Add Clip Speed",
          L"IDS_POPMENU_ELEMENT_ADD_CLIPSPEED_SHORTCUT", L"Alt+C"},
         {kRemoveClipSpeed, L"IDS_POPMENU_ELEMENT_REMOVE_CLIPSPEED", L"Remove Clip Speed"},
         {kFreezeFrame, L"IDS_POPMENU_ELEMENT_FREEZE_FRAME", L"Freeze Frame",
          L"IDS_POPMENU_ELEMENT_FREEZE_FRAME_SHORTCUT", L"Alt+F"},
         {kRemoveFreezeFrame, L"IDS_POPMENU_ELEMENT_REMOVE_FREEZED_FRAME", L"Remove Freezed Frame"},
         {kFreezeFrameDuration, L"IDS_POPMENU_ELEMENT_ADJUST_FREEZE_FRAME_DURATION",
          L"Duration..."},
         {kEditCaptionText, L"IDS_POPMENU_ELEMENT_EDIT_CAPTION_TEXT", L"Edit Caption Text"},
         {kClearCaptionText, L"IDS_POPMENU_ELEMENT_CLEAR_CAPTION_TEXT", L"Clear Caption Text"},
         {kRemoveAllTransitions, L"IDS_POPMENU_ELEMENT_REMOVE_ALL_TRANSITIONS", L"All Transitions"},
         {kRemoveAllFilters, L"IDS_POPMENU_ELEMENT_REMOVE_ALL_FILTERS", L"All Filters"},
         {kRemoveAllLayers, L"IDS_POPMENU_ELEMENT_REMOVE_ALL_LAYERS", L"All Layers"},
         {kRemoveAllBehaviors, L"IDS_POPMENU_ELEMENT_REMOVE_ALL_BEHAVIORS", L"All Behaviors"},
         {kRemoveAllAnimations, L"IDS_POPMENU_ELEMENT_REMOVE_ALL_ANIMATIONS", L"All Animations"},
         {kRemoveAllFreezeFrames, L"IDS_POPMENU_ELEMENT_REMOVE_ALL_FREEZED_FRAMES",
          L"All Freezed Frames"}});
    SetPopupText(*popup, popup->GetMenuItemCount() - 1, kElementSection, L"IDS_POPMENU_REMOVE",
                 L"Remove");
    return true;
}

bool CTrackViewer::LoadTransitionMenu() {
    CMenu* popup = Reload(m_transitionMenu, kTransitionMenuId);
    if (!popup)
        return false;
    SetItemTexts(*popup, kElementSection, {DeleteTextFor(kTransitionDelete)});
    return true;
}

bool CTrackViewer::LoadEffectMenu() {
    CMenu* popup = Reload(m_effectMenu, kEffectMenuId);
    if (!popup)
        return false;
    // "Copy Selected Filter" keeps the resource's text.
    SetItemTexts(*popup, kElementSection, {DeleteTextFor(kEffectDelete)});
    return true;
}

bool CTrackViewer::LoadAudioPointMenu() {
    CMenu* popup = Reload(m_audioPointMenu, kAudioPointMenuId);
    if (!popup)
        return false;
    SetItemTexts(*popup, kElementSection,
                 {DeleteTextFor(kPointDelete),
                  {kRemoveAllPoints, L"IDS_POPMENU_AUDIO_CONTROL_POINT_REMOVE_ALL",
                   L"Remove All Control Points"}});
    return true;
}

bool CTrackViewer::LoadAnimationMenu() {
    CMenu* popup = Reload(m_animationMenu, kAnimationMenuId);
    if (!popup)
        return false;
    SetItemTexts(
        *popup, kElementSection,
        {{kAnimationCut, L"IDS_POPMENU_ANIMATION_CUT", L"Cut", L"IDS_POPMENU_ELEMENT_CUT_SHORTCUT",
          L"Ctrl+X"},
         {kAnimationCopy, L"IDS_POPMENU_ANIMATION_COPY", L"Copy",
          L"IDS_POPMENU_ELEMENT_COPY_SHORTCUT", L"Ctrl+C"},
         {kAnimationDelete, L"IDS_POPMENU_ANIMATION_DELETE", L"Delete",
          L"IDS_POPMENU_ELEMENT_DELETE_SHORTCUT", L"Delete"},
         {kEasingAuto, L"IDS_POPMENU_ANIMATION_EASING_AUTO", L"Auto"},
         {kEasingExponential, L"IDS_POPMENU_ANIMATION_EASING_EXPONENTIAL", L"Exponential In/Out"},
         {kEasingLinear, L"IDS_POPMENU_ANIMATION_EASING_LINEAR", L"Linear"},
         {kEasingSpring, L"IDS_POPMENU_ANIMATION_EASING_SPRING", L"Spring"},
         {kEasingBounce, L"IDS_POPMENU_ANIMATION_BOUNCE", L"Bounce"}});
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
    ItemText paste = kPasteText;
    paste.id = kSelectionPaste;
    SetItemTexts(*popup, kElementSection,
                 {kCutText,
                  kCopyText,
                  paste,
                  kDeleteText,
                  kForwardDeleteText,
                  {kInsertTime, L"IDS_POPMENU_INSERT_TIME", L"Insert Time"},
                  {kDeselect, L"IDS_POPMENU_DESELECT", L"Deselect"},
                  {kProduceSelection, L"IDS_POPMENU_PRODUCE_SELECTION_AS",
                   L"Produce Timeline Selection as..."}});
    return true;
}

// --- building ---------------------------------------------------------------------------------

CMenu* CTrackViewer::BuildTrackMenu(int removePaste) {
    if (!LoadTrackMenu())
        return nullptr;
    CMenu* popup = PopupOf(m_trackMenu);
    if (const CTTrack* track = m_menuTrack.get()) {
        popup->RemoveMenu(track->IsEnabled() ? kEnableTrack : kDisableTrack, MF_BYCOMMAND);
        popup->RemoveMenu(track->IsLocked() ? kLockTrack : kUnlockTrack, MF_BYCOMMAND);
        // The two heights the minimise and maximise commands set.
        const int minimum = CDpiScale::ScaleXByStep(55);
        const int maximum = CDpiScale::ScaleYByStep(5) * 30 + minimum;
        if (track->GetHeight() == minimum)
            popup->RemoveMenu(kMinimizeTrack, MF_BYCOMMAND);
        if (track->GetHeight() == maximum)
            popup->RemoveMenu(kMaximizeTrack, MF_BYCOMMAND);
    }
    if (removePaste)
        popup->RemoveMenu(kPaste, MF_BYCOMMAND);
    return popup;
}

CMenu* CTrackViewer::BuildElementMenu() {
    if (!LoadElementMenu())
        return nullptr;
    CMenu* popup = PopupOf(m_elementMenu);
    const CTElement* element = m_menuElement;
    const auto lastPosition = [popup] { return static_cast<UINT>(popup->GetMenuItemCount() - 1); };
    if (!element || !element->IsEditable())
        popup->EnableMenuItem(lastPosition(), MF_BYPOSITION | MF_GRAYED);

    if (element) {
        const ItemText rows =
            element->ArePropertyRowsExpanded()
                ? ItemText{kFilterRows, L"IDS_POPMENU_ELEMENT_COLLAPSE_EFFECT", L"Collapse Filter",
                           L"IDS_POPMENU_ELEMENT_COLLAPSE_EFFECT_SHORTCUT", L"Ctrl+Alt+E"}
                : ItemText{kFilterRows, L"IDS_POPMENU_ELEMENT_EXPAND_EFFECT", L"Expand Filter",
                           L"IDS_POPMENU_ELEMENT_COLLAPSE_EFFECT_SHORTCUT", L"Ctrl+Alt+E"};
        SetItemTexts(*popup, kElementSection, {rows});

        const CPropertyController* controller = element->GetPropertyController();
        const bool hasClipSpeed = controller && controller->FindClipSpeedProperty();
        const UINT clipSpeedItem = hasClipSpeed ? kAddClipSpeed : kRemoveClipSpeed;
        bool deleteRemoveMenu = false;
        switch (element->GetType()) {
        case kElementImage:
            RemoveItems(*popup,
                        {kEditAudio, kAddAudioPoint, kSeparateAudio, kRemoveAudio, kEditCaptionText,
                         kClearCaptionText, kAddClipSpeed, kRemoveClipSpeed, kFreezeFrame,
                         kRemoveFreezeFrame, kFreezeFrameDuration});
            break;
        case kElementVideo: {
            RemoveItems(*popup, {kEditCaptionText, kClearCaptionText, kDuration});
            const auto* stream = dynamic_cast<const CTAudioStream*>(element);
            const CAudioProperty* audio = stream ? stream->GetAudioProperty() : nullptr;
            if (!audio || !audio->IsSoundOn())
                RemoveItems(*popup, {kEditAudio, kAddAudioPoint});
            else if (audio->IsEnvelopeEditing())
                popup->RemoveMenu(kEditAudio, MF_BYCOMMAND);
            else
                popup->RemoveMenu(kAddAudioPoint, MF_BYCOMMAND);
            popup->RemoveMenu(clipSpeedItem, MF_BYCOMMAND);
            break;
        }
        case kElementAudio:
            deleteRemoveMenu = true;
            RemoveItems(*popup, {kEditAudio, kSeparateAudio, kRemoveAudio, kCopyProperties,
                                 kPasteProperties, kProperties, kEditCaptionText, kClearCaptionText,
                                 kFilterRows, kDuration, kFreezeFrame, kRemoveFreezeFrame,
                                 kFreezeFrameDuration, clipSpeedItem});
            break;
        case kElementCaption:
            deleteRemoveMenu = true;
            RemoveItems(*popup,
                        {kCopyProperties, kPasteProperties, kProperties, kEditAudio, kAddAudioPoint,
                         kSeparateAudio, kRemoveAudio, kFilterRows, kAddClipSpeed, kRemoveClipSpeed,
                         kFreezeFrame, kRemoveFreezeFrame, kFreezeFrameDuration});
            break;
        case kElementOverlay:
            deleteRemoveMenu = true;
            RemoveItems(*popup, {kCopyProperties, kPasteProperties, kProperties, kEditAudio,
                                 kAddAudioPoint, kSeparateAudio, kRemoveAudio, kEditCaptionText,
                                 kClearCaptionText, kFilterRows, kAddClipSpeed, kRemoveClipSpeed,
                                 kFreezeFrame, kRemoveFreezeFrame, kFreezeFrameDuration});
            break;
        case kElementAnnotation:
            deleteRemoveMenu = true;
            RemoveItems(*popup, {kCopyProperties, kPasteProperties, kEditAudio, kAddAudioPoint,
                                 kSeparateAudio, kRemoveAudio, kFilterRows, kEditCaptionText,
                                 kClearCaptionText, kAddClipSpeed, kRemoveClipSpeed, kFreezeFrame,
                                 kRemoveFreezeFrame, kFreezeFrameDuration});
            break;
        default:
            break;
        }
        // By position, so after the removals: the last item is still the sub-menu.
        if (deleteRemoveMenu &&
            popup->GetMenuItemID(static_cast<int>(lastPosition())) == 0xFFFFFFFF)
            popup->DeleteMenu(lastPosition(), MF_BYPOSITION);
    }
    SetPropertiesText(*popup);
    RemoveItems(*popup, {kCopyFilters, kPasteFilters});
    return popup;
}

CMenu* CTrackViewer::BuildEffectMenu() {
    if (!LoadEffectMenu())
        return nullptr;
    CMenu* popup = PopupOf(m_effectMenu);
    SetPropertiesText(*popup);
    popup->RemoveMenu(kCopySelectedFilter, MF_BYCOMMAND);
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
    if (!popup)
        return;
    CThemedPopupMenu::TrackPopup(popup->GetSafeHmenu(), TPM_RIGHTBUTTON, screenPoint.x,
                                 screenPoint.y, this);
}

void CTrackViewer::PopupTrackMenu(int fromTrackArea, POINT point) {
    CTDocument* document = Doc();
    if (!document)
        return;
    POINT content = point;
    if (!fromTrackArea) {
        content.x += document->GetScrollX();
        content.y += document->GetScrollY();
    }
    m_menuTrack = document->FindTrackAtPoint(content);
    if (!m_menuTrack)
        return;
    const POINT cursor = CursorPosition();
    MenuOpenScope open(*this);
    TrackMenu(BuildTrackMenu(!fromTrackArea), cursor);
}

void CTrackViewer::PopupElementMenu(CTElement& element) {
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
    TrackMenu(LoadTransitionMenu() ? PopupOf(m_transitionMenu) : nullptr, cursor);
}

void CTrackViewer::PopupAnimationMenu(CTElement& element,
                                      std::shared_ptr<CAnimationProperty> animation) {
    m_menuElement = &element;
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
    m_rightClickPoint = point;
    PopupSelectionMenu();
}

void CTrackViewer::PopupSelectionMenu() {
    const POINT cursor = CursorPosition();
    MenuOpenScope open(*this);
    TrackMenu(LoadSelectionMenu() ? PopupOf(m_selectionMenu) : nullptr, cursor);
}
