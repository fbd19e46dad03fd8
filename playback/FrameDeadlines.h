// CFrameDeadlines: which frames of a play reached the screen within their slot. Frame n's slot
// begins when the frame clock reaches it and lasts a period. A frame is missed when the clock
// never reached it (dropped), when it was first shown after its slot ended, when it was never
// shown, or when its slot began more than half a period late after the one before (the frame
// before stayed on the screen for its slot: a stutter). Times are seconds on any one steady
// clock, passed in, so that the rule does not depend on timing.
#pragma once

#include <map>
#include <utility>
#include <vector>

class CFrameDeadlines {
public:
    explicit CFrameDeadlines(double periodSeconds) : m_period(periodSeconds) {}

    // The frame clock reached `frame` at `now`; only its first arrival counts.
    void NoteClock(int frame, double now) { m_slotStart.emplace(frame, now); }
    // `frame` was on the screen at `now`; only its first showing counts.
    void NoteShown(int frame, double now) { m_firstShown.emplace(frame, now); }

    // The frames of [0, frames) missed, by cause, and as runs (first, last). The play's first
    // frame is on the screen before the clock runs: the frame after it is not a stutter.
    struct Misses {
        int neverReached = 0, neverShown = 0, late = 0, stutters = 0;
        std::vector<std::pair<int, int>> runs;
        int Count() const { return neverReached + neverShown + late + stutters; }
    };
    Misses Count(int frames) const {
        Misses misses;
        for (int n = 0; n < frames; ++n) {
            if (!IsMissed(n, misses))
                continue;
            if (!misses.runs.empty() && misses.runs.back().second == n - 1)
                misses.runs.back().second = n;
            else
                misses.runs.emplace_back(n, n);
        }
        return misses;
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
    std::map<int, double> m_slotStart;
    std::map<int, double> m_firstShown;
};
