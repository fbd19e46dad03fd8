/*
 * Holds one process-wide frame cache and one repaint callback behind a single mutex. Creation
 * builds and sizes the cache before publishing it, so readers never get an unsized one, and the
 * shared handles they take outlive a replacement or release. Emptying the cache and running the
 * callback happen with the mutex free.
 */
#include "document/MainFrameCache.h"

#include <mutex>
#include <utility>

namespace {

struct MainFrameCacheHolder {
    std::mutex lock;
    std::shared_ptr<CMediaFrameCacheManager> cache;
    std::function<void()> repaint;
};

MainFrameCacheHolder& Holder() {
    static MainFrameCacheHolder holder;
    return holder;
}

} // namespace

std::shared_ptr<CMediaFrameCacheManager> CreateMainFrameCache(QorVE::IQorVideoEngine* engine) {
    return CreateMainFrameCache(engine, ComputeMemoryBudget());
}

std::shared_ptr<CMediaFrameCacheManager> CreateMainFrameCache(QorVE::IQorVideoEngine* engine,
                                                              const CFrameCacheBudget& budget) {
    auto cache = std::make_shared<CMediaFrameCacheManager>(engine, budget);
    cache->SetFrameBox(SIZE{kMainFrameCacheSide, kMainFrameCacheSide});
    // The quotient is truncated: a budget of 300,647,710 bytes over 14,745,600 per frame gives 20
    // frames.
    cache->SetCapacity(int(budget.bytes / kMainFrameCacheFrameBytes));
    // Declared outside the locked block so that a replaced cache, if this was its last handle,
    // frees its frames after the mutex is released.
    std::shared_ptr<CMediaFrameCacheManager> earlier;
    {
        std::lock_guard<std::mutex> hold(Holder().lock);
        earlier = std::exchange(Holder().cache, cache);
    }
    return cache;
}

std::shared_ptr<CMediaFrameCacheManager> GetMainFrameCache() {
    std::lock_guard<std::mutex> hold(Holder().lock);
    return Holder().cache;
}

void ReleaseMainFrameCache() {
    std::shared_ptr<CMediaFrameCacheManager> released;
    {
        std::lock_guard<std::mutex> hold(Holder().lock);
        released = std::move(Holder().cache);
    }
    if (released)
        released->RemoveAll();
}

void SetCanvasRepaintCallback(std::function<void()> repaint) {
    std::lock_guard<std::mutex> hold(Holder().lock);
    Holder().repaint = std::move(repaint);
}

void InvalidateCanvas() {
    std::function<void()> repaint;
    {
        std::lock_guard<std::mutex> hold(Holder().lock);
        // Copied out so that the callback may itself call the functions here without deadlocking.
        repaint = Holder().repaint;
    }
    if (repaint)
        repaint();
}
