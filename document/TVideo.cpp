/*
 * Implements the video clip of the timeline: its times, sizes, thumbnail, project file data,
 * cutting and drawing. Changes of time go through MoveTo, SetBegin and SetEnd, which write the
 * range under the transition lock and then tell the property controller. Cutting never alters the
 * clip itself: each piece starts as a CloneVideo copy, is trimmed, loses the transition at the cut
 * and is moved into place last. The thumbnail begins as the media item's picture and is replaced
 * by the cached frame of the in-point once GetCachedThumbnail finds one.
 */
#include "document/TVideo.h"

#include "controls/DpiScale.h"
#include "document/CurrentDocument.h"
#include "document/EngineCell.h"
#include "document/FrameCacheKey.h"
#include "document/JsonRead.h"
#include "document/MediaFrameCacheManager.h"
#include "document/MediaInfo.h"
#include "document/MediaInfoManager.h"
#include "document/SoundClipParts.h"
#include "document/TDocument.h"
#include "document/TImage.h"
#include "document/TTrack.h"
#include "document/ThumbnailBitmaps.h"
#include "document/TrackElementFactory.h"
#include "document/TrackViewerLink.h"
#include "imaging/DIB.h"
#include "imaging/DedicatedConverters.h"
#include "platform/gdiplus/Gdiplus.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/WinGdi.h"
#include "platform/win/Log.h"
#include "properties/AnimationProperty.h"
#include "properties/BehaviorProperty.h"
#include "properties/ImageProperty.h"
#include "properties/PropertyController.h"
#include "properties/TransitionLock.h"
#include "properties/TransitionProperty.h"
#include "shell/MultiLanguage.h"

#include <algorithm>

using namespace soundclip;

namespace {

// Limit for each side in GetFitSize, applied before rotation, crop and zoom.
constexpr float kMaxWorkingSide = 1920.0f;
// The thumbnail's alpha while the clip is highlighted.
constexpr float kHighlightAlpha = 0.34f;

// Turns client coordinates into drawing coordinates; the rectangle comes by value, so the caller's
// stays as it was.
CRect Shifted(CRect rect, POINT origin) {
    rect.OffsetRect(-origin.x, -origin.y);
    return rect;
}

// Exchanges the two 32-bit halves, which swaps width and height whichever half holds which:
// 0x0000000200000001 becomes 0x0000000100000002.
std::uint64_t Swapped(std::uint64_t packed) {
    return (packed >> 32) | (packed << 32);
}

} // namespace

CTVideo::CTVideo(CTContainer* parent, CTDocument* document, CMediaInfo* item)
    : CTAudioStream(parent, document, item) {
    m_type = kElementVideo;
    // A handle borrowed from the media item; m_cachedThumbnail stays empty until a cached frame
    // takes its place.
    m_thumbnail = ItemThumbnail();
    SetPropertyController(std::make_unique<CPropertyController>(this));
}

CTVideo::~CTVideo() {
    // The watcher reads the clip until it has stopped.
    StopWaveformWatcher();
    ReleaseThumbnail();
}

std::shared_ptr<CTVideo> CTVideo::Narrow(const std::shared_ptr<CTElement>& element) {
    return std::dynamic_pointer_cast<CTVideo>(element);
}

CVideoInfo* CTVideo::VideoItem() const {
    return dynamic_cast<CVideoInfo*>(m_mediaInfo);
}

HBITMAP CTVideo::ItemThumbnail() const {
    const CVideoInfo* item = VideoItem();
    return item ? item->GetThumbnailBitmap() : nullptr;
}

// Both members go together, because m_thumbnail may be the handle inside m_cachedThumbnail. The
// handle is not deleted here, since it may equally belong to the media item.
void CTVideo::ReleaseThumbnail() {
    m_cachedThumbnail.reset();
    m_thumbnail = nullptr;
}

// --- state and capabilities -------------------------------------------------------------------

void CTVideo::SetSelected(int selected) {
    CTAudioStream::SetSelected(selected);
    // Asks for the resulting state instead of trusting the argument. Only a clip that ends up
    // unselected goes on to leave envelope editing and clear its animation selection.
    if (IsSelected())
        return;
    if (CAudioProperty* audio = GetAudioProperty())
        audio->SetEnvelopeEditing(0);
    if (CAnimationPropertyController* animations =
            m_propertyController ? m_propertyController->GetAnimationController() : nullptr)
        animations->UpdateSelection({});
}

