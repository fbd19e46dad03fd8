#include "platform/mfc/Animation.h"

#include "platform/mfc/detail/TimerService.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

using rf::mfc::detail::TimerKind;
using rf::mfc::detail::TimerService;

CAnimationVariable::CAnimationVariable(double value, double lower, double upper)
    : m_value(value), m_lower(std::min(lower, upper)), m_upper(std::max(lower, upper)) {
    SetValue(value);
}

int CAnimationVariable::GetIntegerValue() const {
    return static_cast<int>(std::lround(m_value));
}

void CAnimationVariable::SetValue(double value) {
    m_value = std::clamp(value, m_lower, m_upper);
}

double AccelerateDecelerateProgress(double t, double a, double d) {
    t = std::clamp(t, 0.0, 1.0);
    a = std::clamp(a, 0.0, 1.0);
    d = std::clamp(d, 0.0, 1.0 - a);
    // The top speed that covers the whole way in the whole time.
    const double v = 2.0 / (2.0 - a - d);
    if (t < a)
        return v * t * t / (2.0 * a);
    if (t <= 1.0 - d)
        return v * a / 2.0 + v * (t - a);
    const double left = 1.0 - t;
    return 1.0 - v * left * left / (2.0 * d);
}

struct CAnimationManager::Impl {
    struct Transition {
        std::weak_ptr<CAnimationVariable> variable;
        double from = 0;
        double to = 0;
        std::uint64_t startMs = 0;
        double durationMs = 0;
        double acceleration = 0;
        double deceleration = 0;
    };
    std::vector<Transition> transitions;
    std::function<void()> postUpdate;
    UINT_PTR timerId = 0;

    void Tick() {
        const std::uint64_t now = TimerService::Instance().NowMs();
        for (Transition& t : transitions) {
            const auto variable = t.variable.lock();
            if (!variable)
                continue;
            const double fraction =
                t.durationMs <= 0 ? 1.0 : static_cast<double>(now - t.startMs) / t.durationMs;
            variable->SetValue(fraction >= 1.0
                                   ? t.to
                                   : t.from + (t.to - t.from) *
                                                  AccelerateDecelerateProgress(
                                                      fraction, t.acceleration, t.deceleration));
        }
        std::erase_if(transitions, [now](const Transition& t) {
            return t.variable.expired() || static_cast<double>(now - t.startMs) >= t.durationMs;
        });
        if (transitions.empty())
            Stop();
        // The handler may schedule again or end the manager's owner: it runs last.
        if (postUpdate) {
            const auto handler = postUpdate;
            handler();
        }
    }

    void Start() {
        if (timerId)
            return;
        timerId = TimerService::Instance().FreeThreadTimerId();
        TimerService::Instance().Set(nullptr, TimerKind::Window, timerId, kFrameMs,
                                     [this] { Tick(); });
    }
    void Stop() {
        if (!timerId)
            return;
        TimerService::Instance().Kill(nullptr, TimerKind::Window, timerId);
        timerId = 0;
    }
};

CAnimationManager::CAnimationManager() : m_impl(std::make_unique<Impl>()) {}

CAnimationManager::~CAnimationManager() {
    m_impl->Stop();
}

std::shared_ptr<CAnimationVariable> CAnimationManager::CreateVariable(double value, double lower,
                                                                      double upper) {
    return std::make_shared<CAnimationVariable>(value, lower, upper);
}

void CAnimationManager::ScheduleAccelerateDecelerate(
    const std::shared_ptr<CAnimationVariable>& variable, double durationSeconds, double target,
    double accelerationRatio, double decelerationRatio) {
    if (!variable)
        return;
    std::erase_if(m_impl->transitions,
                  [&](const Impl::Transition& t) { return t.variable.lock() == variable; });
    Impl::Transition t;
    t.variable = variable;
    t.from = variable->GetValue();
    t.to = std::clamp(target, variable->GetLowerBound(), variable->GetUpperBound());
    t.startMs = TimerService::Instance().NowMs();
    t.durationMs = std::max(0.0, durationSeconds * 1000.0);
    t.acceleration = accelerationRatio;
    t.deceleration = decelerationRatio;
    m_impl->transitions.push_back(t);
    m_impl->Start();
}

void CAnimationManager::SetPostUpdateHandler(std::function<void()> handler) {
    m_impl->postUpdate = std::move(handler);
}

bool CAnimationManager::IsBusy() const {
    return !m_impl->transitions.empty();
}
