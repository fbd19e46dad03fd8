/*
 * Lets a still picture live as a clip on the timeline: it keeps the begin and end times, draws the
 * thumbnail and the property bars, answers the mouse and describes the clip to the engine.
 * LayoutOnTrack sets the rectangles that drawing reads, so it has to run before Draw. A mouse
 * press records what was selected before it, and the release uses that record to choose between
 * toggling and reducing the selection. Cutting leaves the clip itself as it is: clones are
 * trimmed, moved and handed back or appended to the caller's list. Time changes are written under
 * the transition lock, and the property controller is told afterwards.
 */
#include "document/TImage.h"

#include "controls/DpiScale.h"
#include "controls/UITheme.h"
#include "document/ClipMouse.h"
#include "document/CurrentDocument.h"
#include "document/ElementHitRecord.h"
#include "document/EngineCell.h"
#include "document/MediaInfo.h"
#include "document/TDocument.h"
#include "document/TTrack.h"
#include "document/TimelineItems.h"
#include "document/TrackElementFactory.h"
#include "document/TrackViewerLink.h"
#include "engine_api/ComPtr.h"
#include "imaging/DrawDIB.h"
#include "platform/gdiplus/Gdiplus.h"
#include "platform/mfc/DC.h"
#include "platform/win/Log.h"
#include "properties/AnimationProperty.h"
#include "properties/BehaviorProperty.h"
#include "properties/ImageProperty.h"
#include "properties/LayerProperty.h"
#include "properties/PanelScale.h"
#include "properties/PropertyController.h"
#include "properties/TransitionLock.h"
#include "properties/TransitionProperty.h"
#include "settings/Options.h"
#include "settings/TimingOptions.h"
#include "shell/MultiLanguage.h"

#include <algorithm>

namespace {

// The latest end a clip may reach: 100 hours.
constexpr CTimeStamp kTimelineLimit(360000, 0);
// Kept as a float because both WorkingSizeOf and GetFitSize divide it by a side to get the scale
// factor.
constexpr float kMaxWorkingSide = 1920.0f;
// The thumbnail's alpha while the clip is highlighted.
constexpr float kHighlightAlpha = 0.34f;

using clip_mouse::ClearUnselectedPropertySelections;
using clip_mouse::DeselectDocument;
using clip_mouse::HasShiftOrCtrl;
using clip_mouse::InRowsOffToggle;
using clip_mouse::OnStripOrToggle;
using clip_mouse::PressAnimation;
using clip_mouse::PressBody;
using clip_mouse::PressTransition;
using clip_mouse::ReleaseAnimation;
using clip_mouse::RightPressAnimation;
using clip_mouse::SelectTransitionPair;
using clip_mouse::ShowTrimToolTip;
using clip_mouse::ToggleRowsOnRelease;
using clip_mouse::TransitionBarAt;
using clip_mouse::TransitionTip;
using clip_mouse::ViewOf;
using rfpanel::TimeOfPixels;

// The rate has to be 30 as well: a zero stamp counted at another rate does not match, and MoveTo
// then keeps that length.
bool IsZeroAtThirty(const CTimeStamp& t) {
    return t.seconds == 0 && t.frames == 0 && t.thousandths == 0 && t.rate == 30;
}

// Whole seconds and the fraction in whole frames, at 30 per second.
CTimeStamp SecondsToTime(double seconds) {
    // The casts truncate, so a remainder below one frame is lost: 2.5 gives 2 seconds and 15
    // frames, 0.02 gives zero.
    const int whole = static_cast<int>(seconds);
    return CTimeStamp(whole, static_cast<int>((seconds - whole) * 30), 0, 30);
}

// Returns a copy, so callers hold no pointer into the options once the guard is gone. Without
// options, or when the group can't be had, the result is a default-constructed CTimingDefaults.
CTimingDefaults ReadTiming() {
    CTimingDefaults timing;
    if (COptions* options = GetOptions()) {
        LockedHolderGuard<CTimingOptions> guard(options->GetTimingOptions());
        if (const CTimingOptions* group = guard.LockOptionsGroup())
            timing = *group;
    }
    return timing;
}

// Turns client coordinates into those of the drawing surface whose top left corner lies at origin.
// The rectangle is taken by value, so the caller's own stays unchanged.
CRect Shifted(CRect rect, POINT origin) {
    rect.OffsetRect(-origin.x, -origin.y);
    return rect;
}

} // namespace

CTImage::CTImage(CTContainer* parent, CTDocument* document, CMediaInfo* item)
    : CTMedia(parent, document, item) {
    // The base constructor doesn't receive the type, so it is set here, before the property
    // controller is built on this clip.
    m_type = kElementImage;
    SetPropertyController(std::make_unique<CPropertyController>(this));
}

CTImage::~CTImage() = default;