std::shared_ptr<CAnimationProperty> CTVideo::GetAnimationAt(POINT point) const {
    return m_propertyController ? m_propertyController->HitTestAnimation(point) : nullptr;
}

CString CTVideo::GetTypeDisplayName() const {
    const std::shared_ptr<CMultiLanguage> language = GetMultiLanguage();
    return language ? language->GetString(L"Common", L"IDS_ELEMENT_TYPE_VIDEO", L"VIDEO")
                    : CString(L"VIDEO");
}

int CTVideo::CanAddFilter(int filterId) const {
    return IsEditable() && m_propertyController &&
           m_propertyController->CanAddFilterLayer(filterId);
}

int CTVideo::CanAddAnimation() const {
    return CTImage::VisualClipTakesAnimation(*this);
}

int CTVideo::CanAddBehavior(int presetId) const {
    return CTImage::VisualClipTakesBehavior(*this, presetId);
}

// Tells whether the media has a sound part, even when the clip's sound is switched off;
// IsEnvelopeActive is the test for sound in use.
int CTVideo::HasAudio() const {
    return GetAudioMediaInfo() != nullptr;
}

CAudioInfo* CTVideo::GetAudioMediaInfo() const {
    const CVideoInfo* item = VideoItem();
    // The list keeps the item, and the item its sound part, while clips use them.
    return item ? item->GetAudioInfo().get() : nullptr;
}

// A question with side effects: for a clip of the current document it also starts the waveform
// watcher, syncs the transition partners and fetches the thumbnail. For any other document it
// returns 0 and does none of this.
int CTVideo::IsInCurrentDocument() const {
    if (!m_document || m_document != GetCurrentDocument())
        return 0;
    // The question doubles as the track's "you were added" call, made on its own children.
    auto* self = const_cast<CTVideo*>(this);
    if (IsEnvelopeActive())
        self->StartWaveformWatcher();
    if (CTransitionPropertyController* transitions =
            m_propertyController ? m_propertyController->GetTransitionController() : nullptr)
        transitions->SyncPartnerDurations();
    // The lookup itself installs a cached frame when there is one; only a miss on loaded media
    // queues new work.
    if (!self->GetCachedThumbnail() && m_mediaInfo &&
        m_mediaInfo->GetLoadState() == MediaLoadState::Loaded)
        QueueThumbnail();
    return 1;
}

// --- sizes ------------------------------------------------------------------------------------

int CTVideo::GetRotation() const {
    const CVideoInfo* item = VideoItem();
    return item ? item->GetRotation() : 0;
}

// True for 90, 270 and -90, false for 0 and 180, and false for an angle such as 45 that is no
// multiple of 90.
bool CTVideo::IsQuarterTurned() const {
    const int rotation = GetRotation();
    return rotation % 90 == 0 && rotation % 180 != 0;
}

std::uint64_t CTVideo::GetMediaSize() const {
    if (!m_mediaInfo)
        return 0;
    return CTImage::PackSize(static_cast<std::uint32_t>(m_mediaInfo->GetWidth()),
                             static_cast<std::uint32_t>(m_mediaInfo->GetHeight()));
}

// A 1920x1080 file stored with a rotation of 90 is reported as 1080x1920.
std::uint64_t CTVideo::GetDisplaySize() const {
    return IsQuarterTurned() ? Swapped(GetMediaSize()) : GetMediaSize();
}

std::uint64_t CTVideo::GetWorkingSize() const {
    if (!m_mediaInfo)
        return 0;
    const CSize size = CTImage::WorkingSizeOf(m_mediaInfo->GetWidth(), m_mediaInfo->GetHeight());
    return CTImage::PackSize(static_cast<std::uint32_t>(size.cx),
                             static_cast<std::uint32_t>(size.cy));
}

std::uint64_t CTVideo::GetDisplayWorkingSize() const {
    return IsQuarterTurned() ? Swapped(GetWorkingSize()) : GetWorkingSize();
}

