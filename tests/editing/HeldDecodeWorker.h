// Holds the media bin's sound-decode worker on a job of its own, so that the jobs a test queues
// stay waiting and can be counted; the destructor lets it go and stops the service, since the
// jobs must not outlive the test's media items.
#pragma once

#include "document/AudioInfoDecodeService.h"

#include <future>

class HeldDecodeWorker {
public:
    explicit HeldDecodeWorker(CAudioInfoDecodeService& service) : m_service(service) {
        std::promise<void> started;
        std::shared_future<void> held = m_release.get_future().share();
        m_holding = m_service.Queue([&started, held] {
            started.set_value();
            held.wait();
        });
        if (m_holding)
            started.get_future().wait();
    }
    ~HeldDecodeWorker() {
        m_release.set_value();
        m_service.Stop();
    }
    HeldDecodeWorker(const HeldDecodeWorker&) = delete;
    HeldDecodeWorker& operator=(const HeldDecodeWorker&) = delete;

    // False when the service took no job (it was stopped).
    bool IsHolding() const { return m_holding; }

private:
    CAudioInfoDecodeService& m_service;
    std::promise<void> m_release;
    bool m_holding = false;
};
