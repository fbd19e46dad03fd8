// The resident size over a soak of play, seek, edit and undo on a small project: two 10-second
// clips cross-faded on two tracks, the top one under an exposure filter, played through the
// document's playback start, the preview engine, the frame clock and SDL's sound clock (the dummy
// driver unless SDL_AUDIODRIVER says otherwise), every presented frame composed through the layer
// renderer as the canvas does. Each cycle seeks to a new point, splits the top clip there and
// undoes the split (the play graph rebuilt after each, as the editor does), and plays for a
// second and a half. The resident size is sampled after each cycle's seek; after the warm-up (a
// quarter of the soak, at least a minute) its growth per minute is the slope of the samples, and
// the slope of each whole minute's highest sample: a sample falls some 50 MiB below the others
// when it finds the decoders between two play graphs, so the minutes' peaks are the level the
// resident size keeps.
//
// Beside it, in the same minutes, melt plays the same top clip in a loop to its null consumer in
// real time; its resident size is sampled the same way. RF_BENCH_SOAK_MINUTES sets the length
// of the soak (20 unless set), RF_BENCH_SOAK_TRACE=1 prints every sample as it is taken.
#include "bench/BenchClips.h"
#include "bench/PeerRun.h"
#include "bench/StatedContext.h"
#include "canvas/RFLayerRenderer.h"
#include "document/CurrentDocument.h"
#include "document/ElementFactories.h"
#include "document/EngineMediaProber.h"
#include "document/MediaInfo.h"
#include "document/TDocument.h"
#include "document/TTrack.h"
#include "document/TVideo.h"
#include "editing/CommandHistory.h"
#include "effects/Direct2DManager.h"
#include "engine_api/Engine.h"
#include "imaging/DIBFactory.h"
#include "platform/mfc/TestSupport.h"
#include "platform/win/TextConversion.h"
#include "playback/PreviewEngine.h"
#include "playback/PreviewPresenter.h"
#include "playback/RFEditablePreviewController.h"
#include "tests/engine/TestMediaWriter.h"
#include "tests/playback/EffectTimeline.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <malloc.h>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const rfbench::StatedContext
    kStated("soak",
            "melt playing the top clip in a loop to its null consumer in real time, in the same "
            "minutes",
            "two 10 s 1920x1080 30 fps clips cross-faded on two tracks, exposure 40 on the top "
            "one; cycles of seek, split, undo and 1.5 s of play; resident size every 10 s");

constexpr int kClipSeconds = 10;
constexpr auto kPlayTime = std::chrono::milliseconds(1500);

int SoakMinutes() {
    const char* text = std::getenv("RF_BENCH_SOAK_MINUTES");
    const int minutes = text ? std::atoi(text) : 0;
    return minutes > 0 ? minutes : 20;
}

// A field of a process's status file in MiB; 0 when it cannot be read.
double StatusMiB(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + (pid ? std::to_string(pid) : std::string("self")) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0)
            return std::atof(line.c_str() + field.size()) / 1024.0;
    return 0;
}

double ResidentMiB(pid_t pid) {
    return StatusMiB(pid, "VmRSS:");
}

struct Sample {
    double minutes, mib;
    // Ours only: the anonymous part of the resident size, and the C heap's bytes in use and
    // held from the system, to tell a cache that grows from pages the allocator keeps.
    double anonMiB = 0, heapUsedMiB = 0, heapHeldMiB = 0;
};

Sample SampleSelf(double minutes) {
    const struct mallinfo2 info = mallinfo2();
    constexpr double kMiB = 1024.0 * 1024.0;
    return {minutes, ResidentMiB(0), StatusMiB(0, "RssAnon:"),
            double(info.uordblks + info.hblkhd) / kMiB, double(info.arena + info.hblkhd) / kMiB};
}

// Each whole minute's highest sample, dated at the middle of its minute.
std::vector<Sample> MinutePeaks(const std::vector<Sample>& samples, int minutes) {
    std::vector<Sample> peaks(minutes, Sample{0, 0});
    for (const Sample& s : samples) {
        const int minute = static_cast<int>(s.minutes);
        if (minute < minutes && s.mib > peaks[minute].mib) {
            peaks[minute] = s;
            peaks[minute].minutes = minute + 0.5;
        }
    }
    std::erase_if(peaks, [](const Sample& s) { return s.mib <= 0; });
    return peaks;
}

// The peaks of the minutes that end at the marks the report names.
void PrintMarks(const std::vector<Sample>& peaks) {
    std::printf("soak: minute  resident  anonymous  heap-in-use  heap-held (MiB, the minute's "
                "highest sample)\n");
    for (const int mark : {1, 2, 5, 10, 15, 20, 30, 60})
        for (const Sample& s : peaks)
            if (s.minutes == mark - 0.5)
                std::printf("soak: %6d  %8.1f  %9.1f  %11.1f  %9.1f\n", mark, s.mib, s.anonMiB,
                            s.heapUsedMiB, s.heapHeldMiB);
}