// Example: 3840x2160 is scaled by min(0.5, 0.89) = 0.5 to 1920x1080, and a quarter turn makes it
// 1080x1920. A crop from 0.25 to 0.75 across, full height, scales of 1 and a zoom of 2/1 then give
// 2 x 0.5 x 1080 = 1080 by 2 x 1920 = 3840.
CSize CTVideo::GetFitSize() const {
    float w = m_mediaInfo ? static_cast<float>(m_mediaInfo->GetWidth()) : 0.0f;
    float h = m_mediaInfo ? static_cast<float>(m_mediaInfo->GetHeight()) : 0.0f;
    if (w > kMaxWorkingSide || h > kMaxWorkingSide) {
        const float s = std::min(kMaxWorkingSide / w, kMaxWorkingSide / h);
        if (s < 1.0f) {
            w *= s;
            h *= s;
        }
    }
    // Swapped before the crop and scale are applied, so those act on the axes as displayed.
    if (IsQuarterTurned())
        std::swap(w, h);
    const std::shared_ptr<CImageProperty> image =
        m_propertyController ? m_propertyController->GetImageProperty() : nullptr;
    // Without an image property there is no crop or zoom. Adding 0.5 before the cast rounds to the
    // nearest pixel instead of cutting off the fraction.
    if (!image)
        return CSize(static_cast<int>(w + 0.5f), static_cast<int>(h + 0.5f));
    const CImageTransform& t = image->m_transform;
    // A zero denominator counts as no zoom, as everywhere the image property is read.
    const bool noZoom = image->m_internalZoomDen == 0;
    const auto zoomNum = noZoom ? 1.0f : static_cast<float>(image->m_internalZoomNum);
    const auto zoomDen = noZoom ? 1.0f : static_cast<float>(image->m_internalZoomDen);
    const float width = zoomNum * ((t.cropright - t.cropleft) * w * t.xscale) / zoomDen;
    const float height = zoomNum * ((t.cropbottom - t.croptop) * h * t.yscale) / zoomDen;
    return CSize(static_cast<int>(width + 0.5f), static_cast<int>(height + 0.5f));
}

// --- times ------------------------------------------------------------------------------------

void CTVideo::LayoutOnTrack(const RECT& trackRow) {
    // The base class comes first, as the thumbnail and name are placed from the position it sets;
    // the name in turn needs the thumbnail's right edge.
    CTAudioStream::LayoutOnTrack(trackRow);
    LayoutThumbnailRect();
    const CRect body = GetBodyRect();
    // With m_x = 200 and unscaled steps, the name starts at 290 beside a thumbnail ending at 280,
    // and at 210 when there is no thumbnail.
    m_nameRect.left =
        (m_thumbnailRect.IsRectEmpty() ? m_x : m_thumbnailRect.right) + CDpiScale::ScaleXByStep(10);
    m_nameRect.right = m_x + m_width;
    m_nameRect.top = body.top + CDpiScale::ScaleYByStep(3);
    m_nameRect.bottom = body.bottom - CDpiScale::ScaleYByStep(3);
    if (!m_propertyController)
        return;
    if (m_propertyController->m_freezeFrameController)
        m_propertyController->m_freezeFrameController->LayoutAll(body);
    m_propertyController->LayoutTransitions();
    if (IsEnvelopeActive())
        m_propertyController->LayoutEnvelopePoints();
    m_propertyController->LayoutAnimations();
    m_propertyController->LayoutBehaviors();
}

// Keeps the clip's length. A clip whose begin and end are still equal takes the media's duration
// instead: an empty range moved to 5 s with 10 s of media becomes 5..15 s.
void CTVideo::MoveTo(const CTimeStamp& time) {
    {
        // Partner searches on other threads compare clip ranges.
        const auto lock = LockTransitions();
        CTimeStamp length = m_end.Minus(m_begin);
        if (length == CTimeStamp())
            length = MediaDurationToTime(m_mediaInfo ? m_mediaInfo->GetDuration() : 0.0);
        m_begin = time;
        m_end = m_begin.Plus(length);
    }
    // Called after the lock's scope has closed, so the controller's own work does not run under
    // it. The same holds for the two setters below.
    if (m_propertyController)
        m_propertyController->OnElementMoved(m_begin, m_end);
}

