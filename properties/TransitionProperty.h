// CTransitionConnectionKey and CTransitionProperty: one half of a transition across a cut.
#pragma once

#include "properties/PropertyTypes.h"
#include "properties/TimeStampProperty.h"

#include <memory>

class CTElement;

// The text that pairs two halves. Each half owns its own key; the two keys of a pair carry
// equal texts.
class CTransitionConnectionKey {
public:
    explicit CTransitionConnectionKey(const CString& text) : m_text(text) {}
    virtual ~CTransitionConnectionKey() = default;

    // "clip id:tick count:neighbour id" when made here; as stored when read from a project.
    CString m_text;
    // Non-zero: the key pairs nothing any more and is not saved.
    int m_detached = 0;
};

// A time range inside its clip: from the clip's begin (direction 0, the begin transition) or up
// to the clip's end (direction 1, the end transition). Times are absolute timeline times; only
// the project file's form is relative to the clip. Main thread only; another thread that reads
// one holds LockTransitions() (TransitionLock.h), which every change here takes.
class CTransitionProperty : public CTimeStampProperty {
public:
    enum Direction : int { kBegin = 0, kEnd = 1 };

    // Pending (a drop preview) until loaded or committed; begin, end and anchor at zero.
    CTransitionProperty(CPropertyController* owner, int transitionType);
    ~CTransitionProperty() override;

    int GetType() const override { return kTransitionPropertyType; }
    CString GetName() const override;
    // "type", "direction", "begintimestamp", "endtimestamp" (frames from the clip's begin at 30
    // per second) and "connectionkey" for a key that is not detached.
    void Save(Json::Value& object) const override;
    // The times and the key; the controller reads "type" and "direction" before. Clears the
    // pending flag.
    void Load(const Json::Value& object) override;
    void LoadV3(const Json::Value& object) override { Load(object); }
    void CopyFrom(const CPropertyBase* /*other*/) override {}

    // body: the clip's body rectangle; the bar grows inward from the clip's edge, the handle is
    // its inner ten (scaled) pixels.
    void CalcLayout(const RECT& body) override;
    // True when the grip lines were drawn.
    bool Draw(CDC& dc, POINT origin) override;
    // The handle drag: moves the inner edge within the clip, its other transition and the
    // partner's clip; the partner follows with the same duration.
    void OnEdgeDrag(POINT point) override;
    void OnBodyDrag(POINT /*point*/) override {}
    // True on the handle; keeps the grab offset from the handle's inner edge.
    bool HitTest(POINT point) override;
    void ApplyDock() override {}
    CString GetTooltip() const override;
    // The anchor becomes the duration; the flag is not used.
    void SaveAnchor(int flag) override;

    // The other half: the facing transition of the touching neighbour with an equal key text,
    // neither key detached; null otherwise. The neighbour's controller owns it.
    CTransitionProperty* FindPartnerTransition() const;
    // The partner as its owner holds it, for callers that keep it.
    std::shared_ptr<CTransitionProperty> FindPartnerShared() const;
    // Same type, opposite directions, durations equal field by field.
    bool CanPairWith(const CTransitionProperty& other) const;
    bool IsPairableWith(const CTransitionProperty& other) const { return CanPairWith(other); }
    // Direction 0: [clip begin, clip begin + d]; direction 1: [clip end - d, clip end].
    void ApplyDuration(const CTimeStamp& duration);
    // This half and its partner both take the shorter of their durations.
    void SyncPartnerDuration();
    // Begin (end) less the clip's begin, at the transition's rate.
    CTimeStamp GetRelativeBegin() const;
    CTimeStamp GetRelativeEnd() const;
    CString GetDurationText() const;

    int GetTransitionType() const { return m_transitionType; }
    void SetTransitionType(int type) { m_transitionType = type; }
    int GetDirection() const { return m_direction; }
    void SetDirection(int direction) { m_direction = direction; }
    int IsPending() const { return m_pending; }
    void SetPending(int pending) { m_pending = pending; }
    int IsHit() const { return m_hit; }
    // Null without a key.
    CTransitionConnectionKey* GetConnectionKey() const { return m_key.get(); }
    void SetConnectionKey(std::unique_ptr<CTransitionConnectionKey> key);
    // A new key with that text and detached flag.
    void SetConnectionKey(const CString& text, int detached = 0);
    const CRect& GetHandleRect() const { return m_handleRect; }
    // The clip, through the owning controller; null without one.
    CTElement* GetElement() const;

private:
    int m_transitionType;
    int m_direction = kBegin;
    int m_pending = 1;
    int m_hit = 0;
    std::unique_ptr<CTransitionConnectionKey> m_key;
    CRect m_handleRect;
};