CSize CTImage::WorkingSizeOf(int width, int height) {
    // Scales by the tighter side to keep the proportions: 3840x2160 gives factors 0.5 and about
    // 0.89, the smaller wins, and the result is 1920x1080. Sizes within the limit come back
    // unchanged, so small pictures are not enlarged.
    if (width > 1920 || height > 1920) {
        const float s = std::min(kMaxWorkingSide / static_cast<float>(width),
                                 kMaxWorkingSide / static_cast<float>(height));
        if (s < 1.0f)
            return CSize(static_cast<int>(static_cast<float>(width) * s),
                         static_cast<int>(static_cast<float>(height) * s));
    }
    return CSize(width, height);
}

// Null when the clip has no item or the item is not an image; DrawAudioPart then leaves the plain
// fill in the thumbnail's place.
CImageInfo* CTImage::ImageItem() const {
    return dynamic_cast<CImageInfo*>(m_mediaInfo);
}

// --- state and capabilities -------------------------------------------------------------------

void CTImage::SetSelected(int selected) {
    // The base goes first and the state is read back from it. Once the clip is deselected, an
    // empty selection is passed on so that its animations don't stay selected on their own.
    CTMedia::SetSelected(selected);
    if (IsSelected())
        return;
    if (CAnimationPropertyController* animations =
            m_propertyController ? m_propertyController->GetAnimationController() : nullptr)
        animations->UpdateSelection({});
}

std::shared_ptr<CAnimationProperty> CTImage::GetAnimationAt(POINT point) const {
    return m_propertyController ? m_propertyController->HitTestAnimation(point) : nullptr;
}

CString CTImage::GetTypeDisplayName() const {
    // The literal serves as the name while no language object exists.
    const std::shared_ptr<CMultiLanguage> language = GetMultiLanguage();
    return language ? language->GetString(L"Common", L"IDS_ELEMENT_TYPE_IMAGE", L"IMAGE")
                    : CString(L"IMAGE");
}

int CTImage::CanAddFilter(int filterId) const {
    return IsEditable() && m_propertyController && m_propertyController->HasRoomForFilter(filterId);
}

int CTImage::CanAddAnimation() const {
    return VisualClipTakesAnimation(*this);
}

// Compares lengths as whole numbers at the clip's own rate. For a setting of 1.5 s and a clip at
// rate 25, the need is 1 s and 12 frames (12.5 truncated), that is 37 frames or 37000 thousandths;
// a clip of exactly that length still passes.
int CTImage::VisualClipTakesAnimation(const CTElement& clip) {
    const double a = ReadTiming().animationDuration;
    const int wholeSeconds = static_cast<int>(a);
    // The setting is cut to whole frames at 30 per second first, the same way SecondsToTime does
    // it.
    const int frames = static_cast<int>((a - wholeSeconds) * 30);
    if (!clip.IsEditable())
        return 0;
    const CTimeStamp length = clip.GetEnd().Minus(clip.GetBegin());
    const std::int64_t rate = length.rate;
    std::int64_t limitSeconds = wholeSeconds;
    std::int64_t limitFrames = frames;
    // At rate 30 the frame count fits as it is. At other rates it goes back to seconds and is then
    // split again at the clip's rate, truncating once more.
    if (rate != 30) {
        const double x = frames * 1000.0 / 30000.0 + wholeSeconds;
        limitSeconds = static_cast<std::int64_t>(x);
        limitFrames = static_cast<std::int64_t>((x - static_cast<double>(limitSeconds)) *
                                                static_cast<double>(rate));
    }
    // Counted in thousandths of a frame. 64 bits are needed: 100 hours at rate 30 come to 10.8
    // billion, beyond a 32-bit integer.
    const std::int64_t have = (rate * length.seconds + length.frames) * 1000 + length.thousandths;
    const std::int64_t need = (rate * limitSeconds + limitFrames) * 1000;
    return have >= need;
}

int CTImage::CanAddBehavior(int presetId) const {
    return VisualClipTakesBehavior(*this, presetId);
}

int CTImage::VisualClipTakesBehavior(const CTElement& clip, int presetId) {
    const CPropertyController* controller = clip.GetPropertyController();
    if (!clip.IsEditable() || !controller)
        return 0;
    const CBehaviorPropertyController* behaviors = controller->GetBehaviorController();
    if (!behaviors)
        return 0;
    const std::shared_ptr<CBehaviorProperty> behavior = behaviors->GetBehaviorProperty();
    // A clip without a behaviour has no phase that could hold the preset, so it takes any.
    if (!behavior)
        return 1;
    // A phase slot may be empty, hence the test before its id is read.
    for (const CBehaviorProperty::Phase& phase : behavior->GetPhases())
        if (phase && phase->id == presetId)
            return 0;
    return 1;
}

// --- times ------------------------------------------------------------------------------------

