// CFramePacer: when the preview's frame clock sleeps between passes. Stopped, each pass is due a
// whole period after the one before it, counted from the first, rather than a period after the
// last one ended: every sleep wakes a little late, and the clock shows at most one frame a pass,
// so measured from the last pass those late wakes add up until the shown frames fall far enough
// behind the clock to be dropped (about a tenth of a second a minute here). Playing, the next
// pass is due when the first queued frame is, on the play clock: a grid of passes of its own
// drifts against the sound clock, and where a pass falls just before a frame's time a little
// jitter leaves that frame on the screen for two periods.
#pragma once

#include "platform/win/WinTypes.h"

#include <algorithm>
#include <cmath>

class CFramePacer {
public:
    // The counter's ticks a second, and the period in microseconds.
    CFramePacer(LONGLONG frequency, LONGLONG periodMicroseconds)
        : m_frequency(frequency), m_period(periodMicroseconds) {}

    // The microseconds to sleep after a pass that started and ended at the given counter
    // values; zero or less when the next pass is already due. A pass that starts more than a
    // few periods late (a stall, a suspended machine) starts the schedule again from itself,
    // so that the clock does not rush through the passes it missed.
    LONGLONG WaitAfterPass(LONGLONG start, LONGLONG end) {
        const LONGLONG startMicroseconds = ToMicroseconds(start);
        if (!m_started || startMicroseconds - m_due > kMostPeriodsBehind * m_period) {
            m_due = startMicroseconds;
            m_started = true;
        }
        m_due += m_period;
        return m_due - ToMicroseconds(end);
    }

    // While playing: the microseconds to sleep after a pass, from the play clock's `now` and
    // the time `due` of the first queued frame (seconds; `hasFrame` false when none is
    // queued). The frames' own times set the passes, so a late wake shifts no later one. Within
    // a period the pass wakes once, at the frame's time: on a busy machine every wake may come
    // late, and a wake a little early followed by a sleep for the rest would be two chances of
    // it. Further off, the sleep ends `kLeadMicroseconds` short of a period and the clock is
    // read again then. An empty queue is looked at again soon, so a frame that arrives late is
    // shown as it arrives.
    LONGLONG WaitForFrame(double now, bool hasFrame, double due) const {
        if (!hasFrame)
            return kEmptyQueueMicroseconds;
        const double left = (due - now) * 1e6;
        if (left <= 0)
            return 0;
        if (left > double(m_period))
            return m_period - kLeadMicroseconds;
        return static_cast<LONGLONG>(std::ceil(left));
    }

    // After the pass that showed a play's first frame (started and ended at the given counter
    // values): at least what is left of half a period, however soon the next frame is due. The
    // sound device takes its first buffers at once as a play starts, which moves the play clock
    // past the second frame's time too: shown at once, it would replace the first before the
    // view showed it.
    LONGLONG HoldFirstShown(LONGLONG wait, LONGLONG start, LONGLONG end) const {
        return std::max(wait, m_period / 2 - (ToMicroseconds(end) - ToMicroseconds(start)));
    }
    static constexpr LONGLONG kLeadMicroseconds = 2000;
    static constexpr LONGLONG kEmptyQueueMicroseconds = 1000;

private:
    static constexpr LONGLONG kMostPeriodsBehind = 4;

    // Whole seconds and the rest apart, so that a counter in nanoseconds does not overflow.
    LONGLONG ToMicroseconds(LONGLONG ticks) const {
        return ticks / m_frequency * 1000000 + ticks % m_frequency * 1000000 / m_frequency;
    }

    const LONGLONG m_frequency;
    const LONGLONG m_period;
    LONGLONG m_due = 0;
    bool m_started = false;
};
