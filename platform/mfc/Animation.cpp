/*
 * Moves variables towards target values over time. AnimateTo builds a storyboard, Schedule passes
 * its transitions to the manager, and the timer ticks while the manager is busy, calling the
 * handler before and after each update. Manager and timer point at each other, and each destructor
 * clears the other's pointer. The manager refers to variables weakly, so releasing a variable ends
 * its animation. Times and durations are in seconds.
 */
#include "platform/mfc/Animation.h"

#include "platform/mfc/detail/TimerService.h"

#include <algorithm>
#include <cmath>

using rf::mfc::detail::TimerKind;
using rf::mfc::detail::TimerService;

int CAnimationVariable::GetIntegerValue() const {
    // Rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
    return static_cast<int>(std::lround(m_value));
}

HRESULT CAnimationVariable::SetLowerBound(double bound) {
    // Refusing crossed bounds keeps lower <= upper, which std::clamp in SetValue requires.
    if (bound > m_upper)
        return E_INVALIDARG;
    m_lower = bound;
    // Pulls the current value inside the new bound.
    SetValue(m_value);
    return S_OK;
}

HRESULT CAnimationVariable::SetUpperBound(double bound) {
    if (bound < m_lower)
        return E_INVALIDARG;
    m_upper = bound;
    SetValue(m_value);
    return S_OK;
}

void CAnimationVariable::SetValue(double value) {
    m_value = std::clamp(value, m_lower, m_upper);
}

// Maps elapsed time to distance covered, both from 0 to 1: speed rises evenly over the fraction a,
// holds, then falls evenly over the fraction d. With a = d = 0.25 the top speed is 4/3, and at t =
// 0.5 the result is 1/6 + 1/3 = 0.5.
double AccelerateDecelerateProgress(double t, double a, double d) {
    t = std::clamp(t, 0.0, 1.0);
    a = std::clamp(a, 0.0, 1.0);
    // Keeps the two phases from overlapping: a = 0.7 and d = 0.6 leave d = 0.3. It also keeps the
    // divisor below at 1 or more.
    d = std::clamp(d, 0.0, 1.0 - a);
    // The top speed that covers the whole way in the whole time.
    const double v = 2.0 / (2.0 - a - d);
    // With a = 0 this branch is not reached, as t is at least 0, so nothing is divided by zero.
    if (t < a)
        return v * t * t / (2.0 * a);
    if (t <= 1.0 - d)
        return v * a / 2.0 + v * (t - a);
    // Measured back from the end, so the value arrives at exactly 1. With d = 0 the branch above
    // has already taken every t.
    const double left = 1.0 - t;
    return 1.0 - v * left * left / (2.0 * d);
}

double CAnimationTransition::ValueAt(double startValue, double seconds) const {
    // Returns the target itself at the end, free of rounding, and avoids dividing by a zero
    // duration. A time before the start gives the start value, since the progress is clamped.
    if (m_duration <= 0 || seconds >= m_duration)
        return m_final;
    return startValue + (m_final - startValue) * AccelerateDecelerateProgress(seconds / m_duration,
                                                                              m_acceleration,
                                                                              m_deceleration);
}

std::shared_ptr<CAnimationTransition>
CAnimationTransitionLibrary::CreateAccelerateDecelerateTransition(double durationSeconds,
                                                                  double finalValue,
                                                                  double accelerationRatio,
                                                                  double decelerationRatio) const {
    // A negative duration becomes 0, which jumps to the target at the next update.
    return std::make_shared<CAnimationTransition>(std::max(0.0, durationSeconds), finalValue,
                                                  accelerationRatio, decelerationRatio);
}

HRESULT
CAnimationStoryboard::AddTransition(const std::shared_ptr<CAnimationVariable>& variable,
                                    const std::shared_ptr<CAnimationTransition>& transition) {
    if (!variable || !transition)
        return E_INVALIDARG;
    m_transitions.emplace_back(variable, transition);
    return S_OK;
}

// All transitions start at the same moment, not one after another; of two for the same variable,
// the later replaces the earlier. The list is then emptied, so scheduling again does not replay
// them.
HRESULT CAnimationStoryboard::Schedule(double timeNow) {
    if (!m_manager)
        return E_FAIL;
    for (const auto& [variable, transition] : m_transitions)
        m_manager->Start(variable, transition, timeNow);
    m_transitions.clear();
    return S_OK;
}

CAnimationManager::~CAnimationManager() {
    // Stopped and unlinked so that the timer, which may live longer, does not call a destroyed
    // manager.
    if (m_timer) {
        m_timer->Stop();
        m_timer->m_manager = nullptr;
    }
}

std::shared_ptr<CAnimationVariable>
CAnimationManager::CreateAnimationVariable(double initialValue) const {
    return std::make_shared<CAnimationVariable>(initialValue);
}

std::shared_ptr<CAnimationStoryboard> CAnimationManager::CreateStoryboard() {
    // The storyboard gets a plain pointer, so it must not be scheduled once the manager is gone.
    return std::make_shared<CAnimationStoryboard>(this);
}

