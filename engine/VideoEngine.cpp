// Engine instances by model, and the services each instance offers.
#include "engine/AudioDecoder.h"
#include "engine/HardwareEncoderProbe.h"
#include "engine/MediaFile.h"
#include "engine/PlayerService.h"
#include "engine/StreamInfoImpl.h"
#include "engine/Transcoder.h"
#include "engine/WebcamDevice.h"
#include "engine_api/Engine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace QorVE {
namespace {

// One engine instance with its services. The player and the webcam device are members, so pointers
// to them end with the engine, while the transcoder is reference counted and may outlive it.
class VideoEngine final : public IQorVideoEngine {
public:
    explicit VideoEngine(int model) : model_(model), transcoder_(impl::Transcoder::Create(model)) {}
    ~VideoEngine() = default;

    bool GetHardwareEncoders(std::vector<HardwareEncoderEntry>& encoders) override {
        // Cleared once, before the loop, so that entries from several nodes can gather in the same
        // list.
        encoders.clear();
        for (const std::string& node : impl::RenderNodes())
            impl::ProbeVaapiEncoder(node, encoders);
        return !encoders.empty();
    }

    QorVEPlayerService* GetPlayerService() override { return &player_; }

    QorVEMediaInfo* OpenMediaInfo(LPCWSTR path, int flag) override {
        // Only a flag of exactly 1 asks for the first picture. Detach passes the reference to the
        // caller, who has to release it.
        return impl::ProbeMediaFile(impl::WidePathToUtf8(path), flag == 1).Detach();
    }

    bool GetFileMetadata(LPCWSTR path, LPCWSTR name, WCHAR* buffer, UINT capacity) override;

    bool DecodeAudioPeaks(LPCWSTR path, INT32 count, QorVETranscoderCallback* callback,
                          std::mutex* peakMutex, std::vector<INT32>* peaks) override;

    QorVEWebcamDevice* GetWebcamDevice() override { return &webcam_; }
    // The same transcoder each time, so that a callback set through one fetch serves the run
    // started through the next.
    QorVETranscoder* GetTranscoder() override {
        // The caller gets a reference of its own to release. The test is needed because
        // Transcoder::Create allocates with nothrow and may have given null.
        if (transcoder_)
            transcoder_->AddRef();
        return transcoder_.Get();
    }