// Moves one edge only; the end and the in-point stay, so a caller that trims the front has to set
// the in-point as well. Unlike MoveTo, it notifies the controller only when the time really
// changed.
void CTVideo::SetBegin(const CTimeStamp& time) {
    bool changed;
    {
        const auto lock = LockTransitions();
        changed = !(time == m_begin);
        m_begin = time;
    }
    if (changed && m_propertyController)
        m_propertyController->OnElementTrimmed(m_begin, m_end);
}

// The internal end is not adjusted here; the cutting methods set it themselves after calling this.
void CTVideo::SetEnd(const CTimeStamp& time) {
    bool changed;
    {
        const auto lock = LockTransitions();
        changed = !(time == m_end);
        m_end = time;
    }
    if (changed && m_propertyController)
        m_propertyController->OnElementTrimmed(m_begin, m_end);
}

// The in-point is part of the thumbnail's cache key, so a new one needs another lookup. On a miss
// the old picture stays while the new frame is queued.
void CTVideo::SetInPoint(const CTimeStamp& time) {
    m_inPoint = time;
    if (!GetCachedThumbnail() && m_mediaInfo &&
        m_mediaInfo->GetLoadState() == MediaLoadState::Loaded)
        QueueThumbnail();
}

void CTVideo::QueueThumbnail() const {
    if (CMediaInfoManager* list = m_document ? m_document->GetMediaInfoManager() : nullptr)
        list->QueueThumbnailFrames(*this);
}

void CTVideo::FillEngineCell(QorVE::layer::QorVECell& cell) {
    CMediaCellRequest request;
    request.path = m_name;
    // The gain callback is asked for only when the media has a sound part and its envelope is in
    // use; otherwise the plain video kind is enough.
    if (GetAudioMediaInfo() && IsEnvelopeActive()) {
        request.kind = QorVE::layer::kMediaKindVideoWithGain;
        request.gainCallback = true;
    } else {
        request.kind = QorVE::layer::kMediaKindVideo;
    }
    request.setRotation = true;
    request.rotation = static_cast<UINT>(GetRotation());
    // The request only borrows the freeze frame controller, which the property controller goes on
    // owning.
    if (m_propertyController)
        request.freezeFrames = m_propertyController->m_freezeFrameController.get();
    if (!FillMediaEngineCell(*this, cell, request))
        LogWarning("document", "video clip %d: no cell media for \"%s\"", m_id,
                   m_name.ToUtf8().c_str());
}

// --- project file -----------------------------------------------------------------------------

void CTVideo::WriteJson(Json::Value& object, int isZip) const {
    CTAudioStream::WriteJson(object, isZip);
    // Media without a sound part gets neither key, which ReadJson tells apart from a stored
    // "audioEnable" of 0.
    if (!HasAudio())
        return;
    const int active = IsEnvelopeActive();
    object["audioEnable"] = active ? 1 : 0;
    Json::Value points; // null while the sound is off
    if (active)
        GetAudioProperty()->Save(points);
    object["attributesAudioControlPoints"] = std::move(points);
}

void CTVideo::ReadJson(const Json::Value& object, ProgressReporterFn reporter, void* context,
                       const CString& projectPath) {
    CTAudioStream::ReadJson(object, reporter, context, projectPath);
    ReadInternalTimes(object);
    CAudioProperty* audio = GetAudioProperty();
    // A missing key leaves the sound as the clip was created with.
    if (!JsonMember(object, "audioEnable").isNull() && audio)
        audio->SetSoundOn(JsonBool(object, "audioEnable") ? 1 : 0);
    // Sound that is off is represented by having no audio property. The return is needed: audio
    // must not be used once the property is removed.
    if (!audio || !audio->IsSoundOn()) {
        if (m_propertyController)
            m_propertyController->RemoveAudioProperty();
        return;
    }
    const Json::Value& points = JsonMember(object, "attributesAudioControlPoints");
    // Reached only with the sound on; null points leave the envelope the property already has.
    if (!points.isNull())
        audio->Load(points);
}

