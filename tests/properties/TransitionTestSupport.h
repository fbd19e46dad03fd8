// Clips on a track for the transition tests.
#pragma once

#include "PropertyTestSupport.h"
#include "document/TTrack.h"
#include "properties/TransitionProperty.h"
#include "properties/TransitionPropertyController.h"

#include <memory>
#include <ostream>
#include <utility>

// A visual clip that can take transitions, with a chosen id and range.
class TransitionClip : public CTElement {
public:
    TransitionClip(int id, CTimeStamp begin, CTimeStamp end, int canTakeTransitions = 1)
        : CTElement(nullptr, nullptr), m_canTakeTransitions(canTakeTransitions) {
        m_id = id;
        m_begin = begin;
        m_end = end;
        SetPropertyController(std::make_unique<CPropertyController>(this));
    }
    int HasImageProperty() const override { return 1; }
    int CanAddTransition() const override { return m_canTakeTransitions; }
    CPropertyController& Controller() const { return *GetPropertyController(); }
    CTransitionPropertyController& Transitions() const {
        return *GetPropertyController()->GetTransitionController();
    }
    // The clip's rectangle on the track view.
    void Place(int x, int y, int width, int height) {
        m_x = x;
        m_y = y;
        m_width = width;
        m_height = height;
    }
    void SetRange(CTimeStamp begin, CTimeStamp end) {
        m_begin = begin;
        m_end = end;
    }

private:
    int m_canTakeTransitions;
};

// Readable failures: "2s 15f 0t @30".
inline void PrintTo(const CTimeStamp& t, std::ostream* os) {
    *os << t.seconds << "s " << t.frames << "f " << t.thousandths << "t @" << t.rate;
}

using Transition = std::shared_ptr<CTransitionProperty>;

inline std::pair<CTimeStamp, CTimeStamp> Range(const Transition& transition) {
    return {transition->GetBegin(), transition->GetEnd()};
}

// A committed half of the given duration on the clip's side, stored in its slot.
inline Transition AddHalf(TransitionClip& clip, int direction, CTimeStamp duration, int type = 10,
                          const wchar_t* key = nullptr) {
    auto half = std::dynamic_pointer_cast<CTransitionProperty>(
        CPropertyController::CreateProperty(&clip.Controller(), kTransitionPropertyType, type));
    half->SetDirection(direction);
    half->SetPending(0);
    half->ApplyDuration(duration);
    if (key)
        half->SetConnectionKey(CString(key));
    if (direction == 0)
        clip.Transitions().SetBegin(half);
    else
        clip.Transitions().SetEnd(half);
    return half;
}

// Clips laid end to end on one track: a [0, 2 s], b [2 s, 6 s], c [6 s, 9 s].
class TransitionTest : public PropertyTest {
protected:
    void SetUp() override {
        PropertyTest::SetUp();
        track.AddChild(a);
        track.AddChild(b);
        track.AddChild(c);
    }

    CTTrack track{nullptr};
    std::shared_ptr<TransitionClip> a = std::make_shared<TransitionClip>(1, Sec(0), Sec(2));
    std::shared_ptr<TransitionClip> b = std::make_shared<TransitionClip>(2, Sec(2), Sec(6));
    std::shared_ptr<TransitionClip> c = std::make_shared<TransitionClip>(3, Sec(6), Sec(9));
};
