/*
 * Asks the PulseAudio server for its sources and presents those that are not monitors as capture
 * devices, in three forms: DirectSound callbacks, a list of input devices and names by waveIn
 * number. ReadSoundServerState opens a connection of its own per call, runs the queries one after
 * another on the calling thread and closes it again. The two enumerations take their sources
 * through CurrentSources, which a replaced lister can redirect, while the waveIn lookup asks the
 * server directly. All three skip monitors while keeping the server's order, which is what makes
 * their numbering agree.
 */
#include "platform/dsound/DirectSoundCapture.h"

#include "platform/win/Log.h"
#include "platform/win/TextConversion.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <pulse/pulseaudio.h>
#include <utility>

namespace {

// Our own namespace for the sources' name-based GUIDs.
constexpr GUID kSourceNamespace = {
    0x6b1f3a52, 0x94d1, 0x4c7e, {0x8a, 0x1d, 0x3e, 0x52, 0x0f, 0xb7, 0x64, 0x2c}};

// How long a server may take to answer before it counts as absent.
constexpr auto kServerDeadline = std::chrono::seconds(3);

// A static inside a function is built on first use, so a lister can be set even while other
// statics are still being initialised.
CaptureSourceLister& Lister() {
    static CaptureSourceLister lister;
    return lister;
}

struct MainloopDeleter {
    void operator()(pa_mainloop* loop) const { pa_mainloop_free(loop); }
};
// The context uses the main loop's API, so it has to go before the loop. ReadSoundServerState
// ensures this by declaring the loop first, as locals are destroyed in reverse order.
struct ContextDeleter {
    void operator()(pa_context* context) const {
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
};
struct OperationDeleter {
    void operator()(pa_operation* operation) const { pa_operation_unref(operation); }
};
using MainloopPtr = std::unique_ptr<pa_mainloop, MainloopDeleter>;
using ContextPtr = std::unique_ptr<pa_context, ContextDeleter>;
using OperationPtr = std::unique_ptr<pa_operation, OperationDeleter>;

// Runs the loop until `done` says so, the context fails or the deadline passes.
template <typename Done>
bool RunUntil(pa_mainloop* loop, pa_context* context, Done done) {
    // The deadline is set anew per call. ReadSoundServerState makes up to four calls (connect,
    // server, sources, sink), so a server that stalls at each step can block the caller for about
    // 12 seconds.
    const auto deadline = std::chrono::steady_clock::now() + kServerDeadline;
    while (!done()) {
        const pa_context_state_t state = pa_context_get_state(context);
        if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED)
            return false;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        // Waits at most 50 ms, so the deadline is checked while the server is silent.
        pa_mainloop_prepare(loop, 50000);
        // Callbacks run inside the dispatch, on this thread, so what they write needs no lock.
        if (pa_mainloop_poll(loop) < 0 || pa_mainloop_dispatch(loop) < 0)
            return false;
    }
    return true;
}

bool RunOperation(pa_mainloop* loop, pa_context* context, pa_operation* raw) {
    if (!raw)
        return false;
    // Takes over the reference, so the operation is released on a timeout as well as on
    // completion.
    OperationPtr operation(raw);
    return RunUntil(loop, context, [&] {
        return pa_operation_get_state(operation.get()) != PA_OPERATION_RUNNING;
    });
}

// Passed to the callbacks as their user pointer. The sink's name stays out of the public state
// because it only serves to find that sink's monitor.
struct Collected {
    SoundServerState state;
    std::string defaultSink;
};

} // namespace

