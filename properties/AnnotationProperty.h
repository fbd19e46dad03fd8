// CAnnotationProperty: what an annotation clip carries: where it sits on the canvas (its own
// image property), its mosaic degree and invert flag, and a private layer with one
// portion-mosaic filter that spans the clip and applies the degree.
#pragma once

#include "document/TimeStamp.h"
#include "properties/PropertyBase.h"

#include <cstdint>
#include <memory>

class CAdjustmentLayerPortionMosaicSettings;
class CAdjustmentLayerRemoveColorSettings;
class CFilterProperty;
class CImageProperty;
class CLayerProperty;
class CPropertyLayer;

class CAnnotationProperty final : public CPropertyBase {
public:
    static constexpr int kDefaultDegree = 15;
    static constexpr int kMosaicSubId = 25;

    explicit CAnnotationProperty(CPropertyController* owner);
    ~CAnnotationProperty() override;

    int GetType() const override { return kAnnotationPropertyType; }
    // The annotation element's name; empty without an element.
    CString GetName() const override;
    // Writes "atrributesAnnotation" into the element object.
    void Save(Json::Value& object) const override;
    // Reads the "atrributesAnnotation" object itself.
    void Load(const Json::Value& annotation) override;
    void LoadV3(const Json::Value&) override {}
    // Image property, degree, invert and the controller's blend mode; not the mosaic layer.
    void CopyFrom(const CPropertyBase* other) override;

    void EnsureMosaicLayer();
    // Fresh mosaic settings with the current degree for every mosaic filter of the layer.
    void SyncMosaicSettings();
    std::shared_ptr<CPropertyLayer> GetMosaicLayer();
    // The annotation's own filter layer, as the element's filter layers answer it.
    std::shared_ptr<CPropertyLayer> GetFilterLayer() { return GetMosaicLayer(); }
    // The mosaic filter follows the clip's range.
    void FitMosaicToClip();
    void SetMosaicRange(const CTimeStamp& begin, const CTimeStamp& end);

    void SetImageProperty(const std::shared_ptr<CImageProperty>& image);
    std::shared_ptr<CImageProperty> GetImageProperty() const { return m_imageProperty; }

    int GetDegree() const { return m_degree; }
    void SetDegree(int degree) { m_degree = degree; }
    int GetInvert() const { return m_invert; }
    void SetInvert(int invert) { m_invert = invert; }

private:
    std::shared_ptr<CImageProperty> m_imageProperty;
    std::shared_ptr<CPropertyLayer> m_mosaicLayer;
    std::int32_t m_reserved = 0; // kept for the saved layout; never read
    std::int32_t m_degree = kDefaultDegree;
    std::int32_t m_invert = 0;
};

std::shared_ptr<CFilterProperty>
DynamicCastToFilterProperty(const std::shared_ptr<CPropertyBase>& property);
std::shared_ptr<CFilterProperty>
DynamicCastLayerToFilterProperty(const std::shared_ptr<CLayerProperty>& property);
// New portion-mosaic settings with their own defaults.
std::shared_ptr<CAdjustmentLayerPortionMosaicSettings> MakeSharedPortionMosaicSettings();
// New remove-colour settings with their own defaults (the theme's key colour, 10, 5, 0).
std::shared_ptr<CAdjustmentLayerRemoveColorSettings> MakeSharedRemoveColorSettings();
