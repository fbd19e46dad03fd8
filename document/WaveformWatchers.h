// CWaveformWatchers: the one thread that watches the waveforms of every clip with sound.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <set>
#include <unordered_map>
#include <utility>

// A clip's watch is a series of steps, each of which returns the pause until its next one (or
// that the watch is over). One thread runs the steps of every watched clip in turn, so a project
// of thousands of clips costs one thread, not one each; the thread ends when nothing is watched
// and starts again with the next clip. Steps run on that thread without the list's lock, so a
// clip may be added or removed while another's step runs. The thread starts with the first
// clip and then stays, waiting on no clock while nothing is watched.
class CWaveformWatchers {
public:
    class IWatched {
    public:
        // The pause before the next step; a negative one ends the watch.
        virtual std::chrono::milliseconds RunWatchStep() = 0;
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
    // True while the thread sleeps on the clock until a step is due.
    bool IsSleeping() const;

private:
    CWaveformWatchers() = default;
    using Due = std::pair<std::chrono::nanoseconds, IWatched*>;

    void Run();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;    // a clip was added
    std::condition_variable m_changed; // a step ended or a sleep did
    // In the order they are due, and each clip's place in it: a step and a removal cost a
    // logarithm of the count, not a pass over every clip.
    std::set<Due> m_queue;
    std::unordered_map<IWatched*, std::chrono::nanoseconds> m_dueOf;
    IWatched* m_busy = nullptr;
    bool m_sleeping = false;
    bool m_threadStarted = false;
};
