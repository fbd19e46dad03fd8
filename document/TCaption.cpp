/*
 * Implements a caption on the timeline: its span, its formatted text, its project-file form, its
 * mouse handling and its drawing, both as a clip and as a list row. The text with its attributes
 * lives in m_textInfo and the span in m_begin and m_end. Loading runs the base reader first, then
 * ReadCaptionJson, which sets the text before applying attribute ranges. Cutting makes pieces with
 * Clone and trims those, not the caption itself. A click is shared by two handlers: OnLButtonDown
 * notes the earlier selection, and OnLButtonUp settles the final one unless a drag has moved.
 */
#include "document/TCaption.h"

#include "controls/DpiScale.h"
#include "controls/UITheme.h"
#include "document/CharacterInfo.h"
#include "document/ClipMouse.h"
#include "document/ElementFactories.h"
#include "document/JsonRead.h"
#include "document/TDocument.h"
#include "document/TTrack.h"
#include "document/TextHelpers.h"
#include "document/TextInfo.h"
#include "document/TimeCode.h"
#include "document/TrackViewerLink.h"
#include "document/TrimSnapping.h"
#include "drawing/GdiplusHelpers.h"
#include "editing/CaptionCommands.h"
#include "editing/DragMoveData.h"
#include "platform/mfc/DC.h"
#include "platform/win/Log.h"
#include "properties/PropertyController.h"
#include "settings/Options.h"
#include "settings/TimingOptions.h"
#include "shell/MultiLanguage.h"

#include <algorithm>

namespace {

using clip_mouse::ClearUnselectedPropertySelections;
using clip_mouse::DeselectDocument;
using clip_mouse::HasShiftOrCtrl;
using clip_mouse::ViewOf;

// Looks the string up in the current language; without a language object the fallback is returned,
// so callers get usable text either way.
CString UiText(const wchar_t* section, const wchar_t* id, const wchar_t* fallback) {
    const std::shared_ptr<CMultiLanguage> language = GetMultiLanguage();
    return language ? language->GetString(section, id, fallback) : CString(fallback);
}

// "CaptionDuration" of the timing options as a time at 30 per second.
CTimeStamp DefaultCaptionLength() {
    // The built-in default stands unless both the options and their timing group can be had. The
    // guard stays in scope while the value is read from the group.
    double seconds = CTimingDefaults().captionDuration;
    if (COptions* options = GetOptions()) {
        LockedHolderGuard<CTimingOptions> guard(options->GetTimingOptions());
        if (const CTimingOptions* timing = guard.LockOptionsGroup())
            seconds = timing->captionDuration;
    }
    // The fraction becomes whole frames by truncation: 3.5 s gives 3 s and 15 frames, 2.99 s gives
    // 2 s and 29 frames (0.99 * 30 = 29.7). For a positive duration the frame part therefore stays
    // below 30.
    const int whole = static_cast<int>(seconds);
    return CTimeStamp(whole, static_cast<int>((seconds - whole) * 30), 0, 30);
}

// The rate is part of the test: a zero time counts here when it is expressed at 30 per second.
bool IsZeroLength(const CTimeStamp& t) {
    return t.seconds == 0 && t.frames == 0 && t.thousandths == 0 && t.rate == 30;
}

// Takes the rectangle by value, so the caller's copy stays as it was. The origin is subtracted: a
// left edge of 120 with an origin of 100 becomes 20.
CRect Shifted(CRect rect, POINT origin) {
    rect.OffsetRect(-origin.x, -origin.y);
    return rect;
}

} // namespace

// A caption starts out selected and named with the blank text. Code that needs another selection
// state has to set it afterwards, as ReadCaptionJson and several of the piece functions do.
CTCaption::CTCaption(CTContainer* parent, CTDocument* document)
    : CTElement(parent, document), m_textInfo(std::make_unique<CTextInfo>(this)),
      m_blankFont(CUITheme::FontTahoma14Italic) {
    m_type = kElementCaption;
    m_name = BlankCaptionText();
    SetPropertyController(std::make_unique<CPropertyController>(this));
    m_selected = 1;
}

CTCaption::~CTCaption() = default;

CString CTCaption::BlankCaptionText() {
    return UiText(L"LibraryCaption", L"IDS_LIBRARY_CAPTION_BLANK", L"Blank Caption");
}

CString CTCaption::GetTypeDisplayName() const {
    return UiText(L"Common", L"IDS_ELEMENT_TYPE_CAPTION", TypeNameOf(kElementCaption));
}

