// CWaveformSampleStore: the scaled peaks of one sound item, kept once for every clip of it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

// A sample of the waveform: its index and amplitude.
struct CWaveformSample {
    std::int32_t index = 0;
    std::int32_t amplitude = 0;
};

// Append-only: every clip of the item receives the same peaks in the same order with the same
// scale, so a sample is stored by the first clip that delivers it and the others only count
// it as received. Any thread.
class CWaveformSampleStore {
public:
    CWaveformSampleStore(double scale, int cap) : m_scale(scale), m_cap(cap) {}

    // Whether peaks scaled this way may be kept here.
    bool Takes(double scale, int cap) const { return scale == m_scale && cap == m_cap; }
    // Stores samples[k] at place position + k as (firstIndex + k, int(s x scale) kept within 0
    // to cap), unless the store holds that place already; past the store's end it stores
    // nothing (a place is never left empty). Returns how many places the store then holds up
    // to position + the count.
    std::size_t Append(const std::vector<std::int32_t>& samples, std::size_t position,
                       std::int32_t firstIndex);
    std::size_t Size() const;
    // Calls read(samples, n) with the first n samples (n at most the store's size) under the
    // store's lock: the view is valid only during the call.
    template <class Read>
    void ReadFirst(std::size_t n, Read read) const {
        std::lock_guard<std::mutex> hold(m_mutex);
        read(m_samples.data(), std::min(n, m_samples.size()));
    }

private:
    const double m_scale;
    const int m_cap;
    mutable std::mutex m_mutex;
    std::vector<CWaveformSample> m_samples;
};