void CTImage::LayoutOnTrack(const RECT& trackRow) {
    // The order matters: the base places the clip, the thumbnail is laid out next, and the name's
    // left edge depends on the thumbnail. The property bars come last, when the clip's own
    // rectangles are final.
    CTMedia::LayoutOnTrack(trackRow);
    LayoutThumbnailRect();
    const CRect body = GetBodyRect();
    // The name starts after the thumbnail, or at the clip's left edge when there is none, in both
    // cases with a scaled gap of 10.
    m_nameRect.left =
        (m_thumbnailRect.IsRectEmpty() ? m_x : m_thumbnailRect.right) + CDpiScale::ScaleXByStep(10);
    m_nameRect.right = m_x + m_width;
    m_nameRect.top = body.top + CDpiScale::ScaleYByStep(3);
    m_nameRect.bottom = body.bottom - CDpiScale::ScaleYByStep(3);
    if (m_propertyController) {
        m_propertyController->LayoutTransitions();
        m_propertyController->LayoutAnimations();
        m_propertyController->LayoutBehaviors();
    }
}

void CTImage::MoveTo(const CTimeStamp& time) {
    {
        // Partner searches on other threads compare clip ranges.
        const auto lock = LockTransitions();
        // The length has to be taken before m_begin is overwritten. A clip from 5 s to 8 s moved
        // to 20 s ends at 23 s.
        CTimeStamp duration = m_end.Minus(m_begin);
        if (IsZeroAtThirty(duration))
            duration = SecondsToTime(ReadTiming().imageDuration);
        m_begin = time;
        // Add works on m_end in place, so m_end first becomes the new begin and then grows by the
        // length.
        m_end = m_begin;
        CTimeStamp unused;
        m_end.Add(unused, duration);
    }
    // The inner block has ended by now, so the controller is called without the lock held by this
    // method.
    if (m_propertyController)
        m_propertyController->OnElementMoved(m_begin, m_end);
}

// Stores the time unchecked, and the caller has to keep it before m_end; DragTrimHandle clamps
// before it calls. The end stays put, so the length changes, unlike in MoveTo.
void CTImage::SetBegin(const CTimeStamp& time) {
    {
        const auto lock = LockTransitions();
        m_begin = time;
    }
    if (m_propertyController)
        m_propertyController->OnElementTrimmed(m_begin, m_end);
}

// Counterpart of SetBegin: the begin stays, the length changes, and the caller has to keep the
// time after m_begin.
void CTImage::SetEnd(const CTimeStamp& time) {
    {
        const auto lock = LockTransitions();
        m_end = time;
    }
    if (m_propertyController)
        m_propertyController->OnElementTrimmed(m_begin, m_end);
}

void CTImage::FillEngineCell(QorVE::layer::QorVECell& cell) {
    // Adopted: the clip's reference goes when this returns, the cell keeps its own.
    const QorVE::ComPtr<QorVE::layer::QorVECellMedia> media(QorVE::CreateCellMedia(),
                                                            QorVE::kAdopt);
    if (media) {
        cell.SetCellMedia(media.Get());
        media->SetKind(QorVE::layer::kMediaKindStillImage);
    } else {
        // Without a media object the failure is logged and the base still fills the rest of the
        // cell.
        LogWarning("document", "image clip %d: no cell media for \"%s\"", m_id,
                   m_name.ToUtf8().c_str());
    }
    CTMedia::FillEngineCell(cell);
}

// --- clone and split --------------------------------------------------------------------------

std::shared_ptr<CTElement> CTImage::Clone() {
    return CloneImage();
}

// Builds a new clip through the factory for the same document, track and media item, then carries
// over the name, times and properties. The clip's own selection is not set here; the PiecesOutside
// methods do that for their pieces. Callers must be ready for an empty result.
std::shared_ptr<CTImage> CTImage::CloneImage() const {
    ITrackElementFactory* factory = GetTrackElementFactory();
    if (!factory)
        return {};
    // The second cast rejects a factory product that is not a CTImage, and the caller then gets an
    // empty pointer.
    auto copy = std::dynamic_pointer_cast<CTImage>(
        factory->CreateMediaElement(m_document, dynamic_cast<CTTrack*>(m_parent), m_mediaInfo));
    if (!copy)
        return {};
    copy->SetName(m_name);
    copy->SetBegin(m_begin);
    copy->SetEnd(m_end);
    // Properties are copied after both times are set, so the copy already has its full length when
    // they arrive.
    if (copy->m_propertyController && m_propertyController)
        copy->m_propertyController->CopyFrom(*m_propertyController);
    return copy;
}

void CTImage::DropTransition(CTElement& copy, int direction) {
    // A clip without a property controller or a transition controller has nothing to drop and is
    // left alone.
    if (CPropertyController* controller = copy.GetPropertyController())
        if (CTransitionPropertyController* transitions = controller->GetTransitionController())
            transitions->RemoveAt(direction);
}

