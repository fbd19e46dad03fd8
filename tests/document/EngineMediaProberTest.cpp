#include "document/EngineMediaProber.h"

#include "MediaTestSupport.h"
#include "engine_api/Engine.h"

#include <cstdint>

namespace {

// A second of 8 kHz mono 16-bit silence as a RIFF WAVE file.
void WriteWave(const std::string& path) {
    const std::uint32_t rate = 8000, samples = 8000, dataBytes = samples * 2;
    std::ofstream out(path, std::ios::binary);
    const auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    u32(36 + dataBytes);
    out.write("WAVEfmt ", 8);
    u32(16);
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

    CImageInfo still(folder.File("still.png"));
    EXPECT_TRUE(still.ProbeWith(prober, 0));
    EXPECT_EQ(still.GetWidth(), 640);
    EXPECT_EQ(stills->calls, 1);

    CVideoInfo garbage(folder.File("garbage.mp4"));
    EXPECT_FALSE(garbage.ProbeWith(prober));
    QorVE::ShutdownQorVedioEngine();
}

} // namespace