void CTVideo::ReadJsonV3(const Json::Value& object, ProgressReporterFn reporter, void* context,
                         const CString& projectPath) {
    CTAudioStream::ReadJsonV3(object, reporter, context, projectPath);
    ReadInternalTimes(object);
    // The older form stops here for media without sound, while ReadJson goes on and removes the
    // audio property in that case.
    if (!HasAudio())
        return;
    CAudioProperty* audio = GetAudioProperty();
    if (!JsonMember(object, "audioEnable").isNull() && audio)
        audio->SetSoundOn(JsonBool(object, "audioEnable") ? 1 : 0);
    if (!audio || !audio->IsSoundOn()) {
        if (m_propertyController)
            m_propertyController->RemoveAudioProperty();
        return;
    }
    const Json::Value& points = JsonMember(object, "attributesAudioControlPoints");
    if (!points.isNull())
        audio->LoadV3(points);
}

// --- clone and split --------------------------------------------------------------------------

std::shared_ptr<CTElement> CTVideo::Clone() {
    return CloneVideo();
}

// Builds the copy through the factory with the same parent track and media item, but does not add
// it to the track; that is left to the caller. The result is null without a factory or when the
// factory gives no video clip, so each caller tests it.
std::shared_ptr<CTVideo> CTVideo::CloneVideo() const {
    ITrackElementFactory* factory = GetTrackElementFactory();
    if (!factory)
        return {};
    std::shared_ptr<CTVideo> copy = Narrow(
        factory->CreateMediaElement(m_document, dynamic_cast<CTTrack*>(m_parent), m_mediaInfo));
    if (!copy)
        return {};
    copy->SetName(m_name);
    // The times are set before the properties are copied, so the trim notices these setters send
    // reach the copy's fresh controller and not the copied properties.
    copy->SetBegin(m_begin);
    copy->SetEnd(m_end);
    copy->SetInPoint(m_inPoint);
    copy->SetInternalEnd(m_internalEnd);
    // Keeps the sound of a muted clip from coming back in its copy, whose own audio property may
    // have been made on creation.
    if (!IsEnvelopeActive() && copy->m_propertyController)
        copy->m_propertyController->RemoveAudioProperty();
    if (copy->m_propertyController && m_propertyController)
        copy->m_propertyController->CopyFrom(*m_propertyController);
    return copy;
}

// Used for the side where a piece was cut: that edge is no longer an edge of the original clip, so
// its transition must not stay. A clip without a transition controller is left alone.
void CTVideo::DropTransition(CTElement& copy, int direction) {
    if (CPropertyController* controller = copy.GetPropertyController())
        if (CTransitionPropertyController* transitions = controller->GetTransitionController())
            transitions->RemoveAt(direction);
}

std::shared_ptr<CTVideo> CTVideo::HeadPiece(const CTimeStamp& cut) const {
    std::shared_ptr<CTVideo> piece = CloneVideo();
    if (!piece)
        return {};
    KeepHeadTo(*this, *piece, cut);
    DropTransition(*piece, CTransitionProperty::kEnd);
    // Comes last because it keeps the trimmed length and reports the piece's final range to its
    // controller.
    piece->MoveTo(m_begin);
    return piece;
}

// The cut and the new place are separate: with a clip at 0..10, a cut at 6 and moveTo 4, the part
// 6..10 ends up at 4..8.
std::shared_ptr<CTVideo> CTVideo::TailPiece(const CTimeStamp& cut, const CTimeStamp& moveTo) const {
    std::shared_ptr<CTVideo> piece = CloneVideo();
    if (!piece)
        return {};
    KeepTailFrom(*this, *piece, cut);
    DropTransition(*piece, CTransitionProperty::kBegin);
    piece->MoveTo(moveTo);
    return piece;
}

// Copies the part of the clip inside from..to: for a clip at 10..30 and a range of 15..25 the copy
// sits at 15..25. A range that covers the clip gives a full copy with both transitions. Overlap is
// not tested here, so the range has to meet the clip.
std::shared_ptr<CTElement> CTVideo::ClonePart(int whole, const CTimeStamp& from,
                                              const CTimeStamp& to) {
    std::shared_ptr<CTVideo> copy = CloneVideo();
    if (!copy || whole)
        return copy;
    const bool startsInside = from.IsAfter(m_begin);
    const bool endsInside = to.IsBefore(m_end);
    if (!startsInside && !endsInside)
        return copy;
    if (startsInside) {
        KeepTailFrom(*this, *copy, from);
        DropTransition(*copy, CTransitionProperty::kBegin);
    }
    if (endsInside) {
        // Measured from the copy's own begin and in-point.
        copy->SetEnd(to);
        // Follows the new length, so SetEnd has to come first.
        copy->SetInternalEnd(copy->GetInPoint().Plus(ScaleBySpeed(copy->GetDuration(), 1)));
        DropTransition(*copy, CTransitionProperty::kEnd);
    }
    copy->MoveTo(startsInside ? from : m_begin);
    return copy;
}