// Returns the part of the clip that lies within the range. For a clip from 10 s to 20 s, the range
// 12 to 15 gives a copy of 12 to 15 without transitions, and 5 to 15 gives 10 to 15 with its begin
// transition kept. A range covering the whole clip gives a full copy. The range has to overlap the
// clip, since that is not checked.
std::shared_ptr<CTElement> CTImage::ClonePart(int whole, const CTimeStamp& from,
                                              const CTimeStamp& to) {
    std::shared_ptr<CTImage> copy = CloneImage();
    if (!copy || whole)
        return copy;
    const bool startsInside = from.IsAfter(m_begin);
    const bool endsInside = to.IsBefore(m_end);
    if (!startsInside && endsInside) {
        copy->SetEnd(to);
        DropTransition(*copy, CTransitionProperty::kEnd);
        // Position and length stay the same here; the call lets the copy's controller know through
        // OnElementMoved as well, after the trim notice from SetEnd.
        copy->MoveTo(m_begin);
    } else if (startsInside && !endsInside) {
        copy->SetBegin(from);
        DropTransition(*copy, CTransitionProperty::kBegin);
        copy->MoveTo(from);
    } else if (startsInside && endsInside) {
        copy->SetBegin(from);
        copy->SetEnd(to);
        DropTransition(*copy, CTransitionProperty::kBegin);
        DropTransition(*copy, CTransitionProperty::kEnd);
        copy->MoveTo(from);
    }
    return copy;
}

// The part after the cut, beginning at `to` once moved there.
void CTImage::AppendRightPiece(std::vector<std::shared_ptr<CTElement>>& pieces,
                               const CTimeStamp& cut, const CTimeStamp& to) {
    std::shared_ptr<CTImage> copy = CloneImage();
    if (!copy)
        return;
    // Trimming comes before moving because MoveTo keeps the length it finds. A clip from 10 s to
    // 20 s with the cut at 15 s and a target of 12 s ends up at 12 to 17.
    copy->SetBegin(cut);
    DropTransition(*copy, CTransitionProperty::kBegin);
    copy->MoveTo(to);
    pieces.push_back(std::move(copy));
}

void CTImage::AppendLeftPiece(std::vector<std::shared_ptr<CTElement>>& pieces,
                              const CTimeStamp& cut) {
    // When cloning fails the list stays as it was, and the callers detect that by comparing its
    // size.
    std::shared_ptr<CTImage> copy = CloneImage();
    if (!copy)
        return;
    copy->SetEnd(cut);
    DropTransition(*copy, CTransitionProperty::kEnd);
    copy->MoveTo(m_begin);
    pieces.push_back(std::move(copy));
}

// Appends what is left once the range is taken out, with the right piece moved to the start of the
// range. A clip from 10 s to 20 s without 12 to 15 leaves 10 to 12 and 12 to 17. A range covering
// the clip leaves nothing.
void CTImage::PiecesOutside(std::vector<std::shared_ptr<CTElement>>& pieces, const CTimeStamp& from,
                            const CTimeStamp& to) {
    const bool startsInside = from.IsAfter(m_begin);
    const bool endsInside = to.IsBefore(m_end);
    const size_t before = pieces.size();
    if (!startsInside && endsInside) {
        AppendRightPiece(pieces, to, from);
    } else if (startsInside && !endsInside) {
        AppendLeftPiece(pieces, from);
    } else if (startsInside && endsInside) {
        AppendLeftPiece(pieces, from);
        AppendRightPiece(pieces, to, from);
        // Returns before the selection step, so neither of two pieces takes over the clip's
        // selection here.
        return;
    }
    // The list may already hold pieces of other clips. Without the size test, a failed clone would
    // change the selection of one of those, or read the back of an empty list.
    if (pieces.size() > before)
        pieces.back()->SetSelected(IsSelected());
}

void CTImage::PiecesOutsideRipple(std::vector<std::shared_ptr<CTElement>>& pieces,
                                  const CTimeStamp& from, const CTimeStamp& to, int closeGap) {
    const bool startsInside = from.IsAfter(m_begin);
    const bool endsInside = to.IsBefore(m_end);
    // Decides whether later material closes up. For a clip from 10 s to 20 s without 12 to 15, the
    // right piece becomes 12 to 17 with closeGap set and stays at 15 to 20 without it.
    const CTimeStamp rightBegin = closeGap ? from : to;
    const int selected = IsSelected();
    // Sets the selection on the newest piece if one was really added since the size was taken.
    const auto take = [&](size_t before, int state) {
        if (pieces.size() > before)
            pieces.back()->SetSelected(state);
    };
    if (!startsInside && endsInside) {
        const size_t before = pieces.size();
        AppendRightPiece(pieces, to, rightBegin);
        take(before, selected);
    } else if (startsInside && !endsInside) {
        const size_t before = pieces.size();
        AppendLeftPiece(pieces, from);
        take(before, selected);
    } else if (startsInside && endsInside) {
        size_t before = pieces.size();
        AppendLeftPiece(pieces, from);
        take(before, selected);
        before = pieces.size();
        AppendRightPiece(pieces, to, rightBegin);
        // When the clip falls in two, the left piece keeps its selection state and the right one
        // is deselected, so a selected clip doesn't become two selected ones.
        take(before, 0);
    }
}

void CTImage::SplitAt(std::vector<std::shared_ptr<CTElement>>& pieces, const CTimeStamp& t) {
    SplitAtAndMove(pieces, t, t);
}

