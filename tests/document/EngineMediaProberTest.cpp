#include "document/EngineMediaProber.h"

#include "MediaTestSupport.h"
#include "engine_api/Engine.h"
#include "tests/engine/TestMediaWriter.h"

#include <cstdint>

namespace {

// A second of 8 kHz mono 16-bit silence as a RIFF WAVE file.
void WriteWave(const std::string& path) {
    // 8000 samples of 2 bytes make 16000 data bytes, one second at this rate.
    const std::uint32_t rate = 8000, samples = 8000, dataBytes = samples * 2;
    std::ofstream out(path, std::ios::binary);
    // Both helpers write the bytes as they lie in memory. WAVE fields are little-endian, so the
    // files come out right on a little-endian host.
    const auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    // The RIFF size counts what follows its own field: 4 bytes for WAVE, 24 for the format chunk
    // and 8 for the data header make 36, plus the samples.
    u32(36 + dataBytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    // Format 1 is plain PCM, followed by one channel. The later fields must agree with this: 16000
    // bytes a second, 2 bytes a frame, 16 bits a sample.
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(dataBytes);
    out << std::string(dataBytes, '\0');
}

// Succeeds without looking at the media and sets just the width, so a width of 640 together with
// the call count proves the request came here.
class CountingProber : public IMediaProber {
public:
    bool Probe(const CMediaInfo&, CMediaProbeResult& out) override {
        out.width = 640;
        ++calls;
        return true;
    }
    int calls = 0;
};

TEST(EngineMediaProber, ProbesSoundThroughTheEngineAndStillsThroughTheirOwnProber) {
    ScratchFolder folder;
    const CString wave = folder.File("tone.wav");
    WriteWave(folder.path + "/tone.wav");
    auto stills = std::make_shared<CountingProber>();
    CEngineMediaProber prober(QorVE::GetQorVedioEngine(QorVE::kEngineModelMain), stills);

    CAudioInfo sound(wave);
    ASSERT_TRUE(sound.ProbeWith(prober));
    EXPECT_NEAR(sound.GetDuration(), 1.0, 0.05);

    CVideoInfo notVideo(wave);
    EXPECT_FALSE(notVideo.ProbeWith(prober)) << "a file without pictures is no video";
    EXPECT_EQ(notVideo.GetLoadState(), MediaLoadState::Unsupported);

    // The test writes no still.png, so success has to come from the stills prober.
    CImageInfo still(folder.File("still.png"));
    EXPECT_TRUE(still.ProbeWith(prober, 0));
    EXPECT_EQ(still.GetWidth(), 640);
    EXPECT_EQ(stills->calls, 1);

    CVideoInfo garbage(folder.File("garbage.mp4"));
    EXPECT_FALSE(garbage.ProbeWith(prober));
    // Comes after the last probe, since the prober was built on this engine.
    QorVE::ShutdownQorVedioEngine();
}

// A clip is as long as its longer stream and as wide as it shows: sound that starts late
// lengthens it, non-square pixels widen it (the size the canvas match takes).
TEST(EngineMediaProber, AVideoIsAsLongAsItsLongerStreamAndAsWideAsItShows) {
    ScratchFolder folder;
    // Only videos are probed here, so no stills prober is supplied.
    CEngineMediaProber prober(QorVE::GetQorVedioEngine(QorVE::kEngineModelMain), nullptr);
    const struct {
        const char* name;
        int width, height, sarNum, sarDen;
        double soundStart;
        int shownWidth, shownHeight;
        double duration;
    } cases[] = {
        {"late.mp4", 160, 120, 1, 1, 0.5, 160, 120, 2.5},
        {"pal.mp4", 720, 576, 64, 45, 0, 1024, 576, 2.0},
        {"square.mp4", 320, 240, 1, 1, 0, 320, 240, 2.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rf::testmedia::MediaSpec spec;
        spec.width = c.width;
        spec.height = c.height;
        spec.sampleAspectNum = c.sarNum;
        spec.sampleAspectDen = c.sarDen;
        spec.soundStartSeconds = c.soundStart;
        const std::string path = folder.path + "/" + c.name;
        std::string reason;
        ASSERT_TRUE(rf::testmedia::WriteMedia(path, spec, &reason)) << reason;
        CVideoInfo video(folder.Path(c.name));
        ASSERT_TRUE(video.ProbeWith(prober));
        EXPECT_EQ(video.GetWidth(), c.shownWidth);
        EXPECT_EQ(video.GetHeight(), c.shownHeight);
        EXPECT_NEAR(video.GetDuration(), c.duration, 0.05);
    }
}

} // namespace
