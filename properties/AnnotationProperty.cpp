/*
 * Keeps an annotation's degree in step with the mosaic filter that shows it. The constructor
 * builds a layer with one filter; Load and CopyFrom then change the stored degree and finish with
 * SyncMosaicSettings, which hands the filters new settings and notifies the current document. The
 * filter's time range is handled apart from its settings, through FitMosaicToClip and
 * SetMosaicRange. The clip is reached through the owning controller, and the methods that need it
 * do without when there is none.
 */
#include "properties/AnnotationProperty.h"

#include "document/CurrentDocument.h"
#include "document/JsonRead.h"
#include "document/TDocument.h"
#include "document/TElement.h"
#include "effects/AdjustmentLayerSettings.h"
#include "properties/FilterProperty.h"
#include "properties/ImageProperty.h"
#include "properties/PropertyController.h"
#include "properties/PropertyLayer.h"

namespace {

// Save nests the annotation under this key, while Load receives the nested object itself, so
// whoever looks it up must use the same spelling.
constexpr const char* kAnnotationKey = "atrributesAnnotation";
constexpr int kMosaicFilterType = FilterLayerType(CAnnotationProperty::kMosaicSubId);

// The whole picture at the given degree.
std::shared_ptr<CAdjustmentLayerPortionMosaicSettings> WholePictureMosaic(int degree) {
    std::shared_ptr<CAdjustmentLayerPortionMosaicSettings> settings =
        MakeSharedPortionMosaicSettings();
    // The rectangle is in fractions of the picture, not pixels: 0, 0, 1, 1 is the full frame.
    settings->Left = 0.0f;
    settings->Top = 0.0f;
    settings->Width = 1.0f;
    settings->Height = 1.0f;
    settings->Degree = degree;
    settings->Scale = 1.0f;
    return settings;
}

} // namespace

// Null when the property is null or of another kind; otherwise the result shares ownership with
// the argument.
std::shared_ptr<CFilterProperty>
DynamicCastToFilterProperty(const std::shared_ptr<CPropertyBase>& property) {
    return std::dynamic_pointer_cast<CFilterProperty>(property);
}

std::shared_ptr<CFilterProperty>
DynamicCastLayerToFilterProperty(const std::shared_ptr<CLayerProperty>& property) {
    return std::dynamic_pointer_cast<CFilterProperty>(property);
}

std::shared_ptr<CAdjustmentLayerPortionMosaicSettings> MakeSharedPortionMosaicSettings() {
    return std::make_shared<CAdjustmentLayerPortionMosaicSettings>();
}

std::shared_ptr<CAdjustmentLayerRemoveColorSettings> MakeSharedRemoveColorSettings() {
    return std::make_shared<CAdjustmentLayerRemoveColorSettings>();
}

CAnnotationProperty::CAnnotationProperty(CPropertyController* owner)
    : CPropertyBase(owner), m_imageProperty(MakeSharedImageProperty(owner)) {
    // Member initialisers have run by now, so m_degree is already 15 and the first filter starts
    // with it.
    EnsureMosaicLayer();
}

CAnnotationProperty::~CAnnotationProperty() = default;

CString CAnnotationProperty::GetName() const {
    const CPropertyController* owner = GetOwner();
    if (owner == nullptr || owner->GetOwner() == nullptr)
        return CString();
    return owner->GetOwner()->GetName();
}

// Repeatable: a layer that holds any property is left as it is, so a second call adds no second
// filter.
void CAnnotationProperty::EnsureMosaicLayer() {
    if (!m_mosaicLayer)
        m_mosaicLayer = CPropertyController::CreatePropertyLayer(GetOwner(), kMosaicSubId);
    if (!m_mosaicLayer->GetProperties().empty())
        return;
    const std::shared_ptr<CFilterProperty> filter = DynamicCastToFilterProperty(
        CPropertyController::CreateProperty(GetOwner(), kFilterPropertyType, kMosaicSubId));
    // The layer then stays empty, and a later call tries again, because the test above looks at
    // the properties.
    if (!filter)
        return;
    filter->SetSettings(WholePictureMosaic(m_degree), 1);
    m_mosaicLayer->AddProperty(filter);
}

