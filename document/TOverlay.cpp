/*
 * Puts an overlay library item on the timeline as a clip and has the engine play its video, with a
 * mask video in a second cell when there is one. The clip keeps only a pointer to the item and
 * asks it for paths, length and state when they are needed. Layout decides whether a thumbnail is
 * shown, and drawing then uses the rectangles that layout stored. Cutting, mouse handling, hit
 * testing and most of the painting are handed to the library_clip functions, which get this clip
 * as their first argument.
 */
#include "document/TOverlay.h"

#include "controls/ThemeImage.h"
#include "controls/UITheme.h"
#include "document/ElementFactories.h"
#include "document/EngineCell.h"
#include "document/LibraryClipParts.h"
#include "document/OverlayLibraryStore.h"
#include "document/TTrack.h"
#include "engine_api/Cell.h"
#include "engine_api/ComPtr.h"
#include "platform/win/FileSystem.h"
#include "platform/win/Log.h"
#include "platform/win/ShellPath.h"
#include "properties/PropertyController.h"
#include "shell/MultiLanguage.h"

using QorVE::ComPtr;
using QorVE::kAdopt;
using QorVE::layer::QorVECell;
using QorVE::layer::QorVECellMedia;

namespace {

// Gives null when the theme has no overlay image, and the constructor stores that null as it is.
HBITMAP OverlayPicture() {
    const CThemeImage* image = CUITheme::GetOverlayThumbnailImage();
    return image ? image->GetBitmap() : nullptr;
}

// The media of one overlay cell: the file from its start, for the clip's length but no longer
// than the file's video.
bool FillOverlayMedia(QorVECell& cell, const CString& path, const CTimeStamp& length) {
    // The new media comes with a reference that the pointer adopts without adding another, so it
    // is released on leaving the function.
    ComPtr<QorVECellMedia> media(QorVE::CreateCellMedia(), kAdopt);
    if (!media) {
        LogError("document", "overlay cell %u: no cell media", cell.GetId());
        return false;
    }
    cell.SetCellMedia(media.Get());
    media->SetKind(QorVE::layer::kMediaKindOverlay);
    media->SetPath(path.GetString());
    media->SetInPoint(ToEngineTime(CTimeStamp(0, 0, 0, 30)));
    // The length is used as given; the caller has already cut it to the video.
    media->SetDuration(ToEngineTime(length));
    return true;
}

} // namespace

CTOverlay::CTOverlay(CTContainer* parent, CTDocument* document, COverlayItem* item)
    : CTElement(parent, document), m_thumbnailBitmap(OverlayPicture()), m_overlayItem(item) {
    m_type = kElementOverlay;
    // Clone relies on this: it uses the copy's controller without a null test.
    SetPropertyController(std::make_unique<CPropertyController>(this));
    if (item)
        m_displayName = item->GetCaption();
}

CTOverlay::~CTOverlay() = default;

CString CTOverlay::GetTypeDisplayName() const {
    const std::shared_ptr<CMultiLanguage> language = GetMultiLanguage();
    // The built-in name serves twice: as the default for a missing translation, and as the result
    // when there is no language object.
    const CString fallback = TypeNameOf(kElementOverlay);
    return language ? language->GetString(L"Common", L"IDS_ELEMENT_TYPE_OVERLAY", fallback)
                    : fallback;
}

void CTOverlay::LayoutOnTrack(const RECT& trackRow) {
    // The base layout runs first because the thumbnail and name are placed inside the clip it
    // positions.
    CTElement::LayoutOnTrack(trackRow);
    m_thumbnailRect.SetRectEmpty();
    if (m_overlayItem) {
        // The disk is asked on each layout, so a file that vanishes or returns shows at the next
        // one. The state goes into the library item, so other clips of the same item see it as
        // well.
        const BOOL present = PathFileExists(m_overlayItem->GetElementClipPath().GetString());
        m_overlayItem->SetState(present ? COverlayItem::kElementPresent
                                        : COverlayItem::kElementMissing);
        if (m_overlayItem->GetState() == COverlayItem::kElementPresent)
            m_thumbnailRect = library_clip::LayoutThumbnail(*this, m_thumbnailBitmap);
    }
    // This must follow the thumbnail, whose rectangle it takes. For a missing file that rectangle
    // is empty.
    m_nameRect = library_clip::LayoutName(*this, m_thumbnailRect);
}

void CTOverlay::MoveTo(const CTimeStamp& time) {
    CTimeStamp length = m_end.Minus(m_begin);
    // The length as a frame count: at rate 30, 2 s and 15 frames give 75. The product is formed in
    // 64 bits so that long times do not overflow.
    if (static_cast<long long>(length.rate) * length.seconds + length.frames == 0 && m_overlayItem)
        length = m_overlayItem->GetElementLength();
    m_begin = time;
    m_end = m_begin.Plus(length);
    // The controller is told after both edges have changed, so it gets the new pair. A clip from 5
    // s to 9 s moved to 20 s reports 20 s and 24 s.
    if (CPropertyController* controller = GetPropertyController())
        controller->OnElementMoved(m_begin, m_end);
}

