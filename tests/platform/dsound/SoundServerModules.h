// Loading and unloading modules of the test's own sound server (PULSE_SERVER), as a user
// plugging devices in and out would; and reading what a recorded wave file holds.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <pulse/pulseaudio.h>
#include <string>
#include <vector>

namespace sound_test {

class SyncContext {
public:
    SyncContext() : m_loop(pa_mainloop_new()) {
        m_context = pa_context_new(pa_mainloop_get_api(m_loop), "test");
        if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return;
        while (pa_context_get_state(m_context) != PA_CONTEXT_READY &&
               PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context)))
            pa_mainloop_iterate(m_loop, 1, nullptr);
    }
    ~SyncContext() {
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        pa_mainloop_free(m_loop);
    }
    SyncContext(const SyncContext&) = delete;
    SyncContext& operator=(const SyncContext&) = delete;

    bool Ready() const { return pa_context_get_state(m_context) == PA_CONTEXT_READY; }
    pa_context* Context() const { return m_context; }
    void Run(pa_operation* op) {
        if (!op)
            return;
        while (pa_operation_get_state(op) == PA_OPERATION_RUNNING &&
               PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context)))
            pa_mainloop_iterate(m_loop, 1, nullptr);
        pa_operation_unref(op);
    }

private:
    pa_mainloop* m_loop;
    pa_context* m_context;
};

// The module's index, or nothing when the server refused it.
inline std::optional<std::uint32_t> LoadModule(const std::string& name, const std::string& args) {
    SyncContext c;
    std::optional<std::uint32_t> index;
    c.Run(pa_context_load_module(
        c.Context(), name.c_str(), args.c_str(),
        [](pa_context*, std::uint32_t i, void* user) {
            if (i != PA_INVALID_INDEX)
                *static_cast<std::optional<std::uint32_t>*>(user) = i;
        },
        &index));
    return index;
}

inline bool UnloadModule(std::uint32_t index) {
    SyncContext c;
    bool done = false;
    c.Run(pa_context_unload_module(
        c.Context(), index,
        [](pa_context*, int success, void* user) { *static_cast<bool*>(user) = success != 0; },
        &done));
    return done;
}

// The first loaded module of that name.
inline std::optional<std::uint32_t> FindModule(const std::string& name) {
    struct Search {
        std::string name;
        std::optional<std::uint32_t> index;
    } search{name, std::nullopt};
    SyncContext c;
    c.Run(pa_context_get_module_info_list(
        c.Context(),
        [](pa_context*, const pa_module_info* info, int eol, void* user) {
            auto* s = static_cast<Search*>(user);
            if (!eol && info && info->name && s->name == info->name && !s->index)
                s->index = info->index;
        },
        &search));
    return search.index;
}

// A source of its own whose every frame is a sine of the frequency, not a monitor.
inline std::optional<std::uint32_t> LoadToneSource(const std::string& name, int frequency) {
    return LoadModule("module-sine-source",
                      "source_name=" + name + " rate=48000 frequency=" + std::to_string(frequency));
}

// The frequency of a sine in interleaved 16-bit frames (its left channel), from the distances
// of its rising zero crossings near their median: the jumps where input was lost, and the
// stretches of silence, are left out.
inline double ToneFrequency(const std::int16_t* frames, std::size_t count, int channels, int rate) {
    std::vector<std::size_t> distances;
    std::size_t previous = 0;
    for (std::size_t i = 1; i < count; ++i) {
        if (frames[(i - 1) * channels] < 0 && frames[i * channels] >= 0) {
            if (previous != 0)
                distances.push_back(i - previous);
            previous = i;
        }
    }
    if (distances.empty())
        return 0;
    std::vector<std::size_t> sorted = distances;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const std::size_t median = sorted[sorted.size() / 2];
    double sum = 0;
    int n = 0;
    for (std::size_t d : distances)
        if (d + 2 >= median && d <= median + 2)
            sum += static_cast<double>(d), ++n;
    return n * static_cast<double>(rate) / sum;
}

} // namespace sound_test