// Leaves what remains of the clip once from..to is taken out, with the gap closed: 0..10 without
// 4..6 gives a head at 0..4 and the tail 6..10 moved to 4..8. A range covering the whole clip adds
// no piece.
void CTVideo::PiecesOutside(std::vector<std::shared_ptr<CTElement>>& pieces, const CTimeStamp& from,
                            const CTimeStamp& to) {
    const bool startsInside = from.IsAfter(m_begin);
    const bool endsInside = to.IsBefore(m_end);
    // Only a piece that stands alone keeps the clip's selection.
    const int selected = startsInside && endsInside ? 0 : IsSelected();
    if (startsInside)
        if (std::shared_ptr<CTVideo> head = HeadPiece(from)) {
            head->SetSelected(selected);
            pieces.push_back(std::move(head));
        }
    if (endsInside)
        if (std::shared_ptr<CTVideo> tail = TailPiece(to, from)) {
            tail->SetSelected(selected);
            pieces.push_back(std::move(tail));
        }
}

// As PiecesOutside, but the gap closes only with ripple set: 0..10 without 4..6 puts the tail at
// 4..8 with ripple and leaves it at 6..10 without.
void CTVideo::PiecesOutsideRipple(std::vector<std::shared_ptr<CTElement>>& pieces,
                                  const CTimeStamp& from, const CTimeStamp& to, int ripple) {
    const bool startsInside = from.IsAfter(m_begin);
    const bool endsInside = to.IsBefore(m_end);
    const int selected = IsSelected();
    if (startsInside)
        if (std::shared_ptr<CTVideo> head = HeadPiece(from)) {
            head->SetSelected(selected);
            pieces.push_back(std::move(head));
        }
    if (endsInside)
        if (std::shared_ptr<CTVideo> tail = TailPiece(to, ripple ? from : to)) {
            // With pieces on both sides the selection stays with the head alone.
            tail->SetSelected(startsInside ? 0 : selected);
            pieces.push_back(std::move(tail));
        }
}

void CTVideo::SplitAt(std::vector<std::shared_ptr<CTElement>>& pieces, const CTimeStamp& t) {
    SplitAtAndMove(pieces, t, t);
}

void CTVideo::SplitAtAndMove(std::vector<std::shared_ptr<CTElement>>& pieces, const CTimeStamp& t,
                             const CTimeStamp& newBegin) {
    // Both copies are made before either is changed, so a failure adds nothing to pieces. The time
    // t is not checked and has to lie inside the clip.
    std::shared_ptr<CTVideo> left = CloneVideo();
    std::shared_ptr<CTVideo> right = CloneVideo();
    if (!left || !right)
        return;
    left->SetEnd(t);
    // One value serves as the left piece's internal end and the right piece's in-point, so the
    // media runs on across the cut without gap or repeat. For a clip at 10..30 with in-point 2,
    // cut at 16 and played at normal speed, it is 2 + 6 = 8.
    const CTimeStamp internal = left->GetInPoint().Plus(ScaleBySpeed(left->GetDuration(), 1));
    left->SetInternalEnd(internal);
    DropTransition(*left, CTransitionProperty::kEnd);
    right->SetBegin(t);
    right->SetInPoint(internal);
    DropTransition(*right, CTransitionProperty::kBegin);
    left->MoveTo(m_begin);
    // Keeps the right piece's length: its 16..30 moved to a newBegin of 20 becomes 20..34.
    right->MoveTo(newBegin);
    pieces.push_back(std::move(left));
    pieces.push_back(std::move(right));
}