// Disabling also drops the new mark, and enabling the caption again does not bring it back.
void CTCaption::SetEnabled(int enabled) {
    CTElement::SetEnabled(enabled);
    if (!enabled)
        m_newMark = 0;
}

// Moves the whole caption and keeps its length, which has to be taken before m_begin is
// overwritten: 2 s to 5 s moved to 10 s becomes 10 s to 13 s. A caption that has no length yet
// gets the default one here.
void CTCaption::MoveTo(const CTimeStamp& time) {
    CTimeStamp length = m_end.Minus(m_begin);
    if (IsZeroLength(length))
        length = DefaultCaptionLength();
    m_begin = time;
    m_end = m_begin.Plus(length);
}

// --- project file -----------------------------------------------------------------------------

void CTCaption::BuildAttributeRanges(int kind, const std::vector<int>& positions,
                                     std::vector<CCaptionAttributeRange>& out) {
    // Joins runs of consecutive positions into ranges whose two ends are both inclusive: 3, 4, 5,
    // 9 gives 3 to 5 and 9 to 9. The positions must be in ascending order, since a run grows only
    // while the next value is exactly one higher. No positions add no ranges.
    for (size_t i = 0; i < positions.size();) {
        size_t j = i;
        while (j + 1 < positions.size() && positions[j + 1] == positions[j] + 1)
            ++j;
        out.push_back({kind, positions[i], positions[j]});
        i = j + 1;
    }
}

// One position list serves all three attributes and is emptied between them, so that bold
// positions do not end up in the italic or underline ranges. A character with two attributes is
// covered by two ranges of different kinds.
std::vector<CCaptionAttributeRange> CTCaption::GetAttributeRanges() const {
    std::vector<CCaptionAttributeRange> ranges;
    std::vector<int> positions;
    m_textInfo->CollectBoldPositions(positions);
    BuildAttributeRanges(kCaptionAttributeBold, positions, ranges);
    positions.clear();
    m_textInfo->CollectItalicPositions(positions);
    BuildAttributeRanges(kCaptionAttributeItalic, positions, ranges);
    positions.clear();
    m_textInfo->CollectUnderlinePositions(positions);
    BuildAttributeRanges(kCaptionAttributeUnderline, positions, ranges);
    return ranges;
}

void CTCaption::WriteJson(Json::Value& object, int isZip) const {
    CTElement::WriteJson(object, isZip);
    Json::Value attributes(Json::objectValue);
    attributes["text"] = m_textInfo->GetTextWithBreaks().ToUtf8();
    const std::vector<CCaptionAttributeRange> ranges = GetAttributeRanges();
    if (ranges.empty()) {
        // A caption without attributes gets an explicit null here, not an empty array.
        attributes["textAttribute"] = Json::Value(Json::nullValue);
    } else {
        Json::Value list(Json::arrayValue);
        for (const CCaptionAttributeRange& range : ranges) {
            Json::Value entry(Json::objectValue);
            entry["name"] = static_cast<Json::UInt>(range.kind);
            entry["rangeStart"] = range.first;
            entry["rangeEnd"] = range.last;
            list.append(entry);
        }
        attributes["textAttribute"] = list;
    }
    // This assignment replaces the whole "attributes" member, so nothing the base class might have
    // put under that key would survive.
    object["attributes"] = attributes;
}

void CTCaption::ReadJson(const Json::Value& object, ProgressReporterFn reporter, void* context,
                         const CString& projectPath) {
    CTElement::ReadJson(object, reporter, context, projectPath);
    ReadCaptionJson(object, 4);
}

void CTCaption::ReadJsonV3(const Json::Value& object, ProgressReporterFn reporter, void* context,
                           const CString& projectPath) {
    CTElement::ReadJsonV3(object, reporter, context, projectPath);
    ReadCaptionJson(object, 3);
}