void CAnimationManager::Start(const std::shared_ptr<CAnimationVariable>& variable,
                              const std::shared_ptr<CAnimationTransition>& transition,
                              double timeNow) {
    // A variable has one running transition at most, so two cannot pull it in different
    // directions.
    std::erase_if(m_running, [&](const Running& r) { return r.variable.lock() == variable; });
    // The current value becomes the starting point: a variable at 40 on its way to 100, sent to 0,
    // continues from 40 without a jump.
    m_running.push_back({variable, transition, timeNow, variable->GetValue()});
    if (m_timer)
        m_timer->Activate();
}

void CAnimationManager::Update(double timeNow) {
    for (const Running& r : m_running)
        if (const auto variable = r.variable.lock())
            variable->SetValue(r.transition->ValueAt(r.from, timeNow - r.start));
    // Runs after the values are set, so a finished transition has already delivered its final
    // value. Entries whose variable is gone leave here too.
    std::erase_if(m_running, [timeNow](const Running& r) {
        return r.variable.expired() || timeNow - r.start >= r.transition->GetDuration();
    });
}

CAnimationTimer::~CAnimationTimer() {
    Stop();
    if (m_manager)
        m_manager->m_timer = nullptr;
}

HRESULT CAnimationTimer::SetTimerUpdateHandler(CAnimationManager* manager) {
    // The old manager must forget this timer before another takes its place.
    if (m_manager)
        m_manager->m_timer = nullptr;
    m_manager = manager;
    if (!m_manager) {
        Stop();
        return S_OK;
    }
    m_manager->m_timer = this;
    // Picks up animations that were started before the timer was attached.
    if (m_manager->IsBusy())
        Activate();
    return S_OK;
}

HRESULT
CAnimationTimer::SetTimerEventHandler(std::shared_ptr<CAnimationTimerEventHandler> handler) {
    m_handler = std::move(handler);
    return S_OK;
}

double CAnimationTimer::GetTime() const {
    return static_cast<double>(TimerService::Instance().NowMs()) / 1000.0;
}

void CAnimationTimer::Activate() {
    // A non-zero id means the timer is running, so repeated calls do no harm.
    if (m_timerId)
        return;
    m_timerId = TimerService::Instance().FreeThreadTimerId();
    // The callback captures this, so the timer must be killed before the object goes; the
    // destructor does that through Stop.
    TimerService::Instance().Set(nullptr, TimerKind::Window, m_timerId, kFrameMs,
                                 [this] { Tick(); });
}

void CAnimationTimer::Stop() {
    if (!m_timerId)
        return;
    TimerService::Instance().Kill(nullptr, TimerKind::Window, m_timerId);
    m_timerId = 0;
}

void CAnimationTimer::Tick() {
    // The handler may schedule again or end the timer's owner: it is held and runs last.
    const std::shared_ptr<CAnimationTimerEventHandler> handler = m_handler;
    if (handler)
        handler->OnPreUpdate();
    if (m_manager)
        m_manager->Update(GetTime());
    // The manager is tested again because OnPreUpdate may have detached it. Stopping comes before
    // OnPostUpdate, so an animation scheduled there starts the timer afresh, and no member is
    // touched after that call.
    if (!m_manager || !m_manager->IsBusy())
        Stop();
    if (handler)
        handler->OnPostUpdate();
}

HRESULT CAnimationPostUpdateHandler::OnPostUpdate() {
    if (m_onPostUpdate)
        m_onPostUpdate();
    return S_OK;
}

HRESULT CAnimationObjects::Create(std::shared_ptr<CAnimationTimerEventHandler> handler) {
    // Drops earlier objects, along with any animation still running on them.
    Reset();
    m_manager = std::make_unique<CAnimationManager>();
    m_library = std::make_unique<CAnimationTransitionLibrary>();
    m_timer = std::make_unique<CAnimationTimer>();
    HRESULT hr = m_timer->SetTimerUpdateHandler(m_manager.get());
    if (SUCCEEDED(hr))
        hr = m_timer->SetTimerEventHandler(std::move(handler));
    return hr;
}

std::shared_ptr<CAnimationVariable>
CAnimationObjects::CreateBoundedVariable(double value, double lower, double upper) const {
    if (!m_manager)
        return nullptr;
    auto variable = m_manager->CreateAnimationVariable(value);
    // Applying the bounds also clamps the initial value: -5 with a lower bound of 0 becomes 0.
    // Bounds the wrong way round give null.
    if (FAILED(variable->SetLowerBound(lower)) || FAILED(variable->SetUpperBound(upper)))
        return nullptr;
    return variable;
}

HRESULT CAnimationObjects::AnimateTo(const std::shared_ptr<CAnimationVariable>& variable,
                                     double seconds, double target, double accelerationRatio,
                                     double decelerationRatio) const {
    // Create must have run first; it makes the manager, library and timer together, so testing the
    // manager covers all three.
    if (!m_manager || !variable)
        return E_FAIL;
    const auto storyboard = m_manager->CreateStoryboard();
    HRESULT hr = storyboard->AddTransition(
        variable, m_library->CreateAccelerateDecelerateTransition(
                      seconds, target, accelerationRatio, decelerationRatio));
    // Takes the start time from the clock that Tick also reads, so elapsed times agree.
    if (SUCCEEDED(hr))
        hr = storyboard->Schedule(m_timer->GetTime());
    return hr;
}

void CAnimationObjects::Reset() {
    // The timer goes first, ending the ticks while the manager it points to still exists.
    m_timer.reset();
    m_library.reset();
    m_manager.reset();
}
