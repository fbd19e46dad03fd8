/*
 * Keeps the layers of the canvas scene in track groups and answers questions about them by group,
 * by time or by LayerAddress. AddLayer builds a layer from a description, fits the element's image
 * property to the canvas and gives the layer a numbered name. Later calls supply pictures, report
 * what is active at a time, track the selection and pass transform or crop edits to the document.
 * The group list and the cached largest layer number are guarded by one critical section; a thread
 * may enter it again, so locking methods freely call each other. An edit runs in fixed order:
 * BeginEdit collects the element's values, the caller changes them, and FinishEdit previews or
 * commits them.
 */
#include "canvas/RFMultiLayerManager.h"

#include "canvas/RFAnnotationLayer.h"
#include "canvas/RFImageLayer.h"
#include "canvas/RFTextLayer.h"
#include "document/CanvasDimensionSettings.h"
#include "document/CurrentDocument.h"
#include "document/ImagePropertyEditor.h"
#include "document/TDocument.h"
#include "document/TElement.h"
#include "document/TimelineItems.h"
#include "imaging/DIB.h"
#include "platform/win/Log.h"
#include "properties/AnnotationProperty.h"
#include "properties/FilterProperty.h"
#include "properties/ImageProperty.h"
#include "properties/PropertyController.h"
#include "properties/PropertyLayer.h"
#include "properties/TransitionProperty.h"

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <limits>