void CTCaption::ReadCaptionJson(const Json::Value& object, int version) {
    const Json::Value& attributes = JsonMember(object, "attributes");
    CString text = JsonString(attributes, "text");
    // The text's last paragraph ends with a break; one a file left without it would be dropped
    // whole (a text of one line then loaded empty), so it gets its break.
    const bool lastLineOpen = !text.IsEmpty() && text[text.GetLength() - 1] != L'\n';
    // Version 3 text gets a break even if it already ends with one, so "a\r\n" becomes "a\r\n\r\n"
    // and an empty text becomes a lone break. In version 4 the break is added only to an open last
    // line, and an empty text stays empty. It goes at the end, so the positions in the attribute
    // ranges stay valid.
    if (version == 3 || lastLineOpen)
        text += L"\r\n";
    std::vector<CCaptionAttributeRange> ranges;
    const Json::Value& list = JsonMember(attributes, "textAttribute");
    for (Json::ArrayIndex i = 0; i < JsonSize(list); ++i) {
        const Json::Value& entry = JsonAt(list, i);
        ranges.push_back(
            {JsonInt(entry, "name"), JsonInt(entry, "rangeStart"), JsonInt(entry, "rangeEnd")});
    }
    // The constructor selects a new caption; one read from a project must not arrive selected or
    // marked as new.
    m_selected = 0;
    m_newMark = 0;
    // The ranges are positions within the text, so the text has to be in place before they are
    // applied.
    m_textInfo->SetText(text);
    for (CCaptionAttributeRange& range : ranges)
        m_textInfo->ApplyAttributeRange(range.kind, range.first, range.last);
}

// --- clones and pieces ------------------------------------------------------------------------

std::shared_ptr<CTElement> CTCaption::Clone() {
    // Builds a new caption and copies span, properties and text into it. The selection and the new
    // mark are not copied, so a caller that wants the original's selection sets it itself. The
    // cast gives a null track when the parent is not one.
    auto clone = CreateCaptionElement(m_document, dynamic_cast<CTTrack*>(m_parent));
    clone->SetBegin(m_begin);
    clone->SetEnd(m_end);
    if (CPropertyController* controller = GetPropertyController())
        clone->GetPropertyController()->CopyFrom(*controller);
    clone->m_textInfo->Assign(*m_textInfo);
    return clone;
}

std::shared_ptr<CTElement> CTCaption::ClonePart(int whole, const CTimeStamp& from,
                                                const CTimeStamp& to) {
    // Trims a full clone to the part inside the span: a caption from 2 s to 8 s asked for 4 s to 6
    // s gives 4 s to 6 s, and asked for 0 s to 5 s gives 2 s to 5 s. The span is expected to
    // overlap the caption, as that is not checked here. A nonzero whole ignores the span.
    std::shared_ptr<CTElement> clone = Clone();
    if (whole)
        return clone;
    if (from.IsAfter(m_begin))
        clone->SetBegin(from);
    if (to.IsBefore(m_end))
        clone->SetEnd(to);
    return clone;
}

void CTCaption::PiecesOutside(std::vector<std::shared_ptr<CTElement>>& pieces,
                              const CTimeStamp& from, const CTimeStamp& to) {
    // Gives what remains when from..to is cut out and the gap is closed. A caption from 2 s to 10
    // s cut at 4 s to 6 s leaves a head from 2 s to 4 s and a tail from 6 s to 10 s, moved to 4 s
    // to 8 s. A cut that covers the caption adds no pieces.
    const bool headLeft = from.IsAfter(m_begin);
    const bool tailLeft = to.IsBefore(m_end);
    if (headLeft && tailLeft) {
        std::shared_ptr<CTElement> head = Clone();
        head->SetEnd(from);
        std::shared_ptr<CTElement> tail = Clone();
        // The begin must be trimmed before the move, because MoveTo keeps the length it finds; the
        // other way round the tail would keep the full length of the caption.
        tail->SetBegin(to);
        tail->MoveTo(from);
        pieces.push_back(std::move(head));
        pieces.push_back(std::move(tail));
    } else if (tailLeft) {
        std::shared_ptr<CTElement> tail = Clone();
        tail->SetBegin(to);
        tail->MoveTo(from);
        // A single remaining piece stands in for the caption and takes over its selection.
        tail->SetSelected(IsSelected());
        pieces.push_back(std::move(tail));
    } else if (headLeft) {
        std::shared_ptr<CTElement> head = Clone();
        head->SetEnd(from);
        head->SetSelected(IsSelected());
        pieces.push_back(std::move(head));
    }
}

