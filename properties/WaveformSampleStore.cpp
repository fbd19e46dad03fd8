/*
 * Appends peaks under a mutex, scaled and clamped, so that clips delivering the same run store it
 * once.
 */
#include "properties/WaveformSampleStore.h"

#include <algorithm>

std::size_t CWaveformSampleStore::Append(const std::vector<std::int32_t>& samples,
                                         std::size_t position, std::int32_t firstIndex) {
    std::lock_guard<std::mutex> hold(m_mutex);
    const std::size_t end = position + samples.size();
    // With 10 samples held, 4 more at position 8 add only places 10 and 11 and return 12.
    if (position <= m_samples.size() && end > m_samples.size()) {
        m_samples.reserve(end);
        for (std::size_t place = m_samples.size(); place < end; ++place) {
            const std::size_t k = place - position;
            const int a = std::clamp(static_cast<int>(samples[k] * m_scale), 0, std::max(m_cap, 0));
            m_samples.push_back({firstIndex + static_cast<std::int32_t>(k), a});
        }
    }
    return std::min(end, m_samples.size());
}

std::size_t CWaveformSampleStore::Size() const {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_samples.size();
}