std::optional<SoundServerState> ReadSoundServerState() {
    MainloopPtr loop(pa_mainloop_new());
    if (!loop)
        return std::nullopt;
    ContextPtr context(pa_context_new(pa_mainloop_get_api(loop.get()), "reelforge"));
    if (!context)
        return std::nullopt;
    // NOAUTOSPAWN keeps a mere query from starting a server. A negative result is an immediate
    // refusal; otherwise the connection goes on in the loop below.
    if (pa_context_connect(context.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        LogInfo("dsound", "sound server: not available (%s)",
                pa_strerror(pa_context_errno(context.get())));
        return std::nullopt;
    }
    if (!RunUntil(loop.get(), context.get(),
                  [&] { return pa_context_get_state(context.get()) == PA_CONTEXT_READY; })) {
        LogInfo("dsound", "sound server: not available (%s)",
                pa_strerror(pa_context_errno(context.get())));
        return std::nullopt;
    }

    Collected collected;
    // The callbacks capture nothing, which lets them convert to the plain function pointers
    // PulseAudio takes. Strings in the info belong to the library and are valid only during the
    // callback, hence the copies.
    const auto onServer = [](pa_context*, const pa_server_info* info, void* user) {
        auto* c = static_cast<Collected*>(user);
        if (info && info->default_source_name)
            c->state.defaultSource = info->default_source_name;
        if (info && info->default_sink_name)
            c->defaultSink = info->default_sink_name;
    };
    // Called once per source and then once more with a non-zero eol and no source; a negative eol
    // reports an error.
    const auto onSource = [](pa_context*, const pa_source_info* info, int eol, void* user) {
        if (eol || !info)
            return;
        static_cast<Collected*>(user)->state.sources.push_back(
            {info->name ? info->name : "", info->description ? info->description : "",
             info->monitor_of_sink != PA_INVALID_INDEX});
    };
    const auto onSink = [](pa_context*, const pa_sink_info* info, int eol, void* user) {
        if (!eol && info && info->monitor_source_name)
            static_cast<Collected*>(user)->state.defaultSinkMonitor = info->monitor_source_name;
    };
    // The server info must come first: it yields the default sink's name that the lookup further
    // down needs. Without either of these two answers there is no usable state.
    if (!RunOperation(loop.get(), context.get(),
                      pa_context_get_server_info(context.get(), onServer, &collected)) ||
        !RunOperation(loop.get(), context.get(),
                      pa_context_get_source_info_list(context.get(), onSource, &collected))) {
        LogWarning("dsound", "sound server: the source list could not be read (%s)",
                   pa_strerror(pa_context_errno(context.get())));
        return std::nullopt;
    }
    // A server without outputs names a default sink that does not exist; the lookup then
    // fails and there is no monitor.
    if (!collected.defaultSink.empty())
        RunOperation(loop.get(), context.get(),
                     pa_context_get_sink_info_by_name(context.get(), collected.defaultSink.c_str(),
                                                      onSink, &collected));
    // The server may still name a monitor of a sink that is gone, or a default source that is.
    const auto known = [&](const std::string& name) {
        return std::any_of(collected.state.sources.begin(), collected.state.sources.end(),
                           [&](const CaptureSourceInfo& s) { return s.name == name; });
    };
    // The names are checked last, against the finished source list, so a default that is not empty
    // can be found in sources.
    if (!known(collected.state.defaultSinkMonitor))
        collected.state.defaultSinkMonitor.clear();
    if (!known(collected.state.defaultSource))
        collected.state.defaultSource.clear();
    return std::move(collected.state);
}

std::optional<std::vector<CaptureSourceInfo>> ListPulseAudioSources() {
    std::optional<SoundServerState> state = ReadSoundServerState();
    if (!state)
        return std::nullopt;
    return std::move(state->sources);
}

std::optional<std::string> CaptureSourceNameForWaveIn(int deviceNumber) {
    const std::optional<SoundServerState> state = ReadSoundServerState();
    if (!state)
        return std::nullopt;
    // WAVE_MAPPER is resolved by name, not by position.
    if (deviceNumber == -1) {
        // With no microphone the server makes an output's monitor the default source; that is
        // no capture device.
        const auto it = std::find_if(
            state->sources.begin(), state->sources.end(),
            [&](const CaptureSourceInfo& s) { return s.name == state->defaultSource; });
        if (it == state->sources.end() || it->isMonitor)
            return std::nullopt;
        return it->name;
    }
    // Counts inputs alone. With sources mic A, monitor M, mic B, number 1 passes A (n becomes 1),
    // skips M and returns B. A number past the end, or below -1, matches nothing.
    int n = 0;
    for (const CaptureSourceInfo& source : state->sources) {
        if (source.isMonitor)
            continue;
        if (n++ == deviceNumber)
            return source.name;
    }
    return std::nullopt;
}
GUID CaptureSourceGuid(const std::string& sourceName) {
    return MakeNameBasedGuid(kSourceNamespace, sourceName);
}

void SetCaptureSourceLister(CaptureSourceLister lister) {
    Lister() = std::move(lister);
}

namespace {

// The first pair of parentheses fetches the stored function, the second calls it. An empty
// function converts to false and selects PulseAudio.
std::optional<std::vector<CaptureSourceInfo>> CurrentSources() {
    return Lister() ? Lister()() : ListPulseAudioSources();
}

} // namespace

std::vector<AudioInputDevice> EnumerateAudioInputDevices() {
    std::vector<AudioInputDevice> devices;
    const std::optional<std::vector<CaptureSourceInfo>> sources = CurrentSources();
    if (!sources)
        return devices;
    for (const CaptureSourceInfo& source : *sources) {
        if (source.isMonitor)
            continue;
        AudioInputDevice device;
        device.description = Utf8ToWide(source.description);
        device.friendlyName = device.description;
        // The size before the push is the next free number, so skipped monitors leave no gaps: mic
        // A, monitor M, mic B give 0 and 1, matching CaptureSourceNameForWaveIn.
        device.waveInId = static_cast<int>(devices.size());
        device.devicePath = Utf8ToWide(source.name);
        devices.push_back(std::move(device));
    }
    return devices;
}

HRESULT DirectSoundCaptureEnumerateW(LPDSENUMCALLBACKW callback, LPVOID context) {
    if (!callback)
        return DSERR_INVALIDPARAM;
    const std::optional<std::vector<CaptureSourceInfo>> sources = CurrentSources();
    if (!sources)
        return DS_OK;
    // Without a microphone there is no primary driver either.
    const bool anyDevice = std::any_of(sources->begin(), sources->end(),
                                       [](const CaptureSourceInfo& s) { return !s.isMonitor; });
    if (!anyDevice)
        return DS_OK;
    // A callback that declines here ends the enumeration before any real device, and that still
    // counts as success.
    if (!callback(nullptr, kPrimaryCaptureDriverDescription, L"", context))
        return DS_OK;
    for (const CaptureSourceInfo& source : *sources) {
        if (source.isMonitor)
            continue;
        // The GUID and both strings live for one turn of the loop, so a callback that wants to
        // keep them must copy them.
        GUID guid = CaptureSourceGuid(source.name);
        const std::wstring description = Utf8ToWide(source.description);
        const std::wstring module = Utf8ToWide(source.name);
        if (!callback(&guid, description.c_str(), module.c_str(), context))
            break;
    }
    return DS_OK;
}