void CTCaption::PiecesOutsideRipple(std::vector<std::shared_ptr<CTElement>>& pieces,
                                    const CTimeStamp& from, const CTimeStamp& to, int ripple) {
    // Like PiecesOutside, but the caller decides whether the gap closes. A caption from 2 s to 10
    // s cut at 4 s to 6 s has its tail at 4 s to 8 s with ripple and left at 6 s to 10 s without.
    const bool headLeft = from.IsAfter(m_begin);
    const bool tailLeft = to.IsBefore(m_end);
    const auto makeTail = [&] {
        std::shared_ptr<CTElement> tail = Clone();
        tail->SetSelected(IsSelected());
        tail->SetBegin(to);
        tail->MoveTo(ripple ? from : to);
        return tail;
    };
    const auto makeHead = [&] {
        std::shared_ptr<CTElement> head = Clone();
        head->SetSelected(IsSelected());
        head->SetEnd(from);
        return head;
    };
    if (headLeft && tailLeft) {
        pieces.push_back(makeHead());
        std::shared_ptr<CTElement> tail = makeTail();
        // When the caption splits in two, the head alone inherits the selection, so one selected
        // caption does not turn into two.
        tail->SetSelected(0);
        pieces.push_back(std::move(tail));
    } else if (tailLeft) {
        pieces.push_back(makeTail());
    } else if (headLeft) {
        pieces.push_back(makeHead());
    }
}

// --- text -------------------------------------------------------------------------------------

CString CTCaption::GetCaptionText() const {
    return m_textInfo->GetTextWithBreaks();
}

// Empties the text and returns copies of it from before and after, issuing an undoable edit along
// the way. When there is nothing to select, it returns early with neither copy set and issues no
// command.
CCaptionTextChange CTCaption::ClearText() {
    CCaptionTextChange change;
    // The copy must be taken before the deletion, which changes m_textInfo in place.
    auto before = std::make_shared<CTextInfo>();
    before->Assign(*m_textInfo);
    m_textInfo->SetSelected(1);
    if (!m_textInfo->HasSelection())
        return change;
    m_textInfo->DeleteSelection();
    change.after = std::make_shared<CTextInfo>();
    change.after->Assign(*m_textInfo);
    change.before = std::move(before);
    // The history holds the caption through the document's own pointer to it.
    const auto self = std::dynamic_pointer_cast<CTCaption>(
        m_document ? m_document->FindChildById(m_id) : nullptr);
    // The lookup fails without a document, or when the id leads to no caption. The text is cleared
    // and the change returned all the same, but no command is issued.
    if (self)
        IssueEditCaptionInfoCommand(self, *change.before, *change.after, kCaptionEditBackspace);
    else
        LogWarning("document", "caption %d is not in its document: clearing it is no undo step",
                   m_id);
    return change;
}

CString CTCaption::GetTooltipText() const {
    const CString labels[3] = {
        UiText(L"LibraryCaption", L"IDS_LIBRARY_CAPTION_START_TIME", L"Start time:"),
        UiText(L"LibraryCaption", L"IDS_LIBRARY_CAPTION_DURATION", L"Duration:"),
        UiText(L"LibraryCaption", L"IDS_LIBRARY_CAPTION_MEDIA_TYPE", L"Media type:"),
    };
    // Labels are padded to the longest one, counted in characters, so that the values start in the
    // same column. With the fallback texts "Start time:" has 11 characters and "Duration:" has 9,
    // so the latter gets two extra spaces.
    int width = 0;
    for (const CString& label : labels)
        width = std::max(width, label.GetLength());
    // The labels are joined with their values, never used as formats.
    const CString values[3] = {FormatTimeCode(m_begin), FormatTimeCode(m_end.Minus(m_begin)),
                               GetTypeDisplayName()};
    CString text;
    for (int i = 0; i < 3; ++i) {
        if (i)
            text += L"\n";
        text += PadRightWithSpaces(width, labels[i]) + L"  " + values[i];
    }
    return text;
}

// --- mouse ------------------------------------------------------------------------------------

