/*
 * Keeps one process-wide factory pointer in an atomic; replacing it does not delete the old
 * factory.
 */
#include "document/TrackElementFactory.h"

#include <atomic>

namespace {
std::atomic<ITrackElementFactory*> g_factory{nullptr};
}

ITrackElementFactory* GetTrackElementFactory() {
    return g_factory.load();
}

void SetTrackElementFactory(ITrackElementFactory* factory) {
    g_factory.store(factory);
}
