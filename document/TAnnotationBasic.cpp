/*
 * Implements the annotation clip of the timeline: its times, its saved form, its copies and
 * pieces, and its drawing and mouse handling. The clip holds the times itself and passes changes
 * to its property controller, which also holds the annotation property and the blend mode. Layout
 * stores the thumbnail and name rectangles that drawing uses later, so it has to run first.
 * Cutting, hit testing and mouse steps are handed to the library_clip helpers, which work on the
 * clip passed to them.
 */
#include "document/TAnnotationBasic.h"

#include "document/AdvanceLibraryStore.h"
#include "document/CanvasDimensionSettings.h"
#include "document/CurrentDocument.h"
#include "document/ElementFactories.h"
#include "document/JsonRead.h"
#include "document/LibraryClipParts.h"
#include "document/TTrack.h"
#include "properties/AnimationPropertyController.h"
#include "properties/AnnotationProperty.h"
#include "properties/PropertyController.h"
#include "settings/Options.h"
#include "settings/TimingOptions.h"
#include "shell/MultiLanguage.h"

namespace {

// "AnnotationDuration" of the timing options as a time at 30 per second.
CTimeStamp DefaultAnnotationLength() {
    // The built-in default stands when there are no options or the group cannot be locked. The
    // value is copied out while the guard holds the group.
    double seconds = CTimingDefaults().annotationDuration;
    if (COptions* options = GetOptions()) {
        LockedHolderGuard<CTimingOptions> guard(options->GetTimingOptions());
        if (const CTimingOptions* timing = guard.LockOptionsGroup())
            seconds = timing->annotationDuration;
    }
    // The fraction becomes whole frames, cut towards zero: 2.5 seconds give 2 seconds and 15
    // frames.
    const int whole = static_cast<int>(seconds);
    return CTimeStamp(whole, static_cast<int>((seconds - whole) * 30), 0, 30);
}

} // namespace

// The item may be null, which leaves the clip without a picture or display name. It is kept after
// construction, because WriteJson takes the type and style from it and Clone passes it on.
CTAnnotationBasic::CTAnnotationBasic(CTContainer* parent, CTDocument* document,
                                     const CAnnotationItem* item)
    : CTElement(parent, document), m_thumbnailBitmap(item ? item->GetImage() : nullptr),
      m_annotationItem(item) {
    m_type = kElementAnnotation;
    // Made after the type is set: the controller asks IsAnnotation and gives the element its
    // annotation property.
    SetPropertyController(std::make_unique<CPropertyController>(this));
    if (item)
        m_displayName = item->GetCaption();
}

CTAnnotationBasic::~CTAnnotationBasic() = default;

CString CTAnnotationBasic::GetTypeDisplayName() const {
    const std::shared_ptr<CMultiLanguage> language = GetMultiLanguage();
    // Serves twice: as the answer when no language is loaded, and as the default passed along with
    // the text lookup.
    const CString fallback = TypeNameOf(kElementAnnotation);
    return language ? language->GetString(L"Common", L"IDS_ELEMENT_TYPE_ANNOTATION", fallback)
                    : fallback;
}

void CTAnnotationBasic::LayoutOnTrack(const RECT& trackRow) {
    CTElement::LayoutOnTrack(trackRow);
    // The base class must place the clip first, and the name is laid out from the thumbnail's
    // rectangle, so the order of these three steps is fixed.
    m_thumbnailRect = library_clip::LayoutThumbnail(*this, m_thumbnailBitmap);
    m_nameRect = library_clip::LayoutName(*this, m_thumbnailRect);
}

void CTAnnotationBasic::MoveTo(const CTimeStamp& time) {
    // Moving keeps the length: a clip from 4 s to 7 s moved to 10 s ends at 13 s. A clip with no
    // length yet gets the default one, so it does not stay empty once placed.
    CTimeStamp length = m_end.Minus(m_begin);
    if (length == CTimeStamp(0, 0, 0, 30))
        length = DefaultAnnotationLength();
    // The fields are set directly, not through SetBegin and SetEnd, so the controller hears of one
    // move and not of two trims.
    m_begin = time;
    m_end = m_begin.Plus(length);
    if (CPropertyController* controller = GetPropertyController())
        controller->OnElementMoved(m_begin, m_end);
}

