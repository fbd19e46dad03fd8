// CFilterProperty: a filter range of a clip, holding the parameters of one adjustment.
#pragma once

#include "properties/LayerProperty.h"

#include <memory>

class CAdjustmentLayerSettings;

// The inks of a filter bar's text and grips: fixed colours, unlike the bar's theme slots.
constexpr COLORREF kFilterBarSelectedInk = RGB(0x39, 0x43, 0x4C); // text and grips, selected
constexpr COLORREF kFilterBarTextInk = RGB(0xD2, 0xD2, 0xD2);
constexpr COLORREF kFilterBarGripInk = RGB(0xFF, 0xFF, 0xFF);

// The settings record may be shared with the renderer and the property pane; the committed copy
// is this property's own clone of the values at the last commit, the undo value of an update.
class CFilterProperty : public CLayerProperty {
public:
    explicit CFilterProperty(CPropertyController* owner) : CLayerProperty(owner) {}

    // The bar with its name and grips, clipped to the element's visible part; false when
    // nothing of it shows.
    bool Draw(CDC& dc, POINT origin) override;
    // Follows a clip-speed change by the dock state (see the speed-change rule in the .cpp).
    void OnRangeChanged(const CTimeStamp& oldBegin, const CTimeStamp& oldEnd,
                        const CTimeStamp& newBegin, const CTimeStamp& newEnd, double oldFactor,
                        double newFactor) override;

    std::shared_ptr<CAdjustmentLayerSettings> GetSettings() const { return m_settings; }
    std::shared_ptr<CAdjustmentLayerSettings> GetCommittedSettings() const { return m_committed; }
    // Shares the record; with commit set the committed copy becomes a clone of it (or is
    // cleared with it).
    void SetSettings(std::shared_ptr<CAdjustmentLayerSettings> settings, int commit);

    int IsTimeDriven() const { return m_timeDriven; }
    int UsesSecondChain() const { return m_secondChain; }
    int UsesRenderScale() const { return m_renderScale; }

protected:
    // The area filled with the bar colour, given the bar and its visible part (view pixels).
    virtual CRect BarShape(const CRect& bar, const CRect& clip) const;
    // The edge grips, drawn into the bar image whose top left is (clip.left, bar.top).
    virtual void DrawGrips(CDC& target, CDC& image, const CRect& bar, const CRect& clip,
                           COLORREF colour) const;

    std::shared_ptr<CAdjustmentLayerSettings> m_settings;
    std::shared_ptr<CAdjustmentLayerSettings> m_committed;
    int m_timeDriven = 0;
    int m_secondChain = 0;
    int m_renderScale = 0;
};
