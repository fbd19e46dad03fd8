// CForwardClock: the play clock as the frame clock reads it never steps back. Between sound
// callbacks the clock runs on with run time, and a callback that comes late re-anchors it to the
// sound mixed, behind what it read a moment before: read as it is, the clock would go back by the
// callback's lateness, and the frame on the screen would stay there for that much longer than its
// period before the next one is due. Read through this, it holds where it was and runs on at a
// reduced rate until the sound's reading meets it, so that no frame stays on the screen for more
// than 1 / kSlewRate periods and the picture joins the sound again within a few frames.
#pragma once

#include <algorithm>

class CForwardClock {
public:
    // How fast the reading runs while it is ahead of the sound's (1 = run time).
    static constexpr double kSlewRate = 0.75;

    // The reading for the sound's clock `seconds` at the run time `nowMs` (milliseconds).
    double Read(double seconds, double nowMs) {
        // Ahead of the sound the reading runs on at the slowed rate; the sound's reading takes
        // over as soon as it is the later one.
        if (m_read)
            seconds =
                std::max(seconds, m_last + kSlewRate * std::max(nowMs - m_lastMs, 0.0) / 1000.0);
        m_read = true;
        m_last = seconds;
        m_lastMs = nowMs;
        return seconds;
    }
    // A new play: its clock may begin anywhere.
    void Reset() { m_read = false; }

private:
    bool m_read = false;
    double m_last = 0.0;
    double m_lastMs = 0.0;
};
