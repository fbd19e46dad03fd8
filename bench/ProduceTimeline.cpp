// Produces the benchmark's two-track timeline to MP4 through the editor's own produce path
// (the job prepared from the document, then run) and exits: our side of the whole-process
// produce comparison. Clip a fills the 1920 x 1080 frame on the lower track; clip b, at half
// size in the middle of the frame and 50 % opacity, lies on the upper track and cross-fades in
// over clip a for the first two seconds and out for the last two, so that every frame blends.
// The output is H.264 under the encoder's own rate control (no bit rate set: x264's constant
// quality 23, preset veryfast, a key frame every two seconds) and AAC at 128 kbit/s, 48000 Hz
// stereo, 30 fps. With "hardware" the Options dialog's hardware setting is on and the video
// goes at 8000 kbit/s (VA-API has no constant quality); with "wizard" the settings are what the
// production wizard makes of the shipped MP4 format's default choices at the 1080p canvas
// (H.264 at 8000 kbit/s, read from the profiles the program ships).
#include "bench/ProduceProgram.h"
#include "document/TDocument.h"
#include "document/TTrack.h"
#include "document/TVideo.h"
#include "platform/win/TextConversion.h"
#include "playback/EngineGraphFactory.h"
#include "playback/EngineGraphs.h"
#include "produce/ProduceSettings.h"
#include "produce/ProduceWizard.h"
#include "produce/ProfileManager.h"
#include "properties/ImageProperty.h"
#include "properties/PropertyController.h"
#include "settings/AdvancedOptions.h"
#include "settings/Options.h"
#include "tests/playback/EffectTimeline.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// As the peers' fades and overlay.
constexpr int kFadeSeconds = 2;
constexpr int kOverlayOpacity = 50;
constexpr float kOverlayScale = 0.5f;

// The Options dialog's hardware setting, handed to the produce job as the editor hands it; the
// settings live in a registry file of the run's own beside the output.
class HardwareSetting {
public:
    HardwareSetting(bool hardware, const std::string& output) {
        setenv("QOR_REGISTRY_PATH", (output + ".registry.sqlite3").c_str(), 1);
        options_ = std::make_unique<COptions>(L"Software\\Qor Systems\\Kestra Reelforge\\40");
        {
            LockedHolderGuard<CAdvancedOptions> guard(options_->GetAdvancedOptions());
            if (CAdvancedOptions* advanced = guard.LockOptionsGroup())
                advanced->useGPU = hardware ? 1 : 0;
        }
        SetOptions(options_.get());
    }
    ~HardwareSetting() { SetOptions(nullptr); }
    HardwareSetting(const HardwareSetting&) = delete;
    HardwareSetting& operator=(const HardwareSetting&) = delete;

private:
    std::unique_ptr<COptions> options_;
};

enum class Mode { Plain, Hardware, Wizard };

// The shipped MP4 format at its default choices, as the welcome page leaves it for a 1080p
// canvas, through the wizard's own reading.
bool WizardSettings(const std::string& output, CProduceSettings& settings) {
    CProfileManager profiles{CString(RF_BENCH_PROGRAM_DIR)};
    CProfileParams mp4;
    mp4.ResetLists();
    if (!profiles.LoadProfile(L"MP4", L"GeneralFormats.xml", mp4)) {
        std::fprintf(stderr, "produce_timeline: the shipped MP4 profile cannot be read\n");
        return false;
    }
    settings = CProduceWizard::BuildProduceSettings(mp4, L"1920x1080",
                                                    CString(Utf8ToWide(output).c_str()));
    return true;
}

bool Produce(const std::string& a, const std::string& b, const std::string& output, int seconds,
             Mode mode) {
    const bool hardware = mode == Mode::Hardware;
    rfbench::StartProduceProgram();
    // The media outlive the document whose clips refer to them.
    const auto lowerItem = rfbench::ProbedItem(a, "produce_timeline");
    const auto upperItem = rfbench::ProbedItem(b, "produce_timeline");
    if (!lowerItem || !upperItem)
        return false;
    CTDocument document;
    rfbench::Start1080pDocument(document);
    const CTimeStamp length(seconds, 0);
    const std::shared_ptr<CTVideo> overlay = rf::playbacktest::BuildCrossFadeTimeline(
        document, lowerItem.get(), upperItem.get(), length, CTimeStamp(kFadeSeconds, 0));
    if (const auto image = overlay->GetPropertyController()->GetImageProperty()) {
        image->m_opacity = kOverlayOpacity;
        image->m_transform.xscale = image->m_transform.yscale = kOverlayScale;
    }
    document.SetSavedRange(CTimeStamp(), length);
    document.MoveTo(CTimeStamp());

    const HardwareSetting setting(hardware, output);
    CProduceSettings settings = rfbench::Mp4Settings(output, hardware ? 8000 : 0);
    if (mode == Mode::Wizard && !WizardSettings(output, settings))
        return false;
    const auto job = PrepareProduceJob(document, settings, GetEngineGraphFactory());
    const bool produced = job && RunProduceJob(*job, nullptr, GetEngineGraphFactory());
    SetCurrentDocument(nullptr);
    return produced;
}

} // namespace

int main(int argc, char** argv) {
    const std::string extra = argc == 6 ? argv[5] : "";
    const Mode mode = extra == "hardware" ? Mode::Hardware
                      : extra == "wizard" ? Mode::Wizard
                                          : Mode::Plain;
    if (argc != 5 && mode == Mode::Plain) {
        std::fprintf(stderr, "usage: produce_timeline <clip a> <clip b> <output.mp4> <seconds> "
                             "[hardware|wizard]\n");
        return 2;
    }
    const int seconds = std::atoi(argv[4]);
    if (seconds <= 0 || !Produce(argv[1], argv[2], argv[3], seconds, mode)) {
        std::fprintf(stderr, "produce_timeline: the produce job failed for %s\n", argv[3]);
        return 1;
    }
    return 0;
}
