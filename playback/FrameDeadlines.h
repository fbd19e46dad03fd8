// CFrameDeadlines: which frames of a play reached the screen within their slot. Frame n's slot
// begins at its due time on the play clock (the sound it follows) and lasts a period. A frame is
// missed when the clock never reached it (dropped), when it was first shown after its slot
// ended, when it was never shown, or when its slot began more than half a period late after the
// one before (the play clock itself stalled, and the frame before stayed on the screen for a
// slot of its own: a stutter). A frame the frame clock handed on late but that was still shown
// inside its slot is on time; such late passes are counted apart. Times are seconds on any one
// steady clock, passed in, so that the rule does not depend on timing.
#pragma once

#include <algorithm>
#include <map>
#include <optional>
#include <utility>
#include <vector>

class CFrameDeadlines {
public:
    explicit CFrameDeadlines(double periodSeconds) : m_period(periodSeconds) {}

    // The frame clock reached `frame` at `now`, `pastDue` seconds after the frame's due time on
    // the play clock (0 when the clock is not known); only its first arrival counts.
    void NoteClock(int frame, double now, double pastDue = 0) {
        m_slotStart.emplace(frame, now - std::max(pastDue, 0.0));
        m_reached.emplace(frame, now);
    }
    // `frame` was on the screen at `now`; only its first showing counts.
    void NoteShown(int frame, double now) { m_firstShown.emplace(frame, now); }

    // The frames of [0, frames) missed, by cause, and as runs (first, last). The play's first
    // frame is on the screen before the clock runs: the frame after it is not a stutter.
    // latePasses: frames the clock reached more than half a period past their due time, missed
    // or not.
    struct Misses {
        int neverReached = 0, neverShown = 0, late = 0, stutters = 0;
        int latePasses = 0;
        std::vector<std::pair<int, int>> runs;
        int Count() const { return neverReached + neverShown + late + stutters; }
    };
    Misses Count(int frames) const {
        Misses misses;
        for (int n = 0; n < frames; ++n) {
            if (const auto start = m_slotStart.find(n);
                start != m_slotStart.end() && m_reached.at(n) - start->second > 0.5 * m_period)
                ++misses.latePasses;
            if (!IsMissed(n, misses))
                continue;
            if (!misses.runs.empty() && misses.runs.back().second == n - 1)
                misses.runs.back().second = n;
            else
                misses.runs.emplace_back(n, n);
        }
        return misses;
    }

    // What became of one frame, in seconds after its slot began (empty: never).
    struct Trace {
        std::optional<double> reached, shown;
        // How long after the slot of the frame before its own began.
        std::optional<double> sinceSlotBefore;
    };
    Trace TraceOf(int n) const {
        Trace trace;
        const auto start = m_slotStart.find(n);
        if (start == m_slotStart.end())
            return trace;
        trace.reached = m_reached.at(n) - start->second;
        if (const auto shown = m_firstShown.find(n); shown != m_firstShown.end())
            trace.shown = shown->second - start->second;
        if (const auto before = m_slotStart.find(n - 1); before != m_slotStart.end())
            trace.sinceSlotBefore = start->second - before->second;
        return trace;
    }

private:
    bool IsMissed(int n, Misses& misses) const {
        const auto start = m_slotStart.find(n);
        if (start == m_slotStart.end())
            return ++misses.neverReached, true;
        const auto shown = m_firstShown.find(n);
        if (shown == m_firstShown.end())
            return ++misses.neverShown, true;
        if (shown->second > start->second + m_period)
            return ++misses.late, true;
        const auto before = m_slotStart.find(n - 1);
        if (before != m_slotStart.end() && before != m_slotStart.begin() &&
            start->second - before->second > 1.5 * m_period)
            return ++misses.stutters, true;
        return false;
    }

    double m_period;
    // Each frame's due time and its arrival, on the steady clock.
    std::map<int, double> m_slotStart;
    std::map<int, double> m_reached;
    std::map<int, double> m_firstShown;
};