// SetDegree only stores the number; this call is what carries it to the filter. Each filter gets a
// settings object of its own.
void CAnnotationProperty::SyncMosaicSettings() {
    if (m_mosaicLayer)
        for (const std::shared_ptr<CLayerProperty>& property : m_mosaicLayer->GetProperties())
            if (property && property->GetType() == kMosaicFilterType)
                if (const auto filter = DynamicCastLayerToFilterProperty(property))
                    filter->SetSettings(WholePictureMosaic(m_degree), 1);
    if (CTDocument* document = GetCurrentDocument())
        document->NotifyPropertiesChanged();
}

// A layer that already exists is returned with its range untouched; FitMosaicToClip brings it to
// the clip's present begin and end.
std::shared_ptr<CPropertyLayer> CAnnotationProperty::GetMosaicLayer() {
    if (!m_mosaicLayer) {
        EnsureMosaicLayer();
        const CPropertyController* owner = GetOwner();
        if (m_mosaicLayer->GetProperties().size() == 1 && owner != nullptr &&
            owner->GetOwner() != nullptr)
            m_mosaicLayer->GetProperties().front()->SetRange(owner->GetOwner()->GetBegin(),
                                                             owner->GetOwner()->GetEnd());
    }
    return m_mosaicLayer;
}

void CAnnotationProperty::FitMosaicToClip() {
    const CPropertyController* owner = GetOwner();
    if (owner == nullptr || owner->GetOwner() == nullptr)
        return;
    SetMosaicRange(owner->GetOwner()->GetBegin(), owner->GetOwner()->GetEnd());
}

void CAnnotationProperty::SetMosaicRange(const CTimeStamp& begin, const CTimeStamp& end) {
    if (!m_mosaicLayer || m_mosaicLayer->GetProperties().empty())
        return;
    if (const std::shared_ptr<CLayerProperty>& first = m_mosaicLayer->GetProperties().front())
        first->SetRange(begin, end);
}

// Copies the values into the object already held, so pointers given out by GetImageProperty stay
// current and the caller's object is not kept.
void CAnnotationProperty::SetImageProperty(const std::shared_ptr<CImageProperty>& image) {
    if (!m_imageProperty)
        m_imageProperty = MakeSharedImageProperty(GetOwner());
    m_imageProperty->CopyFrom(image.get());
}

void CAnnotationProperty::Save(Json::Value& object) const {
    Json::Value annotation(Json::objectValue);
    if (m_imageProperty)
        m_imageProperty->Save(annotation);
    annotation["degree"] = m_degree;
    annotation["invert"] = m_invert;
    object[kAnnotationKey] = annotation;
}

void CAnnotationProperty::Load(const Json::Value& annotation) {
    if (m_imageProperty)
        m_imageProperty->Load(JsonMember(annotation, "attributesImage"));
    // Must be set before SyncMosaicSettings below, which builds the filter settings from it.
    m_degree = JsonInt(annotation, "degree");
    m_invert = JsonBool(annotation, "invert") ? 1 : 0;
    SyncMosaicSettings();
}

void CAnnotationProperty::CopyFrom(const CPropertyBase* other) {
    const auto* source = dynamic_cast<const CAnnotationProperty*>(other);
    if (source == nullptr)
        return;
    if (m_imageProperty && source->m_imageProperty)
        m_imageProperty->CopyFrom(source->m_imageProperty.get());
    m_degree = source->m_degree;
    m_invert = source->m_invert;
    // The blend mode belongs to the controller, not to this property, so copying changes the owner
    // too.
    if (GetOwner() != nullptr && source->GetOwner() != nullptr)
        GetOwner()->SetBlendMode(source->GetOwner()->GetBlendMode());
    SyncMosaicSettings();
}