int CTVideo::DragTrimHandle(POINT point) {
    const CTransitionPropertyController* transitions =
        m_propertyController ? m_propertyController->GetTransitionController() : nullptr;
    const CFreezeFramePropertyController* freezes =
        m_propertyController ? m_propertyController->m_freezeFrameController.get() : nullptr;
    // The transitions' total goes to the shared drag code as it is, the freeze frames' total
    // through ScaleBySpeed first; a clip without these controllers passes zero times.
    const CTimeStamp shortest = transitions ? transitions->GetTotalDuration() : CTimeStamp();
    const CTimeStamp frozen = freezes ? ScaleBySpeed(freezes->GetTotalDuration(), 1) : CTimeStamp();
    return DragSoundTrimHandle(*this, point, shortest, frozen);
}

// --- thumbnail --------------------------------------------------------------------------------

bool CTVideo::GetCachedThumbnail() {
    // The document's media list supplies the cache; without a list, the bin of the media item
    // does.
    CMediaInfoManager* list = m_document ? m_document->GetMediaInfoManager() : nullptr;
    const std::shared_ptr<CMediaFrameCacheManager> cache =
        list ? list->GetThumbnailCache()
             : (m_mediaInfo && m_mediaInfo->GetBin() ? m_mediaInfo->GetBin()->thumbnailCache
                                                     : nullptr);
    if (!cache || !m_mediaInfo)
        return false;
    // Clips of the same media with the same in-point share one key, and with it one bitmap.
    const CFrameKey key = MakeFrameKey(m_mediaInfo->GetId(), m_inPoint);
    CDIBPtr frame;
    if (!cache->GetFrame(key, frame, 1) || !frame)
        return false;
    std::shared_ptr<const CThumbnailBitmap> bitmap = ShareThumbnailBitmap(key, [&]() -> HBITMAP {
        // The alpha channel is dropped, as DrawAudioPart applies an alpha of its own. Only the
        // local pointer is replaced; the cached frame stays as it is.
        if (frame->GetBitCount() == 32) {
            CDIBPtr opaque = ConvertBGRA32ToBGR24(frame);
            if (!opaque) {
                LogWarning("document", "video clip %d: the cached frame could not be converted",
                           m_id);
                return nullptr;
            }
            frame = opaque;
        }
        const HBITMAP made = frame->CreateHBITMAP();
        if (!made)
            LogWarning("document", "video clip %d: no bitmap for the cached frame of %dx%d", m_id,
                       frame->GetWidth(), frame->GetHeight());
        return made;
    });
    if (!bitmap)
        return false;
    // Released only now that the new bitmap exists, so each failure above leaves the previous
    // thumbnail showing.
    ReleaseThumbnail();
    m_cachedThumbnail = std::move(bitmap);
    // This handle lives only as long as m_cachedThumbnail holds the bitmap.
    m_thumbnail = m_cachedThumbnail->Get();
    return true;
}

void CTVideo::RepaintThumbnail() {
    // Done before the early returns, so that the clip's entry goes even when nothing of it is on
    // screen to invalidate.
    if (m_document)
        m_document->GetDrawnBars().Drop(m_id);
    if (m_thumbnailRect.IsRectEmpty())
        return;
    CTrackViewerLink* view = m_document ? m_document->GetView() : nullptr;
    if (!view)
        return;
    CRect shown;
    const CRect rect = ContentToClient(m_thumbnailRect);
    const CRect viewRect = view->GetViewRect();
    if (shown.IntersectRect(&rect, &viewRect))
        view->InvalidateRect(shown);
}

// --- drawing ----------------------------------------------------------------------------------

void CTVideo::AddLook(CClipLook& look) const {
    CTAudioStream::AddLook(look);
    // The handle's value stands for the picture: putting in another thumbnail changes the look.
    look.Add(reinterpret_cast<std::intptr_t>(m_thumbnail));
}

