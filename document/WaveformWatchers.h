// CWaveformWatchers: the one thread that watches the waveforms of every clip with sound.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <unordered_map>

// A clip's watch is a series of steps, each of which returns the pause until its next one (or
// that the watch is over). One thread runs the steps of every watched clip in turn, so a project
// of thousands of clips costs one thread, not one each. Steps run on that thread without the
// list's lock, so a clip may be added or removed while another's step runs. The thread starts
// with the first clip and then stays, waiting on no clock while nothing is watched or every
// watched clip waits for its source.
class CWaveformWatchers {
public:
    // A step's answer for a clip that waits for its source to change (its sound's decode to
    // start): no step runs for it until Wake(its WakeSource()).
    static constexpr std::chrono::milliseconds kUntilWoken = std::chrono::milliseconds::max();

    class IWatched {
    public:
        // The pause before the next step; a negative one ends the watch.
        virtual std::chrono::milliseconds RunWatchStep() = 0;
        // What a kUntilWoken answer waits for; without one, it waits the shortest pause.
        virtual const void* WakeSource() const { return nullptr; }
        // The watch ended on its own (a negative pause); called on the watching thread.
        virtual void OnWatchEnded() = 0;

    protected:
        ~IWatched() = default;
    };

    static CWaveformWatchers& Instance();

    // Watches `clip` from now on; its first step runs at once. False when no thread could be
    // made.
    bool Add(IWatched* clip);
    // Ends the watch of `clip`, waiting while its step runs; nothing of it runs afterwards. True
    // when it was still watched. Removing the last clip also waits for the thread to wake from
    // its sleep (at most the shortest pause).
    bool Remove(IWatched* clip);
    std::size_t WatchedCount() const;
    // The source changed: the clips that wait for it take their next step now, and a clip whose
    // step is running when this comes takes one more at once. Any thread.
    void Wake(const void* source);

private:
    CWaveformWatchers() = default;
    struct Entry {
        IWatched* clip;
        std::chrono::nanoseconds due;
        std::uint64_t ticket; // the clip's watch while it equals the clip's current ticket
    };

    void Run();
    // The front entry due first of all queues, stale fronts dropped on the way; null when none.
    Entry* NextDue();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;    // a clip was added
    std::condition_variable m_changed; // a step ended or a sleep did
    // One queue for each length of pause (0 for clips just added): each is in the order its
    // clips are due, so the next step is at one of their fronts, and a step, an addition and a
    // removal cost the same with ten clips or a hundred thousand. A removed clip's entry stays
    // where it is and is passed over when it reaches the front.
    std::map<std::chrono::milliseconds, std::deque<Entry>> m_lanes;
    std::unordered_map<IWatched*, std::uint64_t> m_ticketOf; // the clips waiting for a step
    // Clips that wait for their source.
    std::unordered_map<const void*, std::deque<Entry>> m_parked;
    // The source of the step running now, and whether it was woken during the step: one step
    // runs at a time, so that is all a wake needs to be kept for.
    const void* m_stepSource = nullptr;
    bool m_wokenDuringStep = false;
    std::uint64_t m_nextTicket = 0;
    IWatched* m_busy = nullptr;
    bool m_sleeping = false;
    bool m_threadStarted = false;
};