int CTCaption::OnLButtonDown(POINT point, unsigned keyFlags) {
    if (!IsEditable())
        return 0;
    if (CPropertyController* controller = GetPropertyController())
        controller->SetAllSelected(0);
    const int wasSelected = IsSelected();
    if (HasShiftOrCtrl(keyFlags)) {
        // Remembered for OnLButtonUp: a modifier click on a selected caption deselects it on
        // release, not on press, so that the selection can still be dragged.
        m_selectedAtMouseDown = wasSelected;
        if (!wasSelected) {
            ClearUnselectedPropertySelections(*this);
            SetSelected(1);
        }
        // With Shift or Ctrl held, a press on a trim handle ends here and starts neither a trim
        // nor a move.
        if (!IsSelected() || HitTestTrimHandles(point))
            return 1;
    } else {
        // A plain press on a caption that is already selected leaves the other selected clips
        // alone, so they can be dragged together. OnLButtonUp reduces the selection to this
        // caption if no drag took place.
        if (!wasSelected) {
            DeselectDocument(*this);
            SetSelected(1);
        }
        if (HitTestTrimHandles(point)) {
            CTrackViewerLink* view = ViewOf(*this);
            if (view)
                view->SetDragMode(CTrackViewerLink::kDragResize);
            if (!IsLeftHandleGrabbed() && !IsRightHandleGrabbed())
                return 1;
            SetDragging(1);
            BeginTrimSnapping(*this);
            if (view) {
                const CRect client = GetClientRect();
                // The tooltip sits below the clip, inset from the edge being trimmed. With an
                // inset of 8 and a clip from x 100 to 300 whose bottom is 40, it is placed at 108,
                // 48 for the left handle and at 292, 48 for the right.
                const int inset = CDpiScale::ScaleXByStep(8);
                const POINT at{IsLeftHandleGrabbed() ? client.left + inset : client.right - inset,
                               client.bottom + inset};
                view->ShowToolTip(GetTooltipTimes(), at, client, 0);
            }
            return 1;
        }
    }
    // Reached by presses away from the trim handles, with or without a modifier.
    BeginDocumentDragMove(*this, point);
    return 1;
}

int CTCaption::OnLButtonUp(POINT, unsigned keyFlags) {
    if (!IsEditable())
        return 0;
    // After a real drag the release must not alter the selection, otherwise moving several clips
    // would end with one selected.
    if (const CTrackViewerLink* view = ViewOf(*this))
        if (view->HasDragMoved())
            return 0;
    if (HasShiftOrCtrl(keyFlags)) {
        // A caption that was not selected before the press was selected by it and stays so; one
        // that was selected already is now toggled off.
        if (m_selectedAtMouseDown)
            SetSelected(0);
    } else if (IsSelected()) {
        DeselectDocument(*this);
        SetSelected(1);
    }
    return 1;
}

// As every other clip: Shift or Ctrl keeps the selection and clears the property selection
// of the rest, a plain press selects the caption alone.
int CTCaption::OnRButtonDown(POINT, unsigned keyFlags) {
    if (!IsEditable())
        return 0;
    if (HasShiftOrCtrl(keyFlags))
        ClearUnselectedPropertySelections(*this);
    else
        DeselectDocument(*this);
    SetSelected(1);
    return 1;
}

int CTCaption::OnRButtonUp(POINT point, unsigned keyFlags) {
    // The time-selection menu first, else the element menu.
    if (!CTElement::OnRButtonUp(point, keyFlags))
        if (CTrackViewerLink* view = ViewOf(*this))
            view->PopupElementMenu(*this);
    return 1;
}

// --- drawing ----------------------------------------------------------------------------------

void CTCaption::Draw(CDC& dc, POINT origin) {
    // The order of the layers matters: the name goes over the body, and the highlight and the
    // border come last. A clip with no visible part is skipped.
    if (GetVisibleClientRect().IsRectEmpty())
        return;
    DrawBody(dc, origin);
    DrawName(dc, origin);
    DrawHighlight(dc, origin);
    DrawSelectionBorder(dc, origin);
}

bool CTCaption::CanDrawFromBar() const {
    return true;
}

// Adds the caption's own state that DrawBody and DrawName read. The paragraph count is needed
// beside the text, since for an empty text DrawName chooses the blank wording only below two
// paragraphs.
void CTCaption::AddLook(CClipLook& look) const {
    look.Add(m_newMark);
    look.Add(m_textInfo->GetParagraphCount());
    const CString text = m_textInfo->GetText();
    // An empty caption shows the blank text of the current language.
    look.AddText(text.IsEmpty() ? BlankCaptionText() : text);
}

void CTCaption::DrawBody(CDC& dc, POINT origin) {
    const CRect body = Shifted(GetClientRect(), origin);
    const COLORREF color = m_newMark ? CUITheme::GetColor103() : CUITheme::GetColor077();
    // Very narrow clips, up to six scaled pixels, get cut corners in place of rounded ones.
    if (body.Width() <= CDpiScale::ScaleXByStep(6)) {
        FillSolidRectCutCorners(dc, color, body);
        return;
    }
    const int radius = CDpiScale::ScaleXByStep(4);
    GdiplusFillRoundRectSolid(dc, body, radius, radius, color, 255);
}