void CTImage::SplitAtAndMove(std::vector<std::shared_ptr<CTElement>>& pieces, const CTimeStamp& t,
                             const CTimeStamp& newBegin) {
    // Both clones are made before either is appended, so a failure can't leave half a clip in the
    // list. A clip from 10 s to 20 s split at 14 s with newBegin 30 s gives 10 to 14 and 30 to 36.
    std::shared_ptr<CTImage> left = CloneImage();
    std::shared_ptr<CTImage> right = CloneImage();
    if (!left || !right)
        return;
    left->SetEnd(t);
    DropTransition(*left, CTransitionProperty::kEnd);
    left->MoveTo(m_begin);
    right->SetBegin(t);
    DropTransition(*right, CTransitionProperty::kBegin);
    right->MoveTo(newBegin);
    pieces.push_back(std::move(left));
    pieces.push_back(std::move(right));
}

// --- trimming ---------------------------------------------------------------------------------

int CTImage::DragTrimHandle(POINT point) {
    const CTransitionPropertyController* transitions =
        m_propertyController ? m_propertyController->GetTransitionController() : nullptr;
    // The transitions need this much room, so it is the shortest length a drag can leave. Without
    // a transition controller it is zero.
    const CTimeStamp transitionLength =
        transitions ? transitions->GetTotalDuration() : CTimeStamp();
    if (m_leftHandleGrabbed) {
        // The pointer's place if the edge had not moved. With m_x 100, a grab offset of 3 and the
        // pointer at 83, the edge goes back by the time of 20 pixels.
        const int handleX = m_x + m_grabOffset;
        CTimeStamp begin;
        if (point.x < handleX) {
            const CTimeStamp d = TimeOfPixels(handleX - point.x);
            if (d.Key() == 0)
                return 0;
            const std::shared_ptr<CTElement> previous = GetPreviousSibling();
            // Growing to the left stops at the previous clip's end, or at time zero for the first
            // clip.
            const CTimeStamp limit = previous ? previous->GetEnd() : CTimeStamp(0, 0, 0, 30);
            begin = m_begin.Minus(d);
            if (begin.IsBefore(limit))
                begin = limit;
        } else {
            const CTimeStamp d = TimeOfPixels(point.x - handleX);
            if (d.Key() == 0)
                return 0;
            begin = m_begin.Plus(d);
            // With the end at 20 s and 2 s of transitions, the begin stops at 18 s.
            const CTimeStamp latest = m_end.Minus(transitionLength);
            if (begin.IsAfter(latest))
                begin = latest;
            // Without transitions the clamp above allows a begin equal to the end; one frame is
            // kept so the clip doesn't vanish.
            if (!begin.IsBefore(m_end))
                begin = m_end.Minus(CTimeStamp::OneFrame());
        }
        SetBegin(begin);
        return 1;
    }
    if (m_rightHandleGrabbed) {
        const int handleX = m_x + m_width - m_grabOffset;
        CTimeStamp end;
        if (point.x < handleX) {
            const CTimeStamp d = TimeOfPixels(handleX - point.x);
            if (d.Key() == 0)
                return 0;
            end = m_end.Minus(d);
            // Mirror of the left handle: the end stops where the transitions still fit, and the
            // next test keeps at least one frame.
            const CTimeStamp earliest = m_begin.Plus(transitionLength);
            if (end.IsBefore(earliest))
                end = earliest;
            if (!end.IsAfter(m_begin))
                end = m_begin.Plus(CTimeStamp::OneFrame());
        } else {
            const CTimeStamp d = TimeOfPixels(point.x - handleX);
            if (d.Key() == 0)
                return 0;
            const std::shared_ptr<CTElement> next = GetNextSibling();
            // Growing to the right stops at the next clip's begin; the last clip on the track may
            // reach the timeline limit.
            const CTimeStamp limit = next ? next->GetBegin() : kTimelineLimit;
            end = m_end.Plus(d);
            if (end.IsAfter(limit))
                end = limit;
        }
        SetEnd(end);
        return 1;
    }
    return 0;
}

// --- drawing ----------------------------------------------------------------------------------

void CTImage::Draw(CDC& dc, POINT origin) {
    // A clip scrolled out of view costs nothing further. The calls below paint from back to front,
    // so changing their order changes what covers what; the selection border comes last to stay on
    // top.
    if (GetVisibleClientRect().IsRectEmpty())
        return;
    if (m_missing)
        DrawMissingMedia(dc, origin);
    else
        DrawBody(dc, origin);
    DrawAudioPart(dc, origin);
    if (const CBehaviorPropertyController* behaviors =
            m_propertyController ? m_propertyController->GetBehaviorController() : nullptr) {
        // A behaviour being previewed is drawn in place of the one the clip has.
        std::shared_ptr<CBehaviorProperty> bar = behaviors->GetPreview();
        if (!bar)
            bar = behaviors->GetBehaviorProperty();
        if (bar)
            bar->Draw(dc, origin);
    }
    DrawName(dc, origin);
    DrawHighlight(dc, origin);
    DrawPropertyLayers(dc, origin);
    DrawLayerStrip(dc, origin);
    DrawTransitionDropZones(dc, origin);
    DrawTransitions(dc, origin);
    DrawRowsToggle(dc, origin);
    if (CAnimationPropertyController* animations =
            m_propertyController ? m_propertyController->GetAnimationController() : nullptr)
        animations->Draw(dc, origin);
    DrawSelectionBorder(dc, origin);
}