    int GetModel() const override { return model_; }
    void* GetEngineValue() override { return this; }

private:
    int model_;
    impl::PlayerService player_;
    ComPtr<impl::Transcoder> transcoder_;
    impl::WebcamDevice webcam_{"/dev"};
};

// Looks for the tag in the container first, then in its streams in order, and for "rotate" at last
// in the video stream's display matrix. The first value that is not empty wins.
bool VideoEngine::GetFileMetadata(LPCWSTR path, LPCWSTR name, WCHAR* buffer, UINT capacity) {
    if (!name || !buffer || capacity == 0)
        return false;
    impl::FormatInputPtr input = impl::OpenMediaInput(impl::WidePathToUtf8(path));
    if (!input)
        return false;
    const std::string key = impl::WidePathToUtf8(name);
    std::wstring value;
    if (const AVDictionaryEntry* tag = av_dict_get(input->metadata, key.c_str(), nullptr, 0))
        value = impl::Utf8ToWideText(tag->value);
    for (unsigned i = 0; value.empty() && i < input->nb_streams; ++i) {
        if (const AVDictionaryEntry* tag =
                av_dict_get(input->streams[i]->metadata, key.c_str(), nullptr, 0))
            value = impl::Utf8ToWideText(tag->value);
    }
    // The demuxer turns a "rotate" tag into the stream's display matrix, so ask that.
    if (value.empty() && key == "rotate") {
        const int video = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (video >= 0) {
            // A rotation of 0 leaves value empty, so an upright video is answered with false
            // rather than "0".
            if (const int degrees = impl::StreamRotation(input->streams[video]))
                value = std::to_wstring(degrees);
        }
    }
    // Only its tags were read: the next open of the file takes it on.
    impl::KeepMediaInput(impl::WidePathToUtf8(path), std::move(input));
    if (value.empty())
        return false;
    // Keeps one place for the terminator: with a capacity of 4, "1920" is delivered as "192". A
    // shortened value still returns true.
    const size_t n = std::min<size_t>(value.size(), capacity - 1);
    std::copy_n(value.begin(), n, buffer);
    buffer[n] = L'\0';
    return true;
}

// Splits the sound into count equal stretches and appends the loudest sample of each to peaks,
// which is not cleared first. Failures before the decoding loop return false without calling
// Finished; a cancelled run calls it, and leaves the peaks made so far in the list.
bool VideoEngine::DecodeAudioPeaks(LPCWSTR path, INT32 count, QorVETranscoderCallback* callback,
                                   std::mutex* peakMutex, std::vector<INT32>* peaks) {
    if (count < 1 || !peaks)
        return false;
    const std::string file = impl::WidePathToUtf8(path);
    ComPtr<impl::MediaInfo> info = impl::ProbeMediaFile(file, false);
    if (!info || !info->audio_)
        return false;
    constexpr int kRate = 8000; // peaks need no more than this
    impl::AudioDecoder decoder;
    if (!decoder.Open(file, kRate, 1, 30))
        return false;
    // At least 1, so that perPeak stays above zero for a file with no known duration. Ten seconds
    // and a count of 400 give 80000 samples, 200 to a peak.
    const double total = std::max(1.0, info->audio_->GetDuration() * kRate);
    const double perPeak = total / count;
    double sampleIndex = 0;
    // Kept as a fraction so that rounding does not pile up: 10 samples in 4 peaks put the
    // boundaries at 2.5, 5, 7.5 and 10, and the peaks come after samples 3, 5, 8 and 10.
    double nextBoundary = perPeak;
    INT32 current = 0;
    INT32 made = 0;
    auto emit = [&](INT32 loudest) {
        // Percent of full scale: the waveform reads values from 0 to 100.
        const INT32 value = std::min<INT32>(100, loudest * 100 / 32767);
        // Locked for a single push, so a reader sharing the mutex can draw the list while decoding
        // goes on.
        if (peakMutex) {
            std::lock_guard lock(*peakMutex);
            peaks->push_back(value);
        } else {
            peaks->push_back(value);
        }
        ++made;
    };
    // Ends early when the sound runs out. The padding loop further down then emits the loudest
    // sample of the unfinished stretch once, and zeros after it.
    while (made < count) {
        // Asked once per block of sound, so a cancel takes effect before the next block is
        // decoded.
        if (callback && !callback->Continue()) {
            callback->Finished(kJobCancelled);
            return false;
        }
        ComPtr<impl::SoundSample> sound = decoder.Next();
        if (!sound)
            break;
        const auto* samples = reinterpret_cast<const int16_t*>(sound->Data());
        const UINT n = sound->Length() / 2;
        for (UINT i = 0; i < n && made < count; ++i) {
            // Widened first, because the magnitude of -32768 does not fit in 16 bits.
            current = std::max<INT32>(current, std::abs(static_cast<INT32>(samples[i])));
            if (++sampleIndex >= nextBoundary) {
                emit(current);
                current = 0;
                nextBoundary += perPeak;
            }
        }
        if (callback)
            callback->Progress(sampleIndex, total);
    }
    // A file shorter than its header said still gets the peaks asked for.
    while (made < count)
        emit(std::exchange(current, 0));
    if (callback)
        callback->Finished(kJobDone);
    return true;
}

// Guards the slots of g_instances, not the engines in them.
std::mutex g_instancesMutex;
// One slot for each model from 0 to 2, empty until that model is first asked for.
std::array<std::unique_ptr<VideoEngine>, 3> g_instances;

} // namespace

// Creates the model's shared engine on first use and returns the same one afterwards; null for a
// model out of range. The array owns it, so callers must not delete it, and it lasts until
// ShutdownQorVedioEngine.
IQorVideoEngine* GetQorVedioEngine(int engineModel) {
    if (engineModel < 0 || engineModel >= static_cast<int>(g_instances.size()))
        return nullptr;
    std::lock_guard lock(g_instancesMutex);
    auto& instance = g_instances[static_cast<size_t>(engineModel)];
    if (!instance)
        instance = std::make_unique<VideoEngine>(engineModel);
    return instance.get();
}

int RemoveProduceLeftovers(const wchar_t* folder) {
    return folder && *folder ? impl::RemoveLeftoverFiles(impl::WidePathToUtf8(folder)) : 0;
}

void ShutdownQorVedioEngine() {
    std::array<std::unique_ptr<VideoEngine>, 3> ending;
    {
        std::lock_guard lock(g_instancesMutex);
        // The swap leaves empty slots, so a later GetQorVedioEngine builds a fresh engine, while
        // pointers fetched earlier are no longer valid.
        ending.swap(g_instances);
    }
    // Destroyed outside the lock: closing a player joins its read-ahead thread.
}

// The engine belongs to the caller and is not entered in g_instances, so shutdown does not touch
// it. It has to be ended with DestroyQorVedioEngine.
IQorVideoEngine* CreateQorVedioEngine(int engineModel) {
    if (engineModel < 0 || engineModel >= static_cast<int>(g_instances.size()))
        return nullptr;
    return new VideoEngine(engineModel);
}

void DestroyQorVedioEngine(IQorVideoEngine* engine) {
    // Deleted as the concrete class so that its members are destroyed whatever destructor the
    // interface declares. Null does nothing; an engine from GetQorVedioEngine must not come here,
    // as its slot would delete it again.
    delete static_cast<VideoEngine*>(engine);
}

} // namespace QorVE