// Trims the start only: the end stays, so the length changes. The controller is given both times,
// and nothing here checks that begin stays before end; callers must see to that.
void CTAnnotationBasic::SetBegin(const CTimeStamp& time) {
    m_begin = time;
    if (CPropertyController* controller = GetPropertyController())
        controller->OnElementTrimmed(m_begin, m_end);
}

void CTAnnotationBasic::SetEnd(const CTimeStamp& time) {
    m_end = time;
    if (CPropertyController* controller = GetPropertyController())
        controller->OnElementTrimmed(m_begin, m_end);
}

void CTAnnotationBasic::FillEngineCell(QorVE::layer::QorVECell& cell) {
    CTElement::FillEngineCell(cell);
}

void CTAnnotationBasic::WriteJson(Json::Value& object, int) const {
    object["_type"] = GetTypeName().ToUtf8();
    // Times are stored as frame counts, and the spans as lengths, not as end times.
    object["begintimestamp"] = m_begin.ToFrameCount();
    object["duration"] = m_end.Minus(m_begin).ToFrameCount();
    object["internalbegintimestamp"] = m_inPoint.ToFrameCount();
    object["internalduration"] = m_internalEnd.Minus(m_inPoint).ToFrameCount();
    const CPropertyController* controller = GetPropertyController();
    if (controller && controller->GetAnnotationProperty())
        controller->GetAnnotationProperty()->Save(object);
    // These keys are set after the property has saved itself into the same object, so they win
    // over equal keys. Without an item the type and style are 0, and without a controller the
    // blend mode is 0.
    object["annotationtype"] =
        Json::UInt(m_annotationItem ? m_annotationItem->GetAnnotationType() : 0);
    object["annotationstyle"] = Json::UInt(m_annotationItem ? m_annotationItem->GetStyle() : 0);
    object["blendmode"] = controller ? controller->GetBlendMode() : 0;
}

void CTAnnotationBasic::ReadJson(const Json::Value& object, ProgressReporterFn, void*,
                                 const CString&) {
    // The times must be read first, because the mosaic range below is set from them. The
    // annotation type and style are not asked for here; they come with the constructor's item.
    ReadElementTimes(object);
    CPropertyController* controller = GetPropertyController();
    if (!controller)
        return;
    controller->SetBlendMode(JsonInt(object, "blendmode"));
    if (const std::shared_ptr<CAnnotationProperty> annotation =
            controller->GetAnnotationProperty()) {
        // The key is looked up in exactly this spelling, which is therefore part of the file
        // format.
        annotation->Load(JsonMember(object, "atrributesAnnotation"));
        annotation->SetMosaicRange(m_begin, m_end);
    }
}

// Made directly: the element only needs its document, track and item.
std::shared_ptr<CTElement> CTAnnotationBasic::Clone() {
    // A parent that is not a track yields a null track here.
    auto copy =
        CreateAnnotationElement(m_document, dynamic_cast<CTTrack*>(m_parent), m_annotationItem);
    if (!copy)
        return {};
    copy->SetName(m_name);
    copy->SetBegin(m_begin);
    copy->SetEnd(m_end);
    const CPropertyController* controller = GetPropertyController();
    const CPropertyController* target = copy->GetPropertyController();
    // The copy has a controller of its own, so the annotation's settings are carried over into its
    // property. This comes after the time setters, which have already reported to that controller.
    if (controller && target && controller->GetAnnotationProperty() &&
        target->GetAnnotationProperty())
        target->GetAnnotationProperty()->CopyFrom(controller->GetAnnotationProperty().get());
    return copy;
}

std::shared_ptr<CTElement> CTAnnotationBasic::ClonePart(int whole, const CTimeStamp& from,
                                                        const CTimeStamp& to) {
    return library_clip::ClonePart(*this, whole, from, to);
}