void CTImage::DrawAudioPart(CDC& dc, POINT origin) {
    if (m_thumbnailRect.IsRectEmpty())
        return;
    const CRect thumb = Shifted(ContentToClient(m_thumbnailRect), origin);
    const CRect client = Shifted(GetClientRect(), origin);
    // The thumbnail is cut off, not squeezed, when the clip is narrower. With its left edge at 10,
    // a width of 80, the client's right edge at 60 and a scaled step of 1 pixel, 49 pixels are
    // shown.
    const int visible =
        std::min(client.right - thumb.left - CDpiScale::ScaleXByStep(1), thumb.Width());
    if (visible < 1)
        return;
    const int w = thumb.Width();
    const int h = thumb.Height();

    CDC background;
    CBitmap backgroundBitmap;
    CDC picture;
    CBitmap pictureBitmap;
    if (!background.CreateCompatibleDC(&dc) ||
        !backgroundBitmap.CreateCompatibleBitmap(&dc, w, h) || !picture.CreateCompatibleDC(&dc) ||
        !pictureBitmap.CreateCompatibleBitmap(&dc, w, h)) {
        LogWarning("document", "image clip thumbnail: no off-screen bitmaps of %dx%d", w, h);
        return;
    }
    // The previous bitmaps are remembered because GDI does not delete a bitmap while it is
    // selected into a device context; both are put back at the end, before the destructors run.
    CBitmap* previousBackground = background.SelectObject(&backgroundBitmap);
    CBitmap* previousPicture = picture.SelectObject(&pictureBitmap);
    // What is already painted is copied first, so a faded picture blends with the clip body
    // beneath it.
    background.BitBlt(0, 0, w, h, &dc, thumb.left, thumb.top, SRCCOPY);

    const COLORREF fill = m_enabled ? CUITheme::GetColor077() : CUITheme::GetColor057();
    // The fill covers the whole area and remains as the picture when there is no image item or no
    // thumbnail. Its colour depends on whether the clip is enabled.
    picture.FillSolidRect(0, 0, w, h, fill);
    if (const CImageInfo* item = ImageItem())
        if (const CDIBPtr image = item->GetThumbnail())
            DrawDIBToDC(image, picture.GetSafeHdc(), CRect(0, 0, w, h), COLORONCOLOR, &fill);

    {
        // The block ends the GDI+ objects before plain GDI reads the background again in the
        // BitBlt below.
        const std::unique_ptr<Gdiplus::Bitmap> source =
            Gdiplus::Bitmap::FromHBITMAP(static_cast<HBITMAP>(pictureBitmap), nullptr);
        Gdiplus::Graphics graphics(background.GetSafeHdc());
        graphics.SetInterpolationMode(Gdiplus::InterpolationModeNearestNeighbor);
        graphics.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
        Gdiplus::ColorMatrix matrix = {
            {{1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, 0, 1, 0, 0}, {0, 0, 0, 1, 0}, {0, 0, 0, 0, 1}}};
        // This matrix entry scales the alpha. At 0.34 a picture value of 200 over a background of
        // 100 gives about 134; at 1 the picture covers the background.
        matrix.m[3][3] = ShowsHighlight() && m_highlighted ? kHighlightAlpha : 1.0f;
        Gdiplus::ImageAttributes attributes;
        attributes.SetWrapMode(Gdiplus::WrapModeTileFlipXY);
        attributes.SetColorMatrix(&matrix);
        if (source)
            graphics.DrawImage(source.get(), Gdiplus::Rect(0, 0, w, h), 0, 0, w, h,
                               Gdiplus::UnitPixel, &attributes);
    }
    dc.BitBlt(thumb.left, thumb.top, visible, h, &background, 0, 0, SRCCOPY);
    picture.SelectObject(previousPicture);
    background.SelectObject(previousBackground);
}

// --- mouse ------------------------------------------------------------------------------------

bool CTImage::PropertyRowsHit(POINT point) const {
    return HitTestPropertyRows(point) != 0;
}

