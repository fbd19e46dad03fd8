// A small animation service: variables of type double that move to a target over a given time
// along an accelerate-decelerate curve, updated on the main thread about sixty times a second on
// the clock of the layer's timers (which tests make manual), with a handler called after every
// update. It stands for the system's animation manager, its timer and its transition library.
// Main thread only.
#pragma once

#include "platform/win/WinTypes.h"

#include <functional>
#include <memory>

class CAnimationVariable {
public:
    CAnimationVariable(double value, double lower, double upper);

    double GetValue() const { return m_value; }
    // Rounded to the nearest integer.
    int GetIntegerValue() const;
    double GetLowerBound() const { return m_lower; }
    double GetUpperBound() const { return m_upper; }
    // Within the bounds.
    void SetValue(double value);

private:
    double m_value;
    double m_lower;
    double m_upper;
};

// Where an accelerate-decelerate transition is after the fraction (0..1) of its time, as a
// fraction of its way: the speed grows evenly during the acceleration ratio of the time, stays,
// and falls evenly during the deceleration ratio (the two together at most 1).
double AccelerateDecelerateProgress(double fraction, double accelerationRatio,
                                    double decelerationRatio);

class CAnimationManager {
public:
    static constexpr UINT kFrameMs = 16;

    CAnimationManager();
    ~CAnimationManager();
    CAnimationManager(const CAnimationManager&) = delete;
    CAnimationManager& operator=(const CAnimationManager&) = delete;

    std::shared_ptr<CAnimationVariable> CreateVariable(double value, double lower, double upper);
    // Starts moving the variable from its value now to the target; a transition of the same
    // variable still running is replaced.
    void ScheduleAccelerateDecelerate(const std::shared_ptr<CAnimationVariable>& variable,
                                      double durationSeconds, double target,
                                      double accelerationRatio, double decelerationRatio);
    // Called after every update (the transitions' last one included).
    void SetPostUpdateHandler(std::function<void()> handler);
    bool IsBusy() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