void CTOverlay::FillEngineCell(QorVECell& cell) {
    // The base fills the cell first, since the mask cell below copies its id, begin and duration
    // from it.
    CTElement::FillEngineCell(cell);
    const CTimeStamp clipLength = m_end.Minus(m_begin);
    CTimeStamp length = clipLength;
    // The clip may be stretched past its video. With a 5 s video, an 8 s clip asks for 5 s of
    // media and a 3 s clip asks for 3 s.
    if (m_overlayItem && clipLength.IsAfter(m_overlayItem->GetElementLength()))
        length = m_overlayItem->GetElementLength();
    const CString path = m_overlayItem ? m_overlayItem->GetElementClipPath() : CString();
    if (!FillOverlayMedia(cell, path, length))
        return;

    const CString mask = m_overlayItem ? m_overlayItem->GetMaskClipPath() : CString();
    // A missing mask is no error: the cell is left with the video alone. The same holds for the
    // failures further down, which return before anything is attached.
    if (mask.IsEmpty() || GetFileAttributes(mask.GetString()) == INVALID_FILE_ATTRIBUTES)
        return;
    ComPtr<QorVECell> second(QorVE::CreateCell(), kAdopt);
    if (!second) {
        LogError("document", "overlay cell %u: no cell for the mask", cell.GetId());
        return;
    }
    // The mask gets the length worked out for the main video; its own length is not consulted.
    if (!FillOverlayMedia(*second.Get(), mask, length))
        return;
    second->SetId(cell.GetId());
    second->SetBegin(cell.GetBegin());
    second->SetDuration(cell.GetDuration());
    second->SetAttached(true);
    cell.AttachCell(second.Get());
}

void CTOverlay::WriteJson(Json::Value& object, int isZip) const {
    CTElement::WriteJson(object, isZip);
    object["id"] = m_overlayItem ? m_overlayItem->GetId() : 0;
}

std::shared_ptr<CTElement> CTOverlay::Clone() {
    // The cast gives null when the parent is not a track, and the factory is then called with a
    // null track.
    auto copy = CreateOverlayElement(m_document, dynamic_cast<CTTrack*>(m_parent), m_overlayItem);
    if (!copy)
        return {};
    copy->SetName(m_name);
    copy->SetBegin(m_begin);
    copy->SetEnd(m_end);
    if (const CPropertyController* controller = GetPropertyController())
        copy->GetPropertyController()->CopyFrom(*controller);
    return copy;
}

std::shared_ptr<CTElement> CTOverlay::ClonePart(int whole, const CTimeStamp& from,
                                                const CTimeStamp& to) {
    return library_clip::ClonePart(*this, whole, from, to);
}

void CTOverlay::PiecesOutside(std::vector<std::shared_ptr<CTElement>>& pieces,
                              const CTimeStamp& from, const CTimeStamp& to) {
    library_clip::PiecesOutside(*this, pieces, from, to);
}

void CTOverlay::PiecesOutsideRipple(std::vector<std::shared_ptr<CTElement>>& pieces,
                                    const CTimeStamp& from, const CTimeStamp& to, int ripple) {
    library_clip::PiecesOutsideRipple(*this, pieces, from, to, ripple);
}

void CTOverlay::SplitAt(std::vector<std::shared_ptr<CTElement>>& pieces, const CTimeStamp& t) {
    // A split in place is a split and move whose second time is the split time itself.
    library_clip::SplitAtAndMove(*this, pieces, t, t);
}

void CTOverlay::SplitAtAndMove(std::vector<std::shared_ptr<CTElement>>& pieces, const CTimeStamp& t,
                               const CTimeStamp& newBegin) {
    library_clip::SplitAtAndMove(*this, pieces, t, newBegin);
}

CString CTOverlay::GetTooltipText() const {
    return library_clip::TooltipText(*this, m_displayName);
}

void CTOverlay::Draw(CDC& dc, POINT origin) {
    if (GetVisibleClientRect().IsRectEmpty())
        return;
    // Painted from back to front: the highlight and the selection border come last so that the
    // thumbnail and name do not cover them.
    DrawBody(dc, origin);
    DrawAudioPart(dc, origin);
    DrawName(dc, origin);
    DrawHighlight(dc, origin);
    DrawSelectionBorder(dc, origin);
}

void CTOverlay::DrawAudioPart(CDC& dc, POINT origin) {
    library_clip::DrawThumbnail(*this, dc, origin, m_thumbnailBitmap, m_thumbnailRect,
                                COLORONCOLOR);
}

void CTOverlay::DrawName(CDC& dc, POINT origin) {
    library_clip::DrawName(*this, dc, origin, m_nameRect, m_displayName);
}

int CTOverlay::OnLButtonDown(POINT point, unsigned keyFlags) {
    // m_selectedAtMouseDown is handed to both the press and the release handler, which ties the
    // two halves of a click together.
    return library_clip::OnLButtonDown(*this, m_selectedAtMouseDown, point, keyFlags);
}

int CTOverlay::OnLButtonUp(POINT, unsigned keyFlags) {
    return library_clip::OnLButtonUp(*this, m_selectedAtMouseDown, keyFlags);
}

int CTOverlay::OnRButtonDown(POINT, unsigned keyFlags) {
    return library_clip::OnRButtonDown(*this, keyFlags);
}

int CTOverlay::OnRButtonUp(POINT point, unsigned keyFlags) {
    return library_clip::OnRButtonUp(*this, point, keyFlags);
}

void CTOverlay::HitTest(POINT point, CElementHitRecord& record) {
    library_clip::HitTest(*this, point, record);
}