void CTAnnotationBasic::PiecesOutside(std::vector<std::shared_ptr<CTElement>>& pieces,
                                      const CTimeStamp& from, const CTimeStamp& to) {
    library_clip::PiecesOutside(*this, pieces, from, to);
}

void CTAnnotationBasic::PiecesOutsideRipple(std::vector<std::shared_ptr<CTElement>>& pieces,
                                            const CTimeStamp& from, const CTimeStamp& to,
                                            int ripple) {
    library_clip::PiecesOutsideRipple(*this, pieces, from, to, ripple);
}

void CTAnnotationBasic::SplitAt(std::vector<std::shared_ptr<CTElement>>& pieces,
                                const CTimeStamp& t) {
    // A plain split is a split and move whose new begin is the cut itself, so the later piece
    // stays in place.
    library_clip::SplitAtAndMove(*this, pieces, t, t);
}

void CTAnnotationBasic::SplitAtAndMove(std::vector<std::shared_ptr<CTElement>>& pieces,
                                       const CTimeStamp& t, const CTimeStamp& newBegin) {
    library_clip::SplitAtAndMove(*this, pieces, t, newBegin);
}

CString CTAnnotationBasic::GetTooltipText() const {
    return library_clip::TooltipText(*this, m_displayName);
}

void CTAnnotationBasic::Draw(CDC& dc, POINT origin) {
    if (GetVisibleClientRect().IsRectEmpty())
        return;
    // Later steps paint over earlier ones: the name lies on the thumbnail, and the selection
    // border comes last so that nothing covers it.
    DrawBody(dc, origin);
    DrawAudioPart(dc, origin);
    DrawName(dc, origin);
    DrawHighlight(dc, origin);
    if (CPropertyController* controller = GetPropertyController())
        if (CAnimationPropertyController* animations = controller->GetAnimationController())
            animations->Draw(dc, origin);
    DrawSelectionBorder(dc, origin);
}

void CTAnnotationBasic::DrawAudioPart(CDC& dc, POINT origin) {
    // This step of the drawing shows the item's picture, as an annotation has no sound to draw.
    // HALFTONE is the GDI stretch mode that averages pixels, which keeps a shrunken picture
    // smooth.
    library_clip::DrawThumbnail(*this, dc, origin, m_thumbnailBitmap, m_thumbnailRect, HALFTONE);
}

void CTAnnotationBasic::DrawName(CDC& dc, POINT origin) {
    library_clip::DrawName(*this, dc, origin, m_nameRect, m_displayName);
}

int CTAnnotationBasic::OnLButtonDown(POINT point, unsigned keyFlags) {
    // The selection state at the press is kept in a member because OnLButtonUp needs the same
    // value when the button is released.
    return library_clip::OnLButtonDown(*this, m_selectedAtMouseDown, point, keyFlags);
}

int CTAnnotationBasic::OnLButtonUp(POINT, unsigned keyFlags) {
    return library_clip::OnLButtonUp(*this, m_selectedAtMouseDown, keyFlags);
}

int CTAnnotationBasic::OnRButtonDown(POINT, unsigned keyFlags) {
    return library_clip::OnRButtonDown(*this, keyFlags);
}

int CTAnnotationBasic::OnRButtonUp(POINT point, unsigned keyFlags) {
    return library_clip::OnRButtonUp(*this, point, keyFlags);
}

void CTAnnotationBasic::HitTest(POINT point, CElementHitRecord& record) {
    library_clip::HitTest(*this, point, record);
}

std::pair<int, int> CTAnnotationBasic::GetDefaultSize() const {
    std::shared_ptr<CCanvasDimensionSettings> canvas = GetCanvasScaleSetting();
    if (!canvas)
        canvas = std::make_shared<CCanvasDimensionSettings>();
    // A quarter of the canvas each way, cut to whole pixels: 1920 x 1080 gives 480 x 270. Without
    // a current canvas the defaults of the settings class are used.
    return {static_cast<int>(canvas->width * 0.25), static_cast<int>(canvas->height * 0.25)};
}
