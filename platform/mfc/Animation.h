// The system's animation manager in small: variables of type double that storyboards move along
// accelerate-decelerate transitions, a timer that updates them on the main thread about sixty
// times a second on the clock of the layer's timers (which tests make manual), and the timer's
// event handler that is told after every update. The objects and calls follow the system's
// (manager, timer, transition library, storyboard); shared pointers stand for its reference
// counts. Main thread only.
#pragma once

#include "platform/win/WinTypes.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class CAnimationManager;
class CAnimationTimer;

class CAnimationVariable {
public:
    explicit CAnimationVariable(double value) : m_value(value) {}

    double GetValue() const { return m_value; }
    // Rounded to the nearest integer.
    int GetIntegerValue() const;
    double GetLowerBound() const { return m_lower; }
    double GetUpperBound() const { return m_upper; }
    // E_INVALIDARG for a bound beyond the other one; the value is kept within the bounds.
    HRESULT SetLowerBound(double bound);
    HRESULT SetUpperBound(double bound);

private:
    friend class CAnimationManager;
    void SetValue(double value);

    double m_value;
    double m_lower = -1e300;
    double m_upper = 1e300;
};

// Where an accelerate-decelerate transition is after the fraction (0..1) of its time, as a
// fraction of its way: the speed grows evenly during the acceleration ratio of the time, stays,
// and falls evenly during the deceleration ratio (the two together at most 1).
double AccelerateDecelerateProgress(double fraction, double accelerationRatio,
                                    double decelerationRatio);

// A move to a final value over a duration; it starts from the variable's value when its
// storyboard is scheduled.
class CAnimationTransition {
public:
    CAnimationTransition(double durationSeconds, double finalValue, double accelerationRatio,
                         double decelerationRatio)
        : m_duration(durationSeconds), m_final(finalValue), m_acceleration(accelerationRatio),
          m_deceleration(decelerationRatio) {}

    double GetDuration() const { return m_duration; }
    double GetFinalValue() const { return m_final; }
    // The value seconds after the start, from the start value.
    double ValueAt(double startValue, double seconds) const;

private:
    double m_duration;
    double m_final;
    double m_acceleration;
    double m_deceleration;
};

class CAnimationTransitionLibrary {
public:
    std::shared_ptr<CAnimationTransition>
    CreateAccelerateDecelerateTransition(double durationSeconds, double finalValue,
                                         double accelerationRatio, double decelerationRatio) const;
};

// Transitions of variables that start together when the storyboard is scheduled.
class CAnimationStoryboard {
public:
    explicit CAnimationStoryboard(CAnimationManager* manager) : m_manager(manager) {}

    // E_INVALIDARG without a variable or a transition.
    HRESULT AddTransition(const std::shared_ptr<CAnimationVariable>& variable,
                          const std::shared_ptr<CAnimationTransition>& transition);
    // Starts every transition at the time (the timer's GetTime); a transition of the same
    // variable still running is replaced.
    HRESULT Schedule(double timeNow);

private:
    CAnimationManager* m_manager; // not owned; the manager outlives its storyboards
    std::vector<
        std::pair<std::shared_ptr<CAnimationVariable>, std::shared_ptr<CAnimationTransition>>>
        m_transitions;
};

// Told around every update of the timer.
class CAnimationTimerEventHandler {
public:
    virtual ~CAnimationTimerEventHandler() = default;
    virtual HRESULT OnPreUpdate() { return S_OK; }
    virtual HRESULT OnPostUpdate() = 0;
    virtual HRESULT OnRenderingTooSlow(UINT32 /*framesPerSecond*/) { return S_OK; }
};

class CAnimationManager {
public:
    CAnimationManager() = default;
    ~CAnimationManager();
    CAnimationManager(const CAnimationManager&) = delete;
    CAnimationManager& operator=(const CAnimationManager&) = delete;

    std::shared_ptr<CAnimationVariable> CreateAnimationVariable(double initialValue) const;
    std::shared_ptr<CAnimationStoryboard> CreateStoryboard();
    // Moves every scheduled variable to where its transition is at the time; finished ones end.
    void Update(double timeNow);
    bool IsBusy() const { return !m_running.empty(); }

private:
    friend class CAnimationStoryboard;
    friend class CAnimationTimer;
    struct Running {
        std::weak_ptr<CAnimationVariable> variable;
        std::shared_ptr<CAnimationTransition> transition;
        double start = 0;
        double from = 0;
    };
    void Start(const std::shared_ptr<CAnimationVariable>& variable,
               const std::shared_ptr<CAnimationTransition>& transition, double timeNow);

    std::vector<Running> m_running;
    CAnimationTimer* m_timer = nullptr; // the timer that updates this manager; not owned
};

class CAnimationTimer {
public:
    static constexpr UINT kFrameMs = 16;

    CAnimationTimer() = default;
    ~CAnimationTimer();
    CAnimationTimer(const CAnimationTimer&) = delete;
    CAnimationTimer& operator=(const CAnimationTimer&) = delete;

    // The manager this timer updates while it has transitions; it goes idle with them.
    HRESULT SetTimerUpdateHandler(CAnimationManager* manager);
    HRESULT SetTimerEventHandler(std::shared_ptr<CAnimationTimerEventHandler> handler);
    // Seconds on the timers' clock.
    double GetTime() const;

private:
    friend class CAnimationManager;
    void Activate();
    void Stop();
    void Tick();

    CAnimationManager* m_manager = nullptr; // not owned
    std::shared_ptr<CAnimationTimerEventHandler> m_handler;
    UINT_PTR m_timerId = 0;
};

// A timer event handler that calls a function after every update.
class CAnimationPostUpdateHandler final : public CAnimationTimerEventHandler {
public:
    explicit CAnimationPostUpdateHandler(std::function<void()> onPostUpdate)
        : m_onPostUpdate(std::move(onPostUpdate)) {}
    HRESULT OnPostUpdate() override;

private:
    std::function<void()> m_onPostUpdate;
};

// The manager, transition library and timer a window animates with, made together: the timer
// updates the manager and tells the handler after every update. The timer goes first.
class CAnimationObjects {
public:
    // S_OK once made; the objects of an earlier call are replaced.
    HRESULT Create(std::shared_ptr<CAnimationTimerEventHandler> handler);
    bool IsCreated() const { return m_manager != nullptr; }
    CAnimationManager* Manager() const { return m_manager.get(); }
    // A new variable at the value within the bounds; null when a bound is refused.
    std::shared_ptr<CAnimationVariable> CreateBoundedVariable(double value, double lower,
                                                              double upper) const;
    // One accelerate-decelerate transition of the variable, scheduled now.
    HRESULT AnimateTo(const std::shared_ptr<CAnimationVariable>& variable, double seconds,
                      double target, double accelerationRatio, double decelerationRatio) const;
    void Reset();

private:
    std::unique_ptr<CAnimationManager> m_manager;
    std::unique_ptr<CAnimationTransitionLibrary> m_library;
    std::unique_ptr<CAnimationTimer> m_timer;
};
