// CTTrack: one row of the timeline, holding its clips sorted by begin.
#pragma once

#include "document/TContainer.h"

class CTTrack : public CTContainer {
public:
    CTTrack(CTDocument* document);

    int IsVirtual() const { return m_virtual; }
    void SetVirtual(int isVirtual) { m_virtual = isVirtual; }
    const CString& GetDefaultName() const { return m_defaultName; }
    void SetDefaultName(const CString& name) { m_defaultName = name; }
    int IsDropPreviewHost() const { return m_dropPreviewHost; }
    void SetDropPreviewHost(int host) { m_dropPreviewHost = host; }

    // A virtual track: 55 (X-step). Otherwise 55 (X-step) + 5 (Y-step) x (30 - the document's
    // track-height factor), at most 5 (Y-step) x 30 + 55 (X-step).
    int GetDefaultHeight() const;

    void LayoutOnTrack(const RECT& trackRect) override;
    int OnLButtonDown(POINT point, unsigned keyFlags) override;
    int OnLButtonUp(POINT point, unsigned keyFlags) override;
    int OnRButtonDown(POINT, unsigned) override { return 0; }
    int CanDrag() const override { return 0; }
    void HitTest(POINT point, CElementHitRecord& record) override;
    std::shared_ptr<CTElement> FindChildById(int id) const override;
    void CollectAllElements(ElementList& out) const override;
    void CollectSelectedContaining(ElementList& out, const CTimeStamp& t,
                                   const CTimeStamp& margin) const override;
    // The container's operations, keeping the clips sorted by begin (ties keep their order).
    int AddChild(const std::shared_ptr<CTElement>& child) override;
    int InsertChildAt(const std::shared_ptr<CTElement>& child, int index) override;
    int RemoveChildAt(int index) override;
    int RemoveChild(const std::shared_ptr<CTElement>& child) override;

private:
    void SortChildren();

    int m_virtual = 0;
    int m_dropPreviewHost = 0;
    CString m_defaultName;
};