void CTCaption::DrawName(CDC& dc, POINT origin) {
    CRect rect = GetClientRect();
    rect.DeflateRect(CDpiScale::ScaleXByStep(6), 0);
    rect = Shifted(rect, origin);
    CString text = m_textInfo->GetText();
    CFont* font = CUITheme::FontArial13;
    // An empty text with two or more paragraphs consists of line breaks and is not treated as
    // blank. DrawListItem applies the same test, and the two should stay in step.
    if (text.IsEmpty() && m_textInfo->GetParagraphCount() < 2) {
        text = BlankCaptionText();
        font = m_blankFont;
    }
    // The device context is shared with the caller, so font, text colour and background mode are
    // all put back at the end. Without a font the one already selected is used and there is none
    // to restore.
    CFont* previousFont = font ? dc.SelectObject(font) : nullptr;
    const COLORREF previousColor = dc.SetTextColor(RGB(200, 200, 200));
    const int previousMode = dc.SetBkMode(TRANSPARENT);
    dc.DrawText(text, &rect, DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    dc.SetBkMode(previousMode);
    dc.SetTextColor(previousColor);
    if (previousFont)
        dc.SelectObject(previousFont);
}

void CTCaption::DrawListItem(CDC& dc) {
    // The list rectangles do not include the scroll position, which is subtracted here, vertically
    // only.
    const POINT scroll{0, m_listScrollY};
    const int locked = IsLocked();
    // The marked colour needs both the selection and the new mark; in the choices below a locked
    // caption takes precedence over it.
    const int marked = IsSelected() && m_newMark;
    CString label;
    // Seconds are split into hours, minutes and seconds, with the frames after a semicolon: 3725 s
    // and 12 frames shows as 01:02:05;12.
    label.Format(L"%02i:%02i:%02i;%02i", m_listTime.seconds / 3600, m_listTime.seconds % 3600 / 60,
                 m_listTime.seconds % 60, m_listTime.frames);
    CRect timeRect = Shifted(m_listTimeRect, scroll);
    dc.FillSolidRect(&timeRect, locked   ? CUITheme::GetColor099()
                                : marked ? CUITheme::GetColor121()
                                         : CUITheme::GetColor096());
    CFont* previousFont = CUITheme::FontArial13 ? dc.SelectObject(CUITheme::FontArial13) : nullptr;
    const COLORREF previousColor =
        dc.SetTextColor(locked ? CUITheme::GetColor101() : CUITheme::GetColor095());
    const int previousMode = dc.SetBkMode(TRANSPARENT);
    dc.DrawText(label, &timeRect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);

    const CRect textRect = Shifted(m_listTextRect, scroll);
    dc.FillSolidRect(&textRect, locked ? CUITheme::GetColor100() : CUITheme::GetColor097());
    if (m_textInfo->GetText().IsEmpty() && m_textInfo->GetParagraphCount() <= 1) {
        CRect blank = textRect;
        blank.top += CDpiScale::ScaleYByStep(6);
        blank.DeflateRect(CDpiScale::ScaleXByStep(13), 0);
        if (m_blankFont) {
            CFont* replaced = dc.SelectObject(m_blankFont);
            // The font to restore at the end is the one the caller had. If the first selection
            // above was skipped for want of a font, that is the one replaced here; otherwise the
            // replaced font is merely the list font and the earlier value is kept.
            if (!previousFont)
                previousFont = replaced;
        }
        dc.SetTextColor(locked ? CUITheme::GetColor102() : CUITheme::GetColor098());
        dc.DrawText(BlankCaptionText(), &blank, DT_SINGLELINE);
    } else {
        m_textInfo->DrawGdiPlus(dc, m_listScrollY);
    }

    // The same choice as for the time cell's background, so that the frame and the time cell match
    // in colour.
    const COLORREF frame = locked   ? CUITheme::GetColor099()
                           : marked ? CUITheme::GetColor121()
                                    : CUITheme::GetColor096();
    // The frame is made of four strips lying inside the text rectangle. They are drawn after the
    // text, so text reaching the edge does not cover them.
    const int h = CDpiScale::ScaleYByStep(1);
    const int w = CDpiScale::ScaleXByStep(1);
    dc.FillSolidRect(textRect.left, textRect.top, textRect.Width(), h, frame);
    dc.FillSolidRect(textRect.left, textRect.bottom - h, textRect.Width(), h, frame);
    dc.FillSolidRect(textRect.left, textRect.top, w, textRect.Height(), frame);
    dc.FillSolidRect(textRect.right - w, textRect.top, w, textRect.Height(), frame);

    dc.SetBkMode(previousMode);
    dc.SetTextColor(previousColor);
    if (previousFont)
        dc.SelectObject(previousFont);
}
