#include "platform/win/ParallelRows.h"

#include "platform/win/NoDestructor.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <sched.h>
#include <thread>
#include <vector>

namespace rfpar {
namespace {

thread_local int t_partDepth = 0;

struct PartScope {
    PartScope() { ++t_partDepth; }
    ~PartScope() { --t_partDepth; }
};

struct Job {
    Job(void (*part_)(void*, int), void* context_, int parts_, int maxHelpers_)
        : part(part_), context(context_), parts(parts_), maxHelpers(maxHelpers_), left(parts_) {}

    void (*const part)(void*, int);
    void* const context;
    const int parts;
    const int maxHelpers;
    std::uint64_t id = 0; // set when queued, under the pool's mutex
    int helpers = 0;      // guarded by the pool's mutex
    std::atomic<int> next{1}; // part 0 is kept for the caller
    std::atomic<int> left;
    std::mutex doneMutex;
    std::condition_variable done;
    bool finished = false; // guarded by doneMutex

    void Run(int index) {
        {
            PartScope scope;
            part(context, index);
        }
        if (left.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            std::lock_guard guard(doneMutex);
            finished = true;
            done.notify_one();
        }
    }
};

// Jobs are only touched under the mutex until a part has been claimed; the caller takes its
// job out of the queue before it waits, so no worker reaches a job that has returned.
class Pool {
public:
    explicit Pool(int workers) {
        threads_.reserve(std::size_t(workers));
        for (int i = 0; i < workers; ++i)
            threads_.emplace_back([this] { Work(); });
    }
    ~Pool() {
        {
            std::lock_guard guard(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        for (auto& t : threads_)
            t.join();
    }

    int Workers() const { return int(threads_.size()); }

    void Run(Job& job) {
        {
            std::lock_guard guard(mutex_);
            job.id = ++lastId_;
            jobs_.push_back(&job);
        }
        if (job.maxHelpers >= Workers())
            wake_.notify_all();
        else
            for (int i = 0; i < job.maxHelpers; ++i)
                wake_.notify_one();
        // Part 0 is the caller's own, so that loops which report progress from the calling
        // thread always have rows to report.
        job.Run(0);
        for (int i; (i = job.next.fetch_add(1, std::memory_order_relaxed)) < job.parts;)
            job.Run(i);
        {
            std::lock_guard guard(mutex_);
            for (auto it = jobs_.begin(); it != jobs_.end(); ++it)
                if (*it == &job) {
                    jobs_.erase(it);
                    break;
                }
        }
        std::unique_lock lock(job.doneMutex);
        job.done.wait(lock, [&] { return job.finished; });
    }

private:
    void Work() {
        std::uint64_t joined = 0;
        std::unique_lock lock(mutex_);
        for (;;) {
            Job* job = nullptr;
            int index = 0;
            wake_.wait(lock, [&] { return stop_ || Claim(joined, &job, &index); });
            if (stop_)
                return;
            lock.unlock();
            job->Run(index);
            lock.lock();
        }
    }

    // Under the mutex: the next part of the first job that still has parts and room for this
    // worker. Exhausted jobs stay queued until their caller removes them.
    bool Claim(std::uint64_t& joined, Job** job, int* index) {
        for (Job* j : jobs_) {
            if (j->next.load(std::memory_order_relaxed) >= j->parts)
                continue;
            if (j->id != joined && j->helpers >= j->maxHelpers)
                continue;
            const int i = j->next.fetch_add(1, std::memory_order_relaxed);
            if (i >= j->parts)
                continue;
            if (j->id != joined) {
                ++j->helpers;
                joined = j->id;
            }
            *job = j;
            *index = i;
            return true;
        }
        return false;
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job*> jobs_;
    std::uint64_t lastId_ = 0;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

std::atomic<int> g_limit{0};

Pool& ThePool() {
    static NoDestructor<Pool> pool(UsableCores() - 1);
    return pool.get();
}

} // namespace

int UsableCores() {
    static const int cores = [] {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof(set), &set) == 0)
            return std::max(1, CPU_COUNT(&set));
        return std::max(1, int(std::thread::hardware_concurrency()));
    }();
    return cores;
}

int ThreadCount() {
    const int limit = g_limit.load(std::memory_order_relaxed);
    const int cores = UsableCores();
    return limit > 0 ? std::min(limit, cores) : cores;
}

void SetThreadLimit(int threads) {
    g_limit.store(std::max(0, threads), std::memory_order_relaxed);
}

bool InParallelPart() {
    return t_partDepth > 0;
}

void RunParts(int parts, void (*part)(void*, int), void* context) {
    if (parts <= 0)
        return;
    const int helpers = std::min(parts, ThreadCount()) - 1;
    if (helpers <= 0 || InParallelPart()) {
        PartScope scope;
        for (int i = 0; i < parts; ++i)
            part(context, i);
        return;
    }
    Job job(part, context, parts, helpers);
    ThePool().Run(job);
}

} // namespace rfpar
