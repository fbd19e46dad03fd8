// Sound placed by its timestamps: a stream that starts after the picture, and one with a gap,
// come out with silence where the file has no sound, through the decoder and the mixer alike,
// and the clip lasts as long as its longer stream.
#include "engine/AudioDecoder.h"
#include "engine/MediaFile.h"
#include "engine/SoundMixer.h"
#include "engine_api/ComPtr.h"
#include "engine_api/Engine.h"
#include "tests/engine/MediaFixture.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace QorVE;
using rf::testmedia::Container;

constexpr int kRate = 48000;

struct LateCase {
    const char* name;
    Container container;
    double start;  // the sound's first sample, seconds after the picture's
    double gapAt;  // in the sound's own time
    double gapFor; // 0: no gap
};

const LateCase kCases[] = {
    {"late.mp4", Container::Mp4H264Aac, 0.5, 0, 0},
    {"late.webm", Container::WebmVp8Vorbis, 0.5, 0, 0},
    {"late.mkv", Container::MkvH264Aac, 0.25, 0, 0},
    {"gap.mp4", Container::Mp4H264Aac, 0, 1.0, 0.5},
    {"lategap.mkv", Container::MkvH264Aac, 0.5, 1.0, 0.5},
};

rf::testmedia::MediaFile Make(const LateCase& c) {
    rf::testmedia::MediaSpec spec;
    spec.container = c.container;
    spec.frameCount = 90; // 3 s of pictures and 3 s of tone
    spec.soundStartSeconds = c.start;
    spec.soundGapAtSeconds = c.gapAt;
    spec.soundGapSeconds = c.gapFor;
    rf::testmedia::MediaFile file{spec, rf::testmedia::ScratchFolder() + "/" + c.name, {}};
    if (!rf::testmedia::WriteMedia(file.path, spec, &file.reason))
        file.path.clear();
    return file;
}

// The first sample frame from `from` on whose left channel is loud; -1 when none is.
long long Onset(const std::vector<int16_t>& interleaved, long long from = 0) {
    for (size_t i = size_t(from) * 2; i < interleaved.size(); i += 2)
        if (std::abs(interleaved[i]) > 2000)
            return static_cast<long long>(i / 2);
    return -1;
}

// The first sample frame from `from` on after which `quietFor` frames stay quiet.
long long QuietFrom(const std::vector<int16_t>& interleaved, long long from, long long quietFor) {
    long long run = 0;
    for (size_t i = size_t(from) * 2; i < interleaved.size(); i += 2) {
        run = std::abs(interleaved[i]) > 300 ? 0 : run + 1;
        if (run == quietFor)
            return static_cast<long long>(i / 2) - quietFor + 1;
    }
    return -1;
}

// Where the sound is, on the picture's clock: its onset, and for a gap where it falls quiet and
// where it resumes, within two milliseconds (the sound codecs' own smear).
void ExpectPlaced(const LateCase& c, const std::vector<int16_t>& sound) {
    const long long tolerance = kRate / 500;
    const long long start = std::llround(c.start * kRate);
    // A coder's first frame after a seek fades in: the onset is measured where it is late.
    if (c.start > 0) {
        EXPECT_NEAR(Onset(sound), start, tolerance) << "the sound starts with its timestamp";
    }
    if (c.gapFor > 0) {
        // The gap opens at the first codec frame at or after its place.
        const long long quiet = QuietFrom(sound, start + kRate / 10, kRate / 10);
        EXPECT_NEAR(quiet, std::llround((c.start + c.gapAt) * kRate), kRate / 40);
        EXPECT_NEAR(Onset(sound, quiet), quiet + std::llround(c.gapFor * kRate), tolerance);
    }
    const double end = c.start + c.gapFor + 3.0;
    EXPECT_NEAR(double(sound.size() / 2) / kRate, end, 0.05) << "all the sound, none lost";
}

std::vector<int16_t> DecodeAll(impl::AudioDecoder& decoder) {
    std::vector<int16_t> out;
    while (ComPtr<impl::SoundSample> s = decoder.Next()) {
        const auto* data = reinterpret_cast<const int16_t*>(s->Data());
        out.insert(out.end(), data, data + s->Length() / 2);
    }
    return out;
}

TEST(LateSoundTest, TheDecoderPutsSilenceWhereTheFileHasNoSound) {
    for (const LateCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const auto file = Make(c);
        if (file.path.empty()) {
            ADD_FAILURE() << "not made: " << file.reason;
            continue;
        }
        impl::AudioDecoder decoder;
        ASSERT_TRUE(decoder.Open(file.path, kRate, 2, 30));
        {
            SCOPED_TRACE("from the open");
            ExpectPlaced(c, DecodeAll(decoder));
        }
        ASSERT_TRUE(decoder.Seek(0));
        {
            SCOPED_TRACE("after a seek to the start");
            ExpectPlaced(c, DecodeAll(decoder));
        }
    }
}

TEST(LateSoundTest, TheMixerPlacesACellsSoundByItsTimes) {
    for (const LateCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const auto file = Make(c);
        if (file.path.empty()) {
            ADD_FAILURE() << "not made: " << file.reason;
            continue;
        }
        auto cell = std::make_shared<impl::CellSpec>();
        cell->kind = layer::kMediaKindVideo;
        cell->path = file.path;
        cell->duration = c.start + c.gapFor + 3.0;
        impl::SoundMixer mixer({impl::LayerSpec{{cell}}}, kRate, 2);
        std::vector<int16_t> mixed;
        // In blocks, as playback and produce ask for it.
        const int blocks = int(std::ceil(cell->duration * kRate / 1024));
        for (int b = 0; b < blocks; ++b) {
            const std::vector<int16_t> block = mixer.Mix(int64_t(b) * 1024, 1024);
            mixed.insert(mixed.end(), block.begin(), block.end());
        }
        mixed.resize(size_t(std::llround(cell->duration * kRate)) * 2);
        ExpectPlaced(c, mixed);
    }
}

TEST(LateSoundTest, TheProbeReportsWhereTheLaterStreamEnds) {
    for (const LateCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const auto file = Make(c);
        RF_REQUIRE_MEDIA(file);
        const std::wstring wide = impl::Utf8ToWideText(file.path.c_str());
        ComPtr<QorVEMediaInfo> info(
            GetQorVedioEngine(kEngineModelMain)->OpenMediaInfo(wide.c_str(), 0), kAdopt);
        ASSERT_TRUE(info);
        ASSERT_NE(info->GetVideoStreamInfo(), nullptr);
        ASSERT_NE(info->GetAudioStreamInfo(), nullptr);
        // Matroska knows only the file's length, which the picture then reports too.
        EXPECT_GE(info->GetVideoStreamInfo()->GetDuration(), 3.0 - 0.05);
        EXPECT_NEAR(info->GetAudioStreamInfo()->GetDuration(), c.start + c.gapFor + 3.0, 0.05);
    }
}

} // namespace