// MiB per minute: the least-squares slope of the samples from the warm-up on.
double GrowthPerMinute(const std::vector<Sample>& samples, double warmUpMinutes) {
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const Sample& s : samples) {
        if (s.minutes < warmUpMinutes)
            continue;
        n += 1;
        sx += s.minutes;
        sy += s.mib;
        sxx += s.minutes * s.minutes;
        sxy += s.minutes * s.mib;
    }
    const double d = n * sxx - sx * sx;
    return n >= 2 && d > 0 ? (n * sxy - sx * sy) / d : 0;
}

double AfterWarmUp(const std::vector<Sample>& samples, double warmUpMinutes) {
    for (const Sample& s : samples)
        if (s.minutes >= warmUpMinutes)
            return s.mib;
    return samples.empty() ? 0 : samples.back().mib;
}

struct Soaked {
    bool ok = false;
    std::string why;
    int cycles = 0;
    std::vector<Sample> ours, melt;
};

class Soak {
public:
    explicit Soak(const rfbench::BenchClips& clips) : m_clips(clips) {}

    Soaked Run(int minutes) {
        Soaked result;
        if (!SetUp(result.why))
            return result;
        const pid_t melt = rfbench::SpawnQuiet(
            {"melt", "-quiet", m_clips.paths[0], "eof=loop", "-consumer", "null", "real_time=1"});
        const auto start = std::chrono::steady_clock::now();
        const auto end = start + std::chrono::minutes(minutes);
        for (int cycle = 0; std::chrono::steady_clock::now() < end; ++cycle) {
            Seek(cycle);
            // Sampled after the seek, whose restart empties the read-ahead queues: paused, they
            // hold up to 51 frame sets, as many as the readers got to.
            const double at = std::chrono::duration<double, std::ratio<60>>(
                                  std::chrono::steady_clock::now() - start)
                                  .count();
            result.ours.push_back(SampleSelf(at));
            if (m_trace)
                std::fprintf(stderr,
                             "soak: %.2f min %.1f MiB (anonymous %.1f, heap %.1f of %.1f)\n", at,
                             result.ours.back().mib, result.ours.back().anonMiB,
                             result.ours.back().heapUsedMiB, result.ours.back().heapHeldMiB);
            if (melt)
                result.melt.push_back({at, ResidentMiB(melt)});
            EditAndPlay();
            result.cycles = cycle + 1;
        }
        if (melt) {
            kill(melt, SIGTERM);
            waitpid(melt, nullptr, 0);
        }
        TearDown();
        result.ok = true;
        return result;
    }

private:
    bool SetUp(std::string& why) {
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        rf::mfc::test::EnsureApplication();
        CreateDIBFactory();
        CDirect2DManager::CreateInstance();
        InstallElementFactories();
        m_document = std::make_unique<CTDocument>();
        SetCurrentDocument(m_document.get());
        m_document->NewDocument();
        CEngineMediaProber prober(QorVE::GetQorVedioEngine(QorVE::kEngineModelMain), nullptr);
        for (const std::string& path : m_clips.paths) {
            m_items.push_back(std::make_unique<CVideoInfo>(CString(Utf8ToWide(path).c_str())));
            m_items.back()->CMediaInfo::RefreshFileState();
            if (!m_items.back()->ProbeWith(prober)) {
                why = "a clip does not probe";
                return false;
            }
        }
        m_top =
            rf::playbacktest::BuildEffectTimeline(*m_document, m_items[0].get(), m_items[1].get(),
                                                  CTimeStamp(kClipSeconds, 0), CTimeStamp(2, 0));
        if (!m_top) {
            why = "no exposure filter";
            return false;
        }
        CPreviewEngine::Create();
        m_view = std::make_shared<rf::playbacktest::ComposingPresenter>(SIZE{1920, 1080});
        m_controller = MakeSharedPreviewController();
        m_controller->Attach(m_view);
        m_controller->SetCallbacks(nullptr, nullptr,
                                   &rf::playbacktest::ComposingPresenter::OnPosition, m_view.get());
        SetPreviewPlayer(m_controller);
        m_document->BuildPlayGraph();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (m_controller->GetAppliedGraphCount() == 0 &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (m_controller->GetAppliedGraphCount() == 0) {
            why = "the play graph was not applied";
            return false;
        }
        return true;
    }

    // A new point each cycle, the frame there composed.
    void Seek(int cycle) {
        const CTimeStamp at =
            CTimeStamp::FromFrameCount(15 + (cycle * 37) % (kClipSeconds * 30 - 45));
        m_document->SetPlayheadTime(at);
        m_controller->SeekTo(at);
        Compose(std::chrono::milliseconds(100));
    }

    // Split and undo, then play for a while with every shown frame composed.
    void EditAndPlay() {
        m_document->SelectOnly(m_top);
        m_document->SplitAtPlayhead();
        m_document->BuildPlayGraph();
        Compose(std::chrono::milliseconds(100));
        CCommandHistory::Instance().Undo();
        m_document->BuildPlayGraph();
        Compose(std::chrono::milliseconds(100));
        m_document->StartPlayback();
        Compose(kPlayTime);
        m_controller->Stop(0, 0);
    }

    void Compose(std::chrono::milliseconds span) {
        const auto until = std::chrono::steady_clock::now() + span;
        while (std::chrono::steady_clock::now() < until) {
            rf::mfc::test::PumpMessages();
            m_view->ComposeIfChanged();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    void TearDown() {
        SetPreviewPlayer(nullptr);
        m_controller->Shutdown();
        m_controller.reset();
        ReleasePreviewEngine();
        CCommandHistory::Destroy();
        SetCurrentDocument(nullptr);
        m_top.reset();
        // The clips before the media items they point to.
        m_document.reset();
        m_items.clear();
    }

    const rfbench::BenchClips& m_clips;
    // RF_BENCH_SOAK_TRACE=1 prints each sample as it is taken.
    const bool m_trace = std::getenv("RF_BENCH_SOAK_TRACE") != nullptr;
    std::unique_ptr<CTDocument> m_document;
    std::vector<std::unique_ptr<CVideoInfo>> m_items;
    std::shared_ptr<CTVideo> m_top;
    std::shared_ptr<rf::playbacktest::ComposingPresenter> m_view;
    std::shared_ptr<CRFEditablePreviewController> m_controller;
};

void PlaySeekEditUndoSoak(benchmark::State& state) {
    static const rfbench::BenchClips clips("rf-soak", kClipSeconds, {440.0, 550.0});
    if (clips.paths.size() < 2) {
        state.SkipWithError(("no source clips: " + clips.why).c_str());
        return;
    }
    const int minutes = SoakMinutes();
    const double warmUp = std::max(1.0, minutes / 4.0);
    Soaked soaked;
    for (auto _ : state)
        soaked = Soak(clips).Run(minutes);
    if (!soaked.ok) {
        state.SkipWithError(("the soak failed: " + soaked.why).c_str());
        return;
    }
    const double ours = GrowthPerMinute(soaked.ours, warmUp);
    const double oursWarm = AfterWarmUp(soaked.ours, warmUp);
    const std::vector<Sample> peaks = MinutePeaks(soaked.ours, minutes);
    const double oursPeaks = GrowthPerMinute(peaks, warmUp);
    const double warmPeak = AfterWarmUp(peaks, warmUp);
    const double lastPeak = peaks.empty() ? 0.0 : peaks.back().mib;
    std::printf("soak: %d min, %d cycles; ours %.1f MiB after %.1f min of warm-up, then %+.2f MiB "
                "a minute (%.1f MiB at the end)\n",
                minutes, soaked.cycles, oursWarm, warmUp, ours,
                soaked.ours.empty() ? 0.0 : soaked.ours.back().mib);
    std::printf("soak: the minutes' peaks %.1f MiB after the warm-up, then %+.2f MiB a minute "
                "(%.1f MiB in the last minute, %+.1f MiB)\n",
                warmPeak, oursPeaks, lastPeak, lastPeak - warmPeak);
    PrintMarks(peaks);
    state.counters["minutes"] = minutes;
    state.counters["cycles"] = soaked.cycles;
    state.counters["ours_warm_mib"] = oursWarm;
    state.counters["ours_growth_mib_per_min"] = ours;
    state.counters["ours_peak_growth_mib_per_min"] = oursPeaks;
    if (soaked.melt.size() < 2 || soaked.melt.back().mib <= 0) {
        state.SetLabel("not compared: melt is missing or failed");
        return;
    }
    const double melt = GrowthPerMinute(soaked.melt, warmUp);
    const double meltWarm = AfterWarmUp(soaked.melt, warmUp);
    std::printf("soak: melt %.1f MiB after the warm-up, then %+.2f MiB a minute\n", meltWarm, melt);
    state.counters["melt_warm_mib"] = meltWarm;
    state.counters["melt_growth_mib_per_min"] = melt;
    state.counters["ours_over_melt_warm"] = meltWarm > 0 ? oursWarm / meltWarm : 0;
}

} // namespace

BENCHMARK(PlaySeekEditUndoSoak)->Unit(benchmark::kSecond)->Iterations(1);