// The first match takes the press: property rows, then an animation, then the trim handles or the
// body, and last a transition bar. OnLButtonUp has to follow the same targets, because it finishes
// what was begun here.
int CTImage::OnLButtonDown(POINT point, unsigned keyFlags) {
    if (!IsEditable() || !m_propertyController)
        return 0;
    CTrackViewerLink* view = ViewOf(*this);
    if (InRowsOffToggle(*this, point)) {
        CLayerProperty* property = m_propertyController->HitTestLayerProperty(point);
        if (!property)
            return 0;
        DeselectDocument(*this);
        property->SetSelected(1);
        if (view)
            view->SetPressedProperty(property);
        // A hit reported by the property starts a resize; elsewhere on the bar the point is kept
        // as the starting point for later mouse moves.
        if (property->HitTest(point)) {
            if (view)
                view->SetDragMode(CTrackViewerLink::kDragResize);
        } else {
            property->SetLastMousePoint(point);
        }
        return 1;
    }
    if (const std::shared_ptr<CAnimationProperty> animation = GetAnimationAt(point)) {
        int wasSelected = 0;
        PressAnimation(*this, animation, point, keyFlags, wasSelected);
        // Remembered for presses with Shift or Ctrl, so that the release can tell an animation
        // selected before from one this press has just selected.
        if (HasShiftOrCtrl(keyFlags))
            m_animationSelectedAtMouseDown = wasSelected;
        return 1;
    }

    const int onHandle = HitTestTrimHandles(point);
    CTransitionProperty* bar = TransitionBarAt(*this, point);
    // A trim handle wins over a transition bar beneath it, so clip edges stay reachable. The
    // callback given to PressBody marks the key frame at the playhead's time, if there is a
    // playhead.
    if (onHandle || !bar)
        return PressBody(*this, m_selectedAtMouseDown, point, keyFlags, [this] {
            if (CAnimationPropertyController* animations =
                    m_propertyController->GetAnimationController())
                if (const CTimelinePlayheadItem* playhead =
                        m_document ? m_document->GetPlayhead() : nullptr)
                    animations->MarkKeyFrameAt(playhead->GetTime());
        });
    PressTransition(*this, *bar, point, TransitionTip::kAtOuterEnd);
    return 1;
}

int CTImage::OnLButtonUp(POINT point, unsigned keyFlags) {
    if (!IsEditable() || !m_propertyController)
        return 0;
    const CTrackViewerLink* view = ViewOf(*this);
    if (InRowsOffToggle(*this, point))
        return 0;
    if (OnStripOrToggle(*this, point))
        return ToggleRowsOnRelease(*this, point) ? 1 : 0;
    // After a drag the release must not count as a click, or it would change the selection.
    if (view && view->HasDragMoved())
        return 0;
    if (const std::shared_ptr<CAnimationProperty> animation = GetAnimationAt(point)) {
        ReleaseAnimation(*this, animation, keyFlags, m_animationSelectedAtMouseDown);
        return 1;
    }
    CTransitionProperty* bar = TransitionBarAt(*this, point);
    if (bar && !HitTestTrimHandles(point)) {
        const POINT down = view ? view->GetButtonDownPoint() : POINT{};
        // The pair is selected for a click in place: press and release points have to be equal,
        // and the bar's own HitTest must not claim the point. The release counts as handled in
        // either case.
        if (!bar->HitTest(point) && view && down.x == point.x && down.y == point.y)
            SelectTransitionPair(*this, *bar);
        return 1;
    }
    if (HasShiftOrCtrl(keyFlags)) {
        // A clip that this very press selected stays selected; one that was selected before is
        // toggled off.
        if (!m_selectedAtMouseDown)
            return 0;
        SetSelected(0);
        return 1;
    }
    if (!IsSelected())
        return 0;
    // A plain click on a selected clip reduces a multiple selection to this clip. This waits for
    // the release so that a press can still drag the whole selection, and the document is cleared
    // first because that covers this clip too.
    DeselectDocument(*this);
    SetSelected(1);
    return 1;
}

int CTImage::OnRButtonDown(POINT point, unsigned keyFlags) {
    if (!IsEditable() || !m_propertyController)
        return 0;
    if (PropertyRowsHit(point)) {
        CLayerProperty* property = m_propertyController->HitTestLayerProperty(point);
        if (!property)
            return 0;
        DeselectDocument(*this);
        property->SetSelected(1);
        return 1;
    }
    if (const std::shared_ptr<CAnimationProperty> animation = GetAnimationAt(point)) {
        RightPressAnimation(*this, animation);
        return 1;
    }
    if (CTransitionProperty* bar = TransitionBarAt(*this, point)) {
        DeselectDocument(*this);
        bar->SetSelected(1);
        return 1;
    }
    // An already selected clip leaves the selection untouched, so a multiple selection survives
    // the right click.
    if (IsSelected())
        return 0;
    // With Shift or Ctrl the clip joins the selection; otherwise it replaces it.
    if (HasShiftOrCtrl(keyFlags))
        ClearUnselectedPropertySelections(*this);
    else
        DeselectDocument(*this);
    SetSelected(1);
    return 1;
}

int CTImage::OnRButtonUp(POINT point, unsigned keyFlags) {
    // The base may use up the release, and then no menu opens. Otherwise the most specific target
    // under the pointer picks the menu: animation, transition, property row, and the clip's
    // general menu when none of them applies.
    if (CTMedia::OnRButtonUp(point, keyFlags))
        return 1;
    CTrackViewerLink* view = ViewOf(*this);
    if (!view)
        return 1;
    if (CanAddAnimation())
        if (std::shared_ptr<CAnimationProperty> animation = GetAnimationAt(point)) {
            view->PopupAnimationMenu(*this, std::move(animation));
            return 1;
        }
    if (CanAddTransition())
        if (CTransitionProperty* bar = TransitionBarAt(*this, point)) {
            view->PopupTransitionMenu(*this, bar);
            return 1;
        }
    if (IsEditable() && m_propertyController && PropertyRowsHit(point))
        if (CLayerProperty* property = m_propertyController->HitTestLayerProperty(point)) {
            view->PopupEffectMenu(*this, property);
            return 1;
        }
    view->PopupElementMenu(*this);
    return 1;
}

