// CLayerProperty: a time-ranged property that lives in one layer of its element's layer stack.
#pragma once

#include "platform/win/WinTypes.h"
#include "properties/TimeStampProperty.h"

class CPropertyLayer;
class CTElement;

// Adds the layer back-reference, the docking to the layer's ends and the bar's drag rules.
class CLayerProperty : public CTimeStampProperty {
public:
    explicit CLayerProperty(CPropertyController* owner = nullptr) : CTimeStampProperty(owner) {}

    // The range keys, then "leftdock" and "rightdock".
    void Save(Json::Value& object) const override { SaveLayerKeys(object); }
    void Load(const Json::Value& object) override { LoadLayerKeys(object); }
    // The class's own Load, then the dock keys a second time.
    void LoadV3(const Json::Value& object) override;
    void CopyFrom(const CPropertyBase* other) override;

    void CalcLayout(const RECT& row) override;
    // Only tells whether the range overlaps the layer's; the drawing subclasses draw on true.
    bool Draw(CDC& dc, POINT origin) override;
    void OnEdgeDrag(POINT point) override;
    void OnBodyDrag(POINT point) override;
    bool HitTest(POINT point) override;
    void ApplyDock() override;
    virtual void BeginDrag() { SaveAnchor(0); }
    // The bar's colour for the selected or the unselected state: theme slots 132 and 131 here;
    // kinds with a colour of their own answer other slots.
    virtual COLORREF GetBarColor() const;

    // Bit 1 docked to the layer's begin, bit 2 to its end, both compared field by field.
    void UpdateDockState();

    CPropertyLayer* GetLayer() const { return m_layer; }
    void SetLayer(CPropertyLayer* layer) { m_layer = layer; }
    int GetDockState() const { return m_dockState; }
    void SetDockState(int dock) { m_dockState = dock; }
    int IsDropPreview() const { return m_dropPreview; }
    void SetDropPreview(int preview) { m_dropPreview = preview; }

protected:
    void SaveLayerKeys(Json::Value& object) const;
    void LoadLayerKeys(const Json::Value& object);
    void LoadDockKeys(const Json::Value& object);
    // The element's range, or the layer's where no element is known.
    CTimeStamp ElementBegin() const;
    CTimeStamp ElementEnd() const;
    const CTElement* Element() const;

    CPropertyLayer* m_layer = nullptr; // not owned
    int m_dockState = 0;
    int m_dropPreview = 0;
};