// The order of the calls is the stacking order, each layer painting over the ones before it.
// Moving a call changes what hides what; the selection border comes last to stay on top.
void CTVideo::Draw(CDC& dc, POINT origin) {
    const CRect visible = GetVisibleClientRect();
    if (visible.IsRectEmpty())
        return;
    if (m_missing)
        DrawMissingMedia(dc, origin);
    else
        DrawBody(dc, origin);
    // An active envelope has to mean that the audio property exists, since the pointer is used
    // directly.
    if (IsEnvelopeActive())
        GetAudioProperty()->DrawEnvelope(dc, origin);
    if (m_propertyController && m_propertyController->m_freezeFrameController)
        m_propertyController->m_freezeFrameController->DrawAll(dc, visible, origin);
    DrawAudioPart(dc, origin);
    if (const CBehaviorPropertyController* behaviors =
            m_propertyController ? m_propertyController->GetBehaviorController() : nullptr) {
        // A behavior being previewed is drawn in place of the one the clip has.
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
    // While the envelope is being edited it is painted here too, above the name, highlight and
    // transitions.
    if (IsSelected() && IsEnvelopeEditing())
        m_propertyController->DrawAudioEnvelope(dc, origin);
    if (CAnimationPropertyController* animations =
            m_propertyController ? m_propertyController->GetAnimationController() : nullptr)
        animations->Draw(dc, origin);
    DrawSelectionBorder(dc, origin);
}

// Paints the thumbnail. The pixels already on dc are copied to an off-screen bitmap, the picture
// is blended over them there, and the visible columns are copied back in one step.
void CTVideo::DrawAudioPart(CDC& dc, POINT origin) {
    if (!m_thumbnail || m_thumbnailRect.IsRectEmpty())
        return;
    const CRect thumb = Shifted(ContentToClient(m_thumbnailRect), origin);
    const CRect client = Shifted(GetClientRect(), origin);
    // Stops one step short of the clip's right edge: with the edge at 300 and an 80 wide thumbnail
    // at 250, 300 - 250 - 1 = 49 columns show.
    const int visible =
        std::min(client.right - thumb.left - CDpiScale::ScaleXByStep(1), thumb.Width());
    if (visible < 1)
        return;
    const int w = thumb.Width();
    const int h = thumb.Height();
    const std::unique_ptr<Gdiplus::Bitmap> source =
        Gdiplus::Bitmap::FromHBITMAP(m_thumbnail, nullptr);
    if (!source)
        return;

    CDC background;
    CBitmap backgroundBitmap;
    if (!background.CreateCompatibleDC(&dc) ||
        !backgroundBitmap.CreateCompatibleBitmap(&dc, w, h)) {
        LogWarning("document", "video clip thumbnail: no off-screen bitmap of %dx%d", w, h);
        return;
    }
    CBitmap* previous = background.SelectObject(&backgroundBitmap);
    // Needed because a highlighted thumbnail is translucent and must blend with what was drawn
    // beneath it.
    background.BitBlt(0, 0, visible, h, &dc, thumb.left, thumb.top, SRCCOPY);
    {
        // The block ends the Graphics object before GDI reads the same bitmap in the BitBlt below,
        // so its drawing is finished by then.
        Gdiplus::Graphics graphics(background.GetSafeHdc());
        graphics.SetInterpolationMode(Gdiplus::InterpolationModeNearestNeighbor);
        graphics.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
        Gdiplus::ColorMatrix matrix = {
            {{1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, 0, 1, 0, 0}, {0, 0, 0, 1, 0}, {0, 0, 0, 0, 1}}};
        // This entry multiplies the picture's alpha; 1 leaves it unchanged.
        matrix.m[3][3] = ShowsHighlight() && m_highlighted ? kHighlightAlpha : 1.0f;
        Gdiplus::ImageAttributes attributes;
        attributes.SetWrapMode(Gdiplus::WrapModeTileFlipXY, Gdiplus::Color(0xff000000));
        attributes.SetColorMatrix(&matrix);
        // From the picture's own size: the cached frame is fitted into the thumbnail box, so
        // it may be smaller than the item's thumbnail.
        const INT sourceW = static_cast<INT>(source->GetWidth());
        const INT sourceH = static_cast<INT>(source->GetHeight());
        // Drawn at the full box size even when fewer columns are visible, so a short clip crops
        // its thumbnail instead of squeezing it.
        graphics.DrawImage(source.get(), Gdiplus::Rect(0, 0, w, h), 0, 0, sourceW, sourceH,
                           Gdiplus::UnitPixel, &attributes);
    }
    dc.BitBlt(thumb.left, thumb.top, visible, h, &background, 0, 0, SRCCOPY);
    // backgroundBitmap is destroyed before background, and GDI does not delete a bitmap that is
    // still selected into a DC.
    background.SelectObject(previous);
}