void CTImage::HitTest(POINT point, CElementHitRecord& record) {
    // The element is recorded even for a clip that can't be edited; the other fields stay as the
    // caller set them in that case.
    record.element = this;
    if (!IsEditable() || !m_propertyController)
        return;
    // Independent of the chain below, so a point can be over the strip and also match one of the
    // targets there.
    if (OnStripOrToggle(*this, point))
        record.overStrip = 1;
    // The first match wins, with the trim handles ahead of everything else, as they also come
    // before the transition bars on a press.
    if (HitTestTrimHandles(point)) {
        record.mode = CElementHitRecord::kTrim;
    } else if (const std::shared_ptr<CAnimationProperty> animation = GetAnimationAt(point)) {
        record.animation = animation;
        if (m_propertyController->GetAnimationController()->HitTest(point))
            record.mode = CElementHitRecord::kTrim;
    } else if (const std::shared_ptr<CBehaviorProperty> behavior =
                   m_propertyController->HitTestBehavior(point)) {
        record.behavior = behavior;
        record.behaviorPart = behavior->FormatTooltip(point);
    } else if (CTransitionProperty* bar = TransitionBarAt(*this, point)) {
        record.transition = bar;
        if (m_propertyController->HitTestTransition(point))
            record.mode = CElementHitRecord::kTrim;
    } else if (PropertyRowsHit(point)) {
        record.overRows = 1;
        if (CLayerProperty* property = m_propertyController->HitTestLayerProperty(point))
            if (property->HitTest(point))
                record.mode = CElementHitRecord::kTrim;
    }
}

int CTImage::IsInCurrentDocument() const {
    if (!m_document || m_document != GetCurrentDocument())
        return 0;
    // Although the method is const and reads like a query, it can change the transitions'
    // durations, so calling it is not free of effects.
    if (CTransitionPropertyController* transitions =
            m_propertyController ? m_propertyController->GetTransitionController() : nullptr)
        transitions->SyncPartnerDurations();
    return 1;
}

// --- sizes ------------------------------------------------------------------------------------

std::uint64_t CTImage::GetMediaSize() const {
    // Zero stands for a clip without a media item. A 1920x1080 picture gives 1920 in the low half
    // and 1080 in the high half.
    if (!m_mediaInfo)
        return 0;
    return PackSize(static_cast<std::uint32_t>(m_mediaInfo->GetWidth()),
                    static_cast<std::uint32_t>(m_mediaInfo->GetHeight()));
}

std::uint64_t CTImage::GetWorkingSize() const {
    if (!m_mediaInfo)
        return 0;
    const CSize size = WorkingSizeOf(m_mediaInfo->GetWidth(), m_mediaInfo->GetHeight());
    return PackSize(static_cast<std::uint32_t>(size.cx), static_cast<std::uint32_t>(size.cy));
}

CSize CTImage::GetFitSize() const {
    float w = m_mediaInfo ? static_cast<float>(m_mediaInfo->GetWidth()) : 0.0f;
    float h = m_mediaInfo ? static_cast<float>(m_mediaInfo->GetHeight()) : 0.0f;
    // The same limit as in WorkingSizeOf, but the sides stay floats here, so truncation happens
    // once, at the end, and not before crop and zoom are applied.
    if (w > kMaxWorkingSide || h > kMaxWorkingSide) {
        const float s = std::min(kMaxWorkingSide / w, kMaxWorkingSide / h);
        if (s < 1.0f) {
            w *= s;
            h *= s;
        }
    }
    const std::shared_ptr<CImageProperty> image =
        m_propertyController ? m_propertyController->GetImageProperty() : nullptr;
    if (!image)
        return CSize(static_cast<int>(w), static_cast<int>(h));
    const CImageTransform& t = image->m_transform;
    // A zero denominator counts as no zoom, as everywhere the image property is read.
    const bool noZoom = image->m_internalZoomDen == 0;
    // Numerator and denominator are replaced together, so the zoom becomes 1 and the division
    // below can't be by zero.
    const auto zoomNum = noZoom ? 1.0f : static_cast<float>(image->m_internalZoomNum);
    const auto zoomDen = noZoom ? 1.0f : static_cast<float>(image->m_internalZoomDen);
    // The crop edges are fractions of the side. A 3840x2160 picture is first limited to 1920x1080;
    // a crop from 0.25 to 0.75 across at scale 1 and zoom 3/2 gives a width of 1440, and the
    // uncropped height becomes 1620.
    const float width = zoomNum * ((t.cropright - t.cropleft) * w * t.xscale) / zoomDen;
    const float height = zoomNum * ((t.cropbottom - t.croptop) * h * t.yscale) / zoomDen;
    return CSize(static_cast<int>(width), static_cast<int>(height));
}
