/*
 * Shared behaviour for library clips on the timeline: layout and drawing of thumbnail and name,
 * tooltip text, mouse handling, and cutting a clip into pieces. The layout functions work in
 * content coordinates; the drawing functions convert the rectangles to client coordinates and
 * subtract the origin of the target DC. A press and its release belong together through
 * wasSelected, which the caller keeps between the two calls. The cutting functions change only
 * clones and leave the source clip as it was.
 */
#include "document/LibraryClipParts.h"

#include "controls/DpiScale.h"
#include "controls/UITheme.h"
#include "document/ClipMouse.h"
#include "document/ElementHitRecord.h"
#include "document/TContainer.h"
#include "document/TDocument.h"
#include "document/TElement.h"
#include "document/TextHelpers.h"
#include "document/TimeCode.h"
#include "document/TrackViewerLink.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/GdiObject.h"
#include "platform/win/Log.h"
#include "properties/PropertyController.h"
#include "shell/MultiLanguage.h"

#include <algorithm>

namespace library_clip {

using clip_mouse::ClearUnselectedPropertySelections;
using clip_mouse::DeselectDocument;
using clip_mouse::HasShiftOrCtrl;
using clip_mouse::PressBody;
using clip_mouse::ShowTrimToolTip;
using clip_mouse::ViewOf;

namespace {

// Answers 0x0 for a null or unreadable bitmap, which LayoutThumbnail turns into an empty
// rectangle.
CSize BitmapSize(HBITMAP bitmap) {
    BITMAP info{};
    if (!bitmap || !CBitmap::FromHandle(bitmap)->GetBitmap(&info))
        return CSize(0, 0);
    return CSize(info.bmWidth, info.bmHeight);
}

CString MediaElementText(const wchar_t* id, const wchar_t* fallback) {
    const std::shared_ptr<CMultiLanguage> language = GetMultiLanguage();
    return language ? language->GetString(L"MediaElement", id, fallback) : CString(fallback);
}

} // namespace

// Fits the picture into a 16:9 box, keeping its proportions, and centres it vertically in the
// clip. If scaling leaves the steps at 55 and 15, the box is 71x40, and a 400x400 picture gets the
// factor min(0.1775, 0.1) = 0.1 and becomes 40x40.
CRect LayoutThumbnail(const CTElement& clip, HBITMAP bitmap) {
    const CSize size = BitmapSize(bitmap);
    if (size.cx <= 0 || size.cy <= 0)
        return CRect();
    const int boxHeight = CDpiScale::ScaleXByStep(55) - CDpiScale::ScaleYByStep(15);
    const double boxWidth = static_cast<int>(boxHeight / 9.0 * 16.0);
    const double scale = std::min(boxWidth / size.cx, static_cast<double>(boxHeight) / size.cy);
    const int width = static_cast<int>(size.cx * scale);
    const int height = static_cast<int>(size.cy * scale);
    const int left = clip.GetX() + CDpiScale::ScaleXByStep(6);
    const int top = clip.GetY() + (clip.GetHeight() - height) / 2;
    return CRect(left, top, left + width, top + height);
}

CRect LayoutName(const CTElement& clip, const CRect& thumbnail) {
    const CRect body = clip.GetBodyRect();
    // Without a thumbnail the name moves to the clip's left edge, plus the same gap.
    const int left =
        (thumbnail.IsRectEmpty() ? clip.GetX() : thumbnail.right) + CDpiScale::ScaleXByStep(10);
    return CRect(left, body.top + CDpiScale::ScaleYByStep(3), clip.GetX() + clip.GetWidth(),
                 body.bottom - CDpiScale::ScaleYByStep(3));
}

void DrawThumbnail(const CTElement& clip, CDC& dc, POINT origin, HBITMAP bitmap,
                   const CRect& thumbnail, int stretchMode) {
    if (!bitmap || thumbnail.IsRectEmpty())
        return;
    const CRect place = clip.ContentToClient(thumbnail);
    // Room between the thumbnail's left edge and the clip's right one, less a small margin; zero
    // or less means that a narrow clip shows none of the picture.
    const int visible = clip.GetClientRect().right - place.left - CDpiScale::ScaleXByStep(1);
    if (visible <= 0)
        return;
    const CSize size = BitmapSize(bitmap);
    const int drawn = std::min({visible, static_cast<int>(size.cx), place.Width()});
    if (drawn <= 0)
        return;

    CDC picture;
    CDC stretched;
    CBitmap target;
    if (!picture.CreateCompatibleDC(&dc) || !stretched.CreateCompatibleDC(&dc) ||
        !target.CreateCompatibleBitmap(&dc, drawn, place.Height())) {
        LogError("document", "library clip %d: no off-screen bitmap of %dx%d", clip.GetID(), drawn,
                 place.Height());
        return;
    }
    CBitmap* previousPicture = picture.SelectObject(CBitmap::FromHandle(bitmap));
    CBitmap* previousTarget = stretched.SelectObject(&target);
    const int previousMode = stretched.SetStretchBltMode(stretchMode);
    // Stretches to the full layout width although the target may be narrower; GDI cuts off the
    // rest. A narrow clip therefore shows the left part of the picture at unchanged scale: with 30
    // of 71 pixels visible, the first 30 columns.
    stretched.StretchBlt(0, 0, place.Width(), place.Height(), &picture, 0, 0, size.cx, size.cy,
                         SRCCOPY);
    dc.BitBlt(place.left - origin.x, place.top - origin.y, drawn, place.Height(), &stretched, 0, 0,
              SRCCOPY);
    // The old objects go back before the destructors run, because GDI does not delete a bitmap
    // that is still selected into a DC. It also frees the caller's bitmap for selection elsewhere.
    stretched.SetStretchBltMode(previousMode);
    stretched.SelectObject(previousTarget);
    picture.SelectObject(previousPicture);
}

void DrawName(const CTElement& clip, CDC& dc, POINT origin, const CRect& nameRect,
              const CString& name) {
    CRect rect = clip.ContentToClient(nameRect);
    rect.OffsetRect(-origin.x, -origin.y);
    // Without the theme font the DC's current font is used, and the null previousFont later skips
    // the restore.
    CFont* previousFont = CUITheme::FontArial13 ? dc.SelectObject(CUITheme::FontArial13) : nullptr;
    const COLORREF previousColor = dc.SetTextColor(RGB(200, 200, 200));
    const int previousMode = dc.SetBkMode(TRANSPARENT);
    // DT_VCENTER works only together with DT_SINGLELINE. A name too long for the rectangle is
    // clipped.
    dc.DrawText(name, &rect, DT_SINGLELINE | DT_VCENTER);
    dc.SetBkMode(previousMode);
    dc.SetTextColor(previousColor);
    if (previousFont)
        dc.SelectObject(previousFont);
}

CString TooltipText(const CTElement& clip, const CString& displayName) {
    const CString labels[4] = {
        MediaElementText(L"IDS_MEDIA_ELEMENT_NAME", L"Name:"),
        MediaElementText(L"IDS_MEDIA_ELEMENT_START_TIME", L"Start time:"),
        MediaElementText(L"IDS_MEDIA_ELEMENT_DURATION", L"Duration:"),
        MediaElementText(L"IDS_MEDIA_ELEMENT_MEDIA_TYPE", L"Media type:"),
    };
    // Labels are padded to the longest one, counted in characters after translation. With the
    // English fallbacks that is 11, so "Name:" gets six spaces and then the two that separate it
    // from its value.
    int width = 0;
    for (const CString& label : labels)
        width = std::max(width, label.GetLength());
    const CString values[4] = {displayName, FormatTimeCode(clip.GetBegin()),
                               FormatTimeCode(clip.GetEnd().Minus(clip.GetBegin())),
                               clip.GetTypeDisplayName()};
    CString text;
    for (int i = 0; i < 4; ++i) {
        if (i)
            text += L"\n";
        text += PadRightWithSpaces(width, labels[i]) + L"  " + values[i];
    }
    return text;
}

// --- mouse ------------------------------------------------------------------------------------

int OnLButtonDown(CTElement& clip, int& wasSelected, POINT point, unsigned keyFlags) {
    // A clip that cannot be edited ignores the press and leaves wasSelected untouched.
    if (!clip.IsEditable())
        return 0;
    return PressBody(clip, wasSelected, point, keyFlags);
}

// With Shift or Ctrl, releasing deselects the clip only if it was selected before the press;
// otherwise the click that has just selected it would undo itself. Without them, the selection
// shrinks to this clip, which is left until the release so that a press on one of several selected
// clips keeps them together.
int OnLButtonUp(CTElement& clip, int wasSelected, unsigned keyFlags) {
    if (!clip.IsEditable())
        return 0;
    if (HasShiftOrCtrl(keyFlags)) {
        if (!wasSelected)
            return 0;
        clip.SetSelected(0);
        return 1;
    }
    if (!clip.IsSelected())
        return 0;
    DeselectDocument(clip);
    clip.SetSelected(1);
    return 1;
}

int OnRButtonDown(CTElement& clip, unsigned keyFlags) {
    // A clip already selected keeps the whole selection, so the menu opened on release finds it
    // unchanged.
    if (!clip.IsEditable() || clip.IsSelected())
        return 0;
    if (HasShiftOrCtrl(keyFlags))
        ClearUnselectedPropertySelections(clip);
    else
        DeselectDocument(clip);
    clip.SetSelected(1);
    return 1;
}

int OnRButtonUp(CTElement& clip, POINT point, unsigned keyFlags) {
    // The qualified name calls the base version directly; a virtual call could lead back into an
    // override that uses this function.
    if (clip.CTElement::OnRButtonUp(point, keyFlags))
        return 1;
    if (CTrackViewerLink* view = ViewOf(clip))
        view->PopupElementMenu(clip);
    return 1;
}

void HitTest(CTElement& clip, POINT point, CElementHitRecord& record) {
    // The element is recorded for any point; mode changes only over a trim handle of an editable
    // clip and otherwise keeps the caller's value.
    record.element = &clip;
    if (clip.IsEditable() && clip.HitTestTrimHandles(point))
        record.mode = CElementHitRecord::kTrim;
}

// --- clones and pieces ------------------------------------------------------------------------

std::shared_ptr<CTElement> ClonePart(CTElement& clip, int whole, const CTimeStamp& from,
                                     const CTimeStamp& to) {
    // Gives the part of the clip inside the range, or the full clone when whole is set or the
    // range covers the clip. For a clip from 10 to 20, the range 12 to 15 cuts both ends and
    // places the copy at 12; the range 5 to 15 cuts only the tail and leaves it at 10.
    std::shared_ptr<CTElement> copy = clip.Clone();
    if (!copy || whole)
        return copy;
    const CTimeStamp begin = clip.GetBegin();
    const bool cutsHead = from.IsAfter(begin);
    const bool cutsTail = to.IsBefore(clip.GetEnd());
    if (!cutsHead && !cutsTail)
        return copy;
    if (cutsHead)
        copy->SetBegin(from);
    if (cutsTail)
        copy->SetEnd(to);
    copy->MoveTo(cutsHead ? from : begin);
    return copy;
}

void PiecesOutside(CTElement& clip, std::vector<std::shared_ptr<CTElement>>& pieces,
                   const CTimeStamp& from, const CTimeStamp& to) {
    // Keeps what lies outside the range and closes the gap. For a clip from 10 to 20 and the range
    // 12 to 15, the left piece ends at 12 and the part from 15 on moves to 12. A range that covers
    // the clip adds no piece.
    const CTimeStamp begin = clip.GetBegin();
    const bool cutsHead = from.IsAfter(begin);
    const bool cutsTail = to.IsBefore(clip.GetEnd());
    if (cutsHead && cutsTail) {
        std::shared_ptr<CTElement> left = clip.Clone();
        std::shared_ptr<CTElement> right = clip.Clone();
        // Both clones or none: pieces must not receive one half without the other.
        if (!left || !right)
            return;
        left->SetEnd(from);
        left->MoveTo(begin);
        right->SetBegin(to);
        right->MoveTo(from);
        pieces.push_back(std::move(left));
        pieces.push_back(std::move(right));
    } else if (cutsTail) {
        if (std::shared_ptr<CTElement> right = clip.Clone()) {
            right->SetBegin(to);
            right->MoveTo(from);
            right->SetSelected(clip.IsSelected());
            pieces.push_back(std::move(right));
        }
    } else if (cutsHead) {
        if (std::shared_ptr<CTElement> left = clip.Clone()) {
            left->SetEnd(from);
            left->MoveTo(begin);
            left->SetSelected(clip.IsSelected());
            pieces.push_back(std::move(left));
        }
    }
}

void PiecesOutsideRipple(CTElement& clip, std::vector<std::shared_ptr<CTElement>>& pieces,
                         const CTimeStamp& from, const CTimeStamp& to, int ripple) {
    // Like PiecesOutside, but the gap closes only when ripple is set: with the range 12 to 15, the
    // part from 15 on moves to 12 with ripple and stays at 15 without.
    const CTimeStamp begin = clip.GetBegin();
    const bool cutsHead = from.IsAfter(begin);
    const bool cutsTail = to.IsBefore(clip.GetEnd());
    const auto right = [&] {
        std::shared_ptr<CTElement> copy = clip.Clone();
        if (copy) {
            copy->SetSelected(clip.IsSelected());
            copy->SetBegin(to);
            copy->MoveTo(ripple ? from : to);
        }
        return copy;
    };
    const auto left = [&] {
        std::shared_ptr<CTElement> copy = clip.Clone();
        if (copy) {
            copy->SetSelected(clip.IsSelected());
            copy->SetEnd(from);
            copy->MoveTo(begin);
        }
        return copy;
    };
    if (cutsHead && cutsTail) {
        std::shared_ptr<CTElement> head = left();
        std::shared_ptr<CTElement> tail = right();
        if (!head || !tail)
            return;
        // Both clones took over the clip's selection; clearing it here leaves at most the head
        // selected.
        tail->SetSelected(0);
        pieces.push_back(std::move(head));
        pieces.push_back(std::move(tail));
    } else if (cutsTail) {
        if (std::shared_ptr<CTElement> tail = right())
            pieces.push_back(std::move(tail));
    } else if (cutsHead) {
        if (std::shared_ptr<CTElement> head = left())
            pieces.push_back(std::move(head));
    }
}

void SplitAtAndMove(CTElement& clip, std::vector<std::shared_ptr<CTElement>>& pieces,
                    const CTimeStamp& at, const CTimeStamp& newBegin) {
    // Cuts at one point and sends the right part elsewhere: a clip from 10 to 20 with at = 14 and
    // newBegin = 30 leaves a piece from 10 to 14 and starts the rest at 30. The caller must pass a
    // point inside the clip, since at is not compared with its ends.
    std::shared_ptr<CTElement> left = clip.Clone();
    std::shared_ptr<CTElement> right = clip.Clone();
    if (!left || !right)
        return;
    left->SetEnd(at);
    left->MoveTo(clip.GetBegin());
    right->SetBegin(at);
    right->MoveTo(newBegin);
    pieces.push_back(std::move(left));
    pieces.push_back(std::move(right));
}

} // namespace library_clip