namespace {

constexpr const char* kLog = "canvas";
constexpr const wchar_t* kLayerNameBase = L"Reelforge Layer";

// wcstol as Windows reads it: white space and a sign first, digits up to the first other
// character, 0 without digits, saturated to the 32-bit long of that platform.
std::int32_t ReadWideLong(const wchar_t* text) {
    const long value = std::wcstol(text, nullptr, 10);
    // Where long has 64 bits, a plain cast would wrap instead of saturating: 4294967301 would come
    // out as 5 and could pass for a real layer number.
    return static_cast<std::int32_t>(std::clamp<long>(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// Without a document or a playhead item the result is a default time stamp, so the playhead
// queries still run, just at that time.
CTimeStamp CurrentPlayhead() {
    const CTDocument* document = GetCurrentDocument();
    const CTimelinePlayheadItem* playhead = document ? document->GetPlayhead() : nullptr;
    return playhead ? playhead->GetTime() : CTimeStamp();
}

// True only while zoom is 1/1, both offsets are 0 and the transform has its default values.
// LayOutImageProperty takes this as leave to overwrite the layout with the description's; one
// changed value is enough to protect it.
bool IsUntouched(const CImageProperty& property) {
    return property.m_internalZoomNum == 1 && property.m_internalZoomDen == 1 &&
           property.m_internalOffsetX == 0 && property.m_internalOffsetY == 0 &&
           !property.m_transform.DiffersFromDefault();
}

// Gives null for a kind outside the five cases, which AddLayer uses to refuse the description
// before it touches the groups.
std::shared_ptr<CRFLayer> MakeLayerOfKind(int kind) {
    switch (kind) {
    case kLayerKindImage:
        return MakeSharedImageLayer();
    case kLayerKindMovingImage:
        return MakeSharedMovingImageLayer();
    case kLayerKindOverlay:
        return MakeSharedOverlayLayer();
    case kLayerKindText:
        return MakeSharedTextLayer();
    case kLayerKindAnnotation:
        return MakeSharedAnnotationLayer();
    default:
        return {};
    }
}

// The edit receiver of the element's document (the current one for an element without).
IImagePropertyEditor* EditorOf(const CTElement& element) {
    CTDocument* document = element.GetDocument();
    if (!document)
        document = GetCurrentDocument();
    // The cast gives null both when there is no document at all and when the document does not
    // take image edits; FinishEdit handles the two alike.
    return dynamic_cast<IImagePropertyEditor*>(document);
}

} // namespace

// What one edit carries from BeginEdit to FinishEdit. The shared pointer holds the element for the
// whole edit, since the raw controller pointer was obtained from it. The caller changes values in
// between.
struct CRFMultiLayerManager::EditTarget {
    std::shared_ptr<CTElement> element;
    CPropertyController* controller = nullptr;
    std::shared_ptr<CImageProperty> values;
};

CRFMultiLayerManager::CRFMultiLayerManager() {
    InitializeCriticalSection(&m_lock);
}

CRFMultiLayerManager::~CRFMultiLayerManager() {
    {
        // The groups are released here, in an inner scope, because members are otherwise destroyed
        // after the destructor body, when the critical section is already gone. The scope also
        // ends the lock before DeleteCriticalSection, which must not run on a section that is
        // still owned.
        CCriticalSectionLock lock(m_lock);
        m_groups.clear();
    }
    DeleteCriticalSection(&m_lock);
}

// The range is half open: the begin belongs to the layer, the end does not. Of two layers that
// meet at a cut, only the later one covers the cut time, and a layer of zero duration covers no
// time.
bool CRFMultiLayerManager::CoversTime(const CRFLayer& layer, const CTimeStamp& time) {
    const CTimeStamp begin = layer.GetBegin();
    const CTimeStamp end = begin.Plus(layer.GetDuration());
    return !time.IsBefore(begin) && time.IsBefore(end);
}

// --- building -----------------------------------------------------------------------------------

void CRFMultiLayerManager::Clear() {
    CCriticalSectionLock lock(m_lock);
    m_groups.clear();
    // The cached number described the layers just dropped; without the reset the next AddLayer
    // would go on counting from it instead of starting again.
    m_largestLayerNumber.reset();
}

void CRFMultiLayerManager::AdoptGroups(CRFMultiLayerManager& other) {
    // Adopting from itself would end in the clear below and lose every group, so that case leaves
    // early.
    if (&other == this)
        return;
    CCriticalSectionLock lock(m_lock);
    CCriticalSectionLock otherLock(other.m_lock);
    m_groups = std::move(other.m_groups);
    other.m_groups.clear();
    // Both scenes now hold different layers than when their numbers were scanned, so each scans
    // again at its next AddLayer.
    m_largestLayerNumber.reset();
    other.m_largestLayerNumber.reset();
}

// Appends an empty group and returns its index, or -1 when trackPosition is already the index of a
// group. The position is stored but does not place the group: with two groups present, position 5
// gives a group at index 2 whose trackIndex is 5.
int CRFMultiLayerManager::AddTrackGroup(int trackPosition) {
    CCriticalSectionLock lock(m_lock);
    if (trackPosition >= 0 && trackPosition < static_cast<int>(m_groups.size()))
        return -1;
    auto group = MakeSharedTrackGroup();
    group->trackIndex = trackPosition;
    m_groups.push_back(std::move(group));
    return static_cast<int>(m_groups.size()) - 1;
}

int CRFMultiLayerManager::AddLayer(const LayerDescription& description, int group,
                                   int awaitingFrame) {
    CCriticalSectionLock lock(m_lock);
    const std::shared_ptr<CRFLayer> layer = MakeLayerOfKind(description.kind);
    if (!layer) {
        LogWarning(kLog, "AddLayer: layer kind %d is not one of 1 to 5; nothing added",
                   description.kind);
        return -1;
    }
    // An index outside the list, such as -1, asks for a new group at the end. The index is
    // rewritten so that the layer goes into that group and the caller gets its real position back.
    if (group < 0 || group >= static_cast<int>(m_groups.size())) {
        m_groups.push_back(MakeSharedTrackGroup());
        group = static_cast<int>(m_groups.size()) - 1;
    }

    layer->SetElement(description.element);
    // Text layers take neither a picture nor a zoom and offset from the description. For the other
    // kinds, the layout goes to the element's image property when the layer has one at time 0, and
    // to the layer itself otherwise.
    if (description.kind != kLayerKindText) {
        layer->SetImage(description.image, awaitingFrame, 0);
        // Without a picture the media size is 0 by 0, which LayOutImageProperty takes as unknown
        // and does not store over the size the property already has.
        const SIZE media = description.image ? description.image->GetSize() : SIZE{0, 0};
        if (const std::shared_ptr<CImageProperty> current =
                layer->GetImagePropertyAt(CTimeStamp(0, 0, 0, 30)))
            LayOutImageProperty(*layer, description, *current, media);
        else {
            layer->SetZoom(description.zoomNumerator, description.zoomDenominator, media);
            layer->SetOffset(description.offset, SIZE{0, 0});
        }
    }
    if (const CTElement* element = description.element.get()) {
        CTimeStamp end = element->GetEnd();
        CTimeStamp duration;
        // The difference is written to duration, the first argument. The layer keeps a begin and a
        // duration, from which CoversTime works out the end again.
        end.Subtract(duration, element->GetBegin());
        layer->SetTimeRange(element->GetBegin(), duration);
    }
    // Only this call names layers in the program, so the largest number is scanned once per
    // scene rather than once per layer.
    if (!m_largestLayerNumber)
        m_largestLayerNumber = ScanLargestLayerNumber();
    // The scan runs before the new layer joins a group, so it sees only the layers already there.
    // In a scene without numbered names the largest number is 0 and the first name ends in 1.
    const CString name = NameAfter(*m_largestLayerNumber);
    layer->SetName(name);
    // The number counts as used only if the layer really took the name. Otherwise the next layer
    // is offered the same one, and picture layers leave no gaps in the numbering.
    if (layer->GetName() == name) // picture layers keep no name
        ++*m_largestLayerNumber;
    m_groups[static_cast<std::size_t>(group)]->layers.push_back(layer);
    return group;
}

// Chooses between three cases. An untouched property, or one of an annotation layer, takes the
// description's zoom and offset. An edited one that was laid out for another canvas size keeps its
// zoom and is centred again. An edited one already laid out for this canvas is left alone.
void CRFMultiLayerManager::LayOutImageProperty(CRFLayer& layer, const LayerDescription& description,
                                               const CImageProperty& current, SIZE media) {
    CPropertyController* controller =
        description.element ? description.element->GetPropertyController() : nullptr;
    // The current property handed in serves only for reading. The results go to the controller's
    // own property, and without one there is nothing to lay out.
    const std::shared_ptr<CImageProperty> base =
        controller ? controller->GetImageProperty() : nullptr;
    if (!base)
        return;
    const std::shared_ptr<CCanvasDimensionSettings> settings = GetCanvasScaleSetting();
    const CCanvasDimensionSettings canvas = settings ? *settings : CCanvasDimensionSettings{};
    const int W = canvas.width;
    const int H = canvas.height;

    // The values are read from the property in effect at time 0 and written to the element's
    // own property, which the copy handed out came from.
    const auto images = controller->LockImages();
    if (IsUntouched(current) || layer.IsAnnotationLayer()) {
        base->m_internalZoomNum = description.zoomNumerator;
        base->m_internalZoomDen = description.zoomDenominator;
        if (media.cx != 0 && media.cy != 0) {
            base->m_szMatrixWidth = media.cx;
            base->m_szMatrixHeight = media.cy;
        }
        base->m_internalOffsetX = description.offset.x;
        base->m_internalOffsetY = description.offset.y;
    } else if (current.m_layoutCanvasWidth != W || current.m_layoutCanvasHeight != H) {
        // A recorded canvas of 0 by 0 means that no layout size was stored yet. The edited offsets
        // are then kept and only the canvas size is recorded below, so that a later change of
        // canvas can be noticed.
        if (current.m_layoutCanvasWidth != 0 || current.m_layoutCanvasHeight != 0) {
            const int num = current.m_internalZoomNum;
            const int den = current.m_internalZoomDen;
            // Centres the zoomed picture on the new canvas. A 1000 by 800 picture at zoom 1/2
            // covers 500 by 400, so on a 1920 by 1080 canvas the offsets become 710 and 340; a
            // picture larger than the canvas gets negative ones. MulDiv multiplies in 64 bits and
            // rounds to the nearest integer.
            base->m_internalOffsetX = (W - MulDiv(media.cx, num, den)) / 2;
            base->m_internalOffsetY = (H - MulDiv(media.cy, num, den)) / 2;
        }
    } else {
        return;
    }
    // Recording the size is what makes the next call with the same canvas leave an edited property
    // alone.
    base->m_layoutCanvasWidth = W;
    base->m_layoutCanvasHeight = H;
}

// Hands a new frame to the layer that covers the time in the group. Nothing is stored when there
// is no such layer or when it is a still.
void CRFMultiLayerManager::SetLayerImages(CDIBPtr image, CDIBPtr secondImage, int group,
                                          const CTimeStamp& time) {
    {
        CCriticalSectionLock lock(m_lock);
        const std::shared_ptr<CRFLayer> layer = GetGroupLayerAt(group, time);
        // A still keeps the picture the scene decoded through the image plug-ins: the engine's
        // frame of it is a second decode of the file by the video decoder, which knows no
        // develop (a camera RAW file would show undeveloped) and no plug-in format.
        if (layer && !layer->IsStillImageLayer()) {
            // The 0 for awaitingFrame undoes the 1 that DropLayerImages sets: the layer has its
            // frame now.
            layer->SetImage(image, 0, 0);
            layer->SetSecondImage(secondImage, 0);
        }
    }
    // The references held by the parameters are given up after the inner scope has left the lock.
    // If they were the last ones, as with frames that no layer took, the pictures are freed
    // without holding up other threads.
    image.Reset();
    secondImage.Reset();
}

void CRFMultiLayerManager::DropLayerImages(int group, const CTimeStamp& time) {
    CCriticalSectionLock lock(m_lock);
    const std::shared_ptr<CRFLayer> layer = GetGroupLayerAt(group, time);
    // Stills are passed over because SetLayerImages would not give them a picture again; once
    // emptied, they would stay empty.
    if (layer && !layer->IsStillImageLayer()) {
        layer->SetImage({}, /*awaitingFrame=*/1, 0);
        layer->SetSecondImage({}, 0);
    }
}

// Scans afresh instead of trusting the cached number, so names changed since the last scan are
// counted. The number is not marked as used: two calls in a row give the same name unless a layer
// takes it in between.
CString CRFMultiLayerManager::MakeUniqueLayerName() {
    CCriticalSectionLock lock(m_lock);
    m_largestLayerNumber = ScanLargestLayerNumber();
    return NameAfter(*m_largestLayerNumber);
}

// The number is 64 bits wide so that adding 1 to the largest value the scan can return,
// 2147483647, does not overflow.
CString CRFMultiLayerManager::NameAfter(std::int64_t largest) {
    return FormatString(L"%s %lld", kLayerNameBase, static_cast<long long>(largest + 1));
}

// Takes no lock itself, so the caller must hold it. A name counts only if it is the base name
// followed by nothing or by a plain positive number.
std::int64_t CRFMultiLayerManager::ScanLargestLayerNumber() const {
    const CString base(kLayerNameBase);
    std::int64_t largest = 0;
    for (const auto& group : m_groups)
        for (const auto& layer : group->layers) {
            const CString name = layer->GetName();
            if (name.Left(base.GetLength()) != base)
                continue;
            CString rest = name.Mid(base.GetLength());
            const std::int32_t value = ReadWideLong(rest.GetString());
            // The bare base name has no digits, so it reads as 0 and counts as number 1; the next
            // name then gets 2.
            const std::int64_t counted = value > 0 ? value : 1;
            const CString expected = value > 0 ? FormatString(L"%d", value) : CString();
            // Formatting the value again and comparing it rejects all but the plain spelling. A
            // rest of " 7" trims to "7" and counts, while "07", "7 copy" and "0" do not match. A
            // number too large for 32 bits was saturated when read, so it fails the comparison
            // too.
            if (rest.Trim() == expected)
                largest = std::max(largest, counted);
        }
    return largest;
}

// --- groups -------------------------------------------------------------------------------------

int CRFMultiLayerManager::GetGroupCount() {
    CCriticalSectionLock lock(m_lock);
    return static_cast<int>(m_groups.size());
}

std::shared_ptr<CRFLayerContainer> CRFMultiLayerManager::GetTrackGroup(int group) {
    CCriticalSectionLock lock(m_lock);
    if (group < 0 || group >= static_cast<int>(m_groups.size()))
        return {};
    // The shared pointer keeps the group alive for the caller even if Clear or AdoptGroups takes
    // it out of the scene.
    return m_groups[static_cast<std::size_t>(group)];
}

int CRFMultiLayerManager::CountVisibleGroups() {
    CCriticalSectionLock lock(m_lock);
    return static_cast<int>(std::count_if(m_groups.begin(), m_groups.end(),
                                          [](const auto& group) { return group->visible != 0; }));
}

int CRFMultiLayerManager::IsGroupVisible(int group) {
    CCriticalSectionLock lock(m_lock);
    const std::shared_ptr<CRFLayerContainer> container = GetTrackGroup(group);
    // Hands on the stored flag, not a normalised 1. A missing group counts as hidden.
    return container ? container->visible : 0;
}

// When layers of a group overlap in time, the first in list order wins, and every query built on
// this method agrees on that layer. The caller must hold the lock.
int CRFMultiLayerManager::IndexOfCoveringLayer(const CRFLayerContainer& group,
                                               const CTimeStamp& time) const {
    for (std::size_t i = 0; i < group.layers.size(); ++i)
        if (CoversTime(*group.layers[i], time))
            return static_cast<int>(i);
    return -1;
}

std::shared_ptr<CRFLayer> CRFMultiLayerManager::GetGroupLayerAt(int group, const CTimeStamp& time) {
    CCriticalSectionLock lock(m_lock);
    const std::shared_ptr<CRFLayerContainer> container = GetTrackGroup(group);
    if (!container)
        return {};
    const int index = IndexOfCoveringLayer(*container, time);
    return index < 0 ? nullptr : container->layers[static_cast<std::size_t>(index)];
}

std::shared_ptr<CRFLayer> CRFMultiLayerManager::GetGroupLayerAtPlayhead(int group) {
    return GetGroupLayerAt(group, CurrentPlayhead());
}

// The result is a position inside the group, not a LayerAddress; -1 stands both for a missing
// group and for a time no layer covers.
int CRFMultiLayerManager::IndexOfGroupLayerAt(int group, const CTimeStamp& time) {
    CCriticalSectionLock lock(m_lock);
    const std::shared_ptr<CRFLayerContainer> container = GetTrackGroup(group);
    return container ? IndexOfCoveringLayer(*container, time) : -1;
}

int CRFMultiLayerManager::IndexOfGroupLayerAtPlayhead(int group) {
    return IndexOfGroupLayerAt(group, CurrentPlayhead());
}

// --- lists --------------------------------------------------------------------------------------

std::shared_ptr<CRFLayer> CRFMultiLayerManager::LayerAtLocked(LayerAddress address) const {
    const int group = address.Group();
    if (address.value < 0 || group < 0 || group >= static_cast<int>(m_groups.size()))
        return {};
    const auto& layers = m_groups[static_cast<std::size_t>(group)]->layers;
    const int layer = address.Layer();
    if (layer < 0 || layer >= static_cast<int>(layers.size()))
        return {};
    return layers[static_cast<std::size_t>(layer)];
}

std::shared_ptr<CRFLayer> CRFMultiLayerManager::GetLayerAt(LayerAddress address) {
    CCriticalSectionLock lock(m_lock);
    return LayerAtLocked(address);
}

std::vector<std::shared_ptr<CRFLayer>> CRFMultiLayerManager::GetAllLayers() {
    CCriticalSectionLock lock(m_lock);
    std::vector<std::shared_ptr<CRFLayer>> all;
    for (const auto& group : m_groups)
        all.insert(all.end(), group->layers.begin(), group->layers.end());
    return all;
}

std::vector<std::shared_ptr<CRFLayer>> CRFMultiLayerManager::GetLayersAtPlayhead() {
    CCriticalSectionLock lock(m_lock);
    // The playhead is read once, so all groups are judged at the same moment.
    const CTimeStamp playhead = CurrentPlayhead();
    std::vector<std::shared_ptr<CRFLayer>> layers;
    for (const auto& group : m_groups) {
        const std::size_t before = layers.size();
        for (const auto& layer : group->layers)
            if (CoversTime(*layer, playhead))
                layers.push_back(layer);
        // A group with nothing at the playhead leaves one null entry, so callers must check for
        // null. Overlapping layers add several entries: groups with two, none and one covering
        // layer give four entries, so an entry's index is not its group index.
        if (layers.size() == before)
            layers.emplace_back();
    }
    return layers;
}

// --- forwards -----------------------------------------------------------------------------------

ComPtr<ID2D1Bitmap1> CRFMultiLayerManager::GetLayerBitmap(LayerAddress address,
                                                          LayerRenderContext& context) {
    CCriticalSectionLock lock(m_lock);
    const std::shared_ptr<CRFLayer> layer = LayerAtLocked(address);
    return layer ? layer->GetBitmap(context) : nullptr;
}

ComPtr<ID2D1Bitmap1> CRFMultiLayerManager::GetLayerSecondBitmap(LayerAddress address,
                                                                LayerRenderContext& context) {
    CCriticalSectionLock lock(m_lock);
    const std::shared_ptr<CRFLayer> layer = LayerAtLocked(address);
    return layer ? layer->GetSecondBitmap(context) : nullptr;
}

CDIBPtr CRFMultiLayerManager::GetLayerImage(LayerAddress address) {
    CCriticalSectionLock lock(m_lock);
    const std::shared_ptr<CRFLayer> layer = LayerAtLocked(address);
    return layer ? layer->GetImage(0) : CDIBPtr();
}

CDIBPtr CRFMultiLayerManager::GetLayerSecondImage(LayerAddress address) {
    CCriticalSectionLock lock(m_lock);
    const std::shared_ptr<CRFLayer> layer = LayerAtLocked(address);
    return layer ? layer->GetSecondImage() : CDIBPtr();
}

// Packs the size into one number, height in the upper 32 bits and width in the lower. 1920 by 1080
// becomes 0x0000043800000780. A missing layer or picture gives 0.
std::int64_t CRFMultiLayerManager::GetLayerImageSize(LayerAddress address) {
    const CDIBPtr image = GetLayerImage(address);
    if (!image)
        return 0;
    const SIZE size = image->GetSize();
    // The casts to unsigned keep a negative width from being sign-extended over the height bits.
    return static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(static_cast<std::uint32_t>(size.cy)) << 32) |
        static_cast<std::uint32_t>(size.cx));
}

std::shared_ptr<CImageProperty>
CRFMultiLayerManager::GetLayerImagePropertyAt(LayerAddress address, const CTimeStamp& time) {
    CCriticalSectionLock lock(m_lock);
    const std::shared_ptr<CRFLayer> layer = LayerAtLocked(address);
    return layer ? layer->GetImagePropertyAt(time) : nullptr;
}

int CRFMultiLayerManager::GetLayerBlendMode(LayerAddress address) {
    CCriticalSectionLock lock(m_lock);
    const std::shared_ptr<CRFLayer> layer = LayerAtLocked(address);
    return layer ? layer->GetBlendMode() : 0;
}

// For an address without a layer, this and the two matrix getters that follow return the identity,
// so a caller can multiply by the result unchecked but cannot tell a missing layer from an
// untransformed one.
D2D1_MATRIX_4X4_F CRFMultiLayerManager::GetLayerPlacementMatrix(LayerAddress address,
                                                                SIZE outputSize,
                                                                const CTimeStamp& time) {
    CCriticalSectionLock lock(m_lock);
    const std::shared_ptr<CRFLayer> layer = LayerAtLocked(address);
    return layer ? layer->GetPlacementMatrix(outputSize, time) : D2D1::IdentityMatrix4x4();
}

D2D1_MATRIX_4X4_F CRFMultiLayerManager::GetLayerTransformMatrix(LayerAddress address,
                                                                SIZE outputSize,
                                                                const CTimeStamp& time) {
    CCriticalSectionLock lock(m_lock);
    const std::shared_ptr<CRFLayer> layer = LayerAtLocked(address);
    return layer ? layer->GetTransformMatrix(outputSize, time) : D2D1::IdentityMatrix4x4();
}

D2D1_MATRIX_4X4_F CRFMultiLayerManager::GetLayerCoverMatrix(LayerAddress address, SIZE outputSize,
                                                            const CTimeStamp& time) {
    CCriticalSectionLock lock(m_lock);
    const std::shared_ptr<CRFLayer> layer = LayerAtLocked(address);
    return layer ? layer->GetCoverMatrix(outputSize, time) : D2D1::IdentityMatrix4x4();
}

LayerRenderState CRFMultiLayerManager::GetLayerRenderState(LayerAddress address, SIZE outputSize,
                                                           const CTimeStamp& time) {
    CCriticalSectionLock lock(m_lock);
    const std::shared_ptr<CRFLayer> layer = LayerAtLocked(address);
    return layer ? layer->GetRenderState(outputSize, time) : LayerRenderState{};
}

LayerRenderState CRFMultiLayerManager::GetLayerRenderStateFor(LayerAddress address, SIZE image,
                                                              SIZE outputSize,
                                                              const CTimeStamp& time) {
    CCriticalSectionLock lock(m_lock);
    const std::shared_ptr<CRFLayer> layer = LayerAtLocked(address);
    return layer ? layer->GetRenderStateFor(image, outputSize, time) : LayerRenderState{};
}

int CRFMultiLayerManager::HasLayerFrame(LayerAddress address) {
    CCriticalSectionLock lock(m_lock);
    const std::shared_ptr<CRFLayer> layer = LayerAtLocked(address);
    return layer ? layer->HasFrame() : 0;
}

int CRFMultiLayerManager::IsTextLayer(LayerAddress address) {
    CCriticalSectionLock lock(m_lock);
    const std::shared_ptr<CRFLayer> layer = LayerAtLocked(address);
    return layer ? layer->IsTextLayer() : 0;
}

int CRFMultiLayerManager::IsOverlayLayer(LayerAddress address) {
    CCriticalSectionLock lock(m_lock);
    const std::shared_ptr<CRFLayer> layer = LayerAtLocked(address);
    return layer ? layer->IsOverlayLayer() : 0;
}

int CRFMultiLayerManager::IsAnnotationLayer(LayerAddress address) {
    CCriticalSectionLock lock(m_lock);
    const std::shared_ptr<CRFLayer> layer = LayerAtLocked(address);
    return layer ? layer->IsAnnotationLayer() : 0;
}

std::shared_ptr<CTElement> CRFMultiLayerManager::GetLayerElement(LayerAddress address) {
    CCriticalSectionLock lock(m_lock);
    const std::shared_ptr<CRFLayer> layer = LayerAtLocked(address);
    return layer ? layer->GetElement() : nullptr;
}

void CRFMultiLayerManager::SetLayerAlignPoints(LayerAddress address,
                                               std::vector<D2D1_POINT_2F> points) {
    CCriticalSectionLock lock(m_lock);
    if (const std::shared_ptr<CRFLayer> layer = LayerAtLocked(address))
        layer->SetAlignPoints(std::move(points));
}

// Uses the same half-open test as the group queries, so a layer is no longer active at its exact
// end time.
int CRFMultiLayerManager::IsLayerActiveAt(LayerAddress address, const CTimeStamp& time) {
    CCriticalSectionLock lock(m_lock);
    const std::shared_ptr<CRFLayer> layer = LayerAtLocked(address);
    return layer && CoversTime(*layer, time) ? 1 : 0;
}

// --- time-dependent queries ---------------------------------------------------------------------

std::vector<std::shared_ptr<CFilterProperty>>
CRFMultiLayerManager::GetActiveFiltersAt(LayerAddress address, const CTimeStamp& time) {
    CCriticalSectionLock lock(m_lock);
    std::vector<std::shared_ptr<CFilterProperty>> filters;
    const std::shared_ptr<CRFLayer> layer = LayerAtLocked(address);
    if (!layer)
        return filters;
    for (const std::shared_ptr<CPropertyLayer>& filterLayer : layer->GetFilterLayers()) {
        if (!filterLayer)
            continue;
        for (const std::shared_ptr<CLayerProperty>& property : filterLayer->GetProperties()) {
            // Skips properties that begin after the time or end at or before it, so of two
            // adjoining filters only the later one applies at their common time.
            if (!property || property->GetBegin().IsAfter(time) ||
                !property->GetEnd().IsAfter(time))
                continue;
            if (std::shared_ptr<CFilterProperty> filter =
                    DynamicCastLayerToFilterProperty(property))
                filters.push_back(std::move(filter));
            // The first property that covers the time decides for its filter layer, even if it is
            // not a filter; the layer then adds nothing.
            break;
        }
    }
    return filters;
}

// Looks at the transition into the layer before the one out of it, so the first wins where both
// cover the time. On a result of 0 the caller's pointer is left as it was. The pointer handed out
// owns nothing and is good only while the transition is kept alive elsewhere.
int CRFMultiLayerManager::GetActiveTransition(LayerAddress address,
                                              CTransitionProperty*& transition,
                                              const CTimeStamp& time) {
    CCriticalSectionLock lock(m_lock);
    const std::shared_ptr<CRFLayer> layer = LayerAtLocked(address);
    if (!layer)
        return 0;
    for (const std::shared_ptr<CTransitionProperty>& candidate :
         {layer->GetInTransition(), layer->GetOutTransition()}) {
        if (candidate && !time.IsBefore(candidate->GetBegin()) &&
            time.IsBefore(candidate->GetEnd())) {
            transition = candidate.get();
            return 1;
        }
    }
    return 0;
}

int CRFMultiLayerManager::IsTopmostTextLayerAt(LayerAddress address, const CTimeStamp& time) {
    CCriticalSectionLock lock(m_lock);
    const std::shared_ptr<CRFLayer> layer = LayerAtLocked(address);
    if (!layer || !layer->IsTextLayer())
        return 0;
    // The order of captions is the document's knowledge, not the scene's: the element's own
    // document is asked first, the current one only when the element has none.
    const std::shared_ptr<CTElement> element = layer->GetElement();
    const CTDocument* document = element ? element->GetDocument() : nullptr;
    if (!document)
        document = GetCurrentDocument();
    return document ? document->IsTopmostCaptionAt(element.get(), time) : 0;
}

// --- selection ----------------------------------------------------------------------------------

void CRFMultiLayerManager::DeselectAllLayers() {
    CCriticalSectionLock lock(m_lock);
    for (const auto& group : m_groups)
        for (const auto& layer : group->layers)
            layer->SetSelected(0);
}

void CRFMultiLayerManager::SelectLayerOfElement(const std::shared_ptr<CTElement>& element) {
    CCriticalSectionLock lock(m_lock);
    // Clearing comes first, so at most the layer found below is selected afterwards, and a null or
    // unknown element leaves nothing selected.
    DeselectAllLayers();
    // Searching for a null element would match the first layer that has no element and select it.
    if (!element)
        return;
    if (const std::shared_ptr<CRFLayer> layer = LayerAtLocked(FindLayerOfElement(element)))
        layer->SetSelected(1);
}

// Returns the first selected layer in group order, then in layer order.
LayerAddress CRFMultiLayerManager::FindSelectedLayer() {
    CCriticalSectionLock lock(m_lock);
    for (std::size_t g = 0; g < m_groups.size(); ++g)
        for (std::size_t i = 0; i < m_groups[g]->layers.size(); ++i)
            if (m_groups[g]->layers[i]->IsSelected())
                return LayerAddress::Make(static_cast<int>(g), static_cast<int>(i));
    return LayerAddress::None();
}

LayerAddress CRFMultiLayerManager::FindLayerOfElement(const std::shared_ptr<CTElement>& element) {
    CCriticalSectionLock lock(m_lock);
    for (std::size_t g = 0; g < m_groups.size(); ++g)
        for (std::size_t i = 0; i < m_groups[g]->layers.size(); ++i)
            if (m_groups[g]->layers[i]->GetElement() == element)
                return LayerAddress::Make(static_cast<int>(g), static_cast<int>(i));
    return LayerAddress::None();
}

// --- edits --------------------------------------------------------------------------------------

bool CRFMultiLayerManager::BeginEdit(LayerAddress address, const CTimeStamp& time,
                                     EditTarget& target) {
    const std::shared_ptr<CRFLayer> layer = LayerAtLocked(address);
    target.element = layer ? layer->GetElement() : nullptr;
    target.controller = target.element ? target.element->GetPropertyController() : nullptr;
    if (!target.controller)
        return false;
    target.values = target.controller->GetImagePropertyAt(time);
    if (!target.values)
        return false;
    // The snapshot is the state a commit hands over together with the new values. It is set only
    // if there is none, and before the caller writes its changes, so the later previews of a
    // gesture leave the starting state in place.
    if (!target.controller->GetImageSnapshot())
        target.controller->SetImageSnapshot(target.values);
    return true;
}

// May only follow a BeginEdit that returned true. It still runs under the manager's lock, so the
// document's edit methods are called with that lock held.
void CRFMultiLayerManager::FinishEdit(EditTarget& target, const CTimeStamp& time, const void* tool,
                                      bool commit) {
    IImagePropertyEditor* editor = EditorOf(*target.element);
    if (!editor) {
        LogWarning(kLog, "image edit of element %d: its document takes no edits",
                   target.element->GetID());
        return;
    }
    // A preview returns without moving the snapshot. However many previews a drag sends, the
    // commit at its end still spans from the state before the first one.
    if (!commit) {
        editor->PreviewImagePropertyEdit(target.element.get(), time, target.values, tool);
        return;
    }
    editor->CommitImagePropertyEdit(target.element.get(), time,
                                    target.controller->GetImageSnapshot(), target.values, 0, 0, 0);
    // The committed values become the starting state of the next edit. This must follow the
    // commit, which still needs the old snapshot.
    target.controller->SetImageSnapshot(target.values);
}

void CRFMultiLayerManager::PreviewLayerTransform(LayerAddress address,
                                                 const ImageTransformValues& values,
                                                 const CTimeStamp& time, const void* tool) {
    CCriticalSectionLock lock(m_lock);
    EditTarget target;
    if (!BeginEdit(address, time, target))
        return;
    // The values replace the transform as a set, so the caller passes the complete set and not
    // just what its gesture changed.
    target.values->m_transform = values;
    FinishEdit(target, time, tool, false);
}

void CRFMultiLayerManager::CommitLayerTransform(LayerAddress address,
                                                const ImageTransformValues& values,
                                                const CTimeStamp& time) {
    CCriticalSectionLock lock(m_lock);
    EditTarget target;
    if (!BeginEdit(address, time, target))
        return;
    target.values->m_transform = values;
    FinishEdit(target, time, nullptr, true);
}

namespace {
// A crop that fits the image becomes the property's fractions; a larger one (or an image of
// no size, which has no fractions) leaves them as they were.
void ApplyCrop(CImageTransform& transform, const RECT& crop, SIZE image) {
    // The crop is in image pixels and its fractions are measured from the left and top edges. For
    // a 200 by 100 image, the crop 20, 10, 180, 90 gives 0.1, 0.1, 0.9, 0.9. Right and bottom are
    // therefore edge positions, not margins.
    if (image.cx <= 0 || image.cy <= 0 || image.cx < crop.right - crop.left ||
        image.cy < crop.bottom - crop.top)
        return;
    const float w = static_cast<float>(image.cx);
    const float h = static_cast<float>(image.cy);
    transform.cropleft = static_cast<float>(crop.left) / w;
    transform.croptop = static_cast<float>(crop.top) / h;
    transform.cropright = static_cast<float>(crop.right) / w;
    transform.cropbottom = static_cast<float>(crop.bottom) / h;
}
} // namespace

// Works like the transform preview but changes only the four crop fractions, leaving the rest of
// the transform as read at the given time.
void CRFMultiLayerManager::PreviewLayerCrop(LayerAddress address, const RECT& crop, SIZE imageSize,
                                            const CTimeStamp& time, const void* tool) {
    CCriticalSectionLock lock(m_lock);
    EditTarget target;
    if (!BeginEdit(address, time, target))
        return;
    ApplyCrop(target.values->m_transform, crop, imageSize);
    FinishEdit(target, time, tool, false);
}

void CRFMultiLayerManager::CommitLayerCrop(LayerAddress address, const RECT& crop, SIZE imageSize,
                                           const CTimeStamp& time) {
    CCriticalSectionLock lock(m_lock);
    EditTarget target;
    if (!BeginEdit(address, time, target))
        return;
    // When ApplyCrop leaves the fractions alone, the commit still goes through with the values as
    // they were read.
    ApplyCrop(target.values->m_transform, crop, imageSize);
    FinishEdit(target, time, nullptr, true);
}

// --- factories ----------------------------------------------------------------------------------

std::shared_ptr<CRFMultiLayerManager> MakeSharedMultiLayerManager() {
    return std::make_shared<CRFMultiLayerManager>();
}
// Leaves trackIndex at its initial value; AddTrackGroup sets it afterwards, while AddLayer does
// not for a group it creates.
std::shared_ptr<CRFLayerContainer> MakeSharedTrackGroup() {
    return std::make_shared<CRFLayerContainer>();
}
std::shared_ptr<CRFImageLayer> MakeSharedImageLayer() {
    return std::make_shared<CRFImageLayer>();
}
std::shared_ptr<CRFMovingImageLayer> MakeSharedMovingImageLayer() {
    return std::make_shared<CRFMovingImageLayer>();
}
std::shared_ptr<CRFOverlayLayer> MakeSharedOverlayLayer() {
    return std::make_shared<CRFOverlayLayer>();
}
std::shared_ptr<CRFTextLayer> MakeSharedTextLayer() {
    return std::make_shared<CRFTextLayer>();
}
std::shared_ptr<CRFAnnotationLayer> MakeSharedAnnotationLayer() {
    return std::make_shared<CRFAnnotationLayer>();
}
