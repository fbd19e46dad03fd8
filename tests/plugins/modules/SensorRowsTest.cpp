// The RAW decoder's sensor rows: the black level subtracted and held at 0, the sample in its
// colour's channel, alpha opaque; the vector rows give the general rows' bytes.
#include "plugins/modules/raw/SensorRows.h"

#include "platform/win/CpuFeatures.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

using rfmod::SensorRowPattern;

struct PatternCase {
    unsigned level[4];
    int channel[4];
};

const PatternCase kPatterns[] = {
    {{64, 64, 64, 64}, {0, 1, 0, 1}},
    {{60, 64, 60, 64}, {1, 2, 1, 2}},
    {{0, 70, 66, 1}, {2, 1, 2, 1}},
    {{4200, 65535, 70000, 0}, {1, 0, 1, 0}},
};

std::vector<std::uint16_t> Samples(int count) {
    // Exactly as many as the row holds, so that the address sanitiser sees any read past it.
    std::vector<std::uint16_t> in(static_cast<std::size_t>(count));
    for (int x = 0; x < int(in.size()); ++x)
        in[std::size_t(x)] = std::uint16_t((x * 7919 + 13) % 65536);
    if (!in.empty())
        in[0] = 65535;
    return in;
}

SensorRowPattern PatternOf(const PatternCase& c) {
    SensorRowPattern p;
    for (int j = 0; j < 4; ++j) {
        p.level[j] = c.level[j];
        p.channel[j] = c.channel[j];
    }
    return p;
}

TEST(SensorRowsTest, EachSampleLessItsLevelGoesIntoItsChannelWithAnOpaqueAlpha) {
    for (const PatternCase& c : kPatterns) {
        const SensorRowPattern pattern = PatternOf(c);
        const int count = 11;
        const std::vector<std::uint16_t> in = Samples(count);
        std::vector<std::uint8_t> out(8 * std::size_t(count));
        rfmod::SensorRow(pattern, in.data(), count, out.data());
        for (int x = 0; x < count; ++x) {
            std::uint16_t pixel[4];
            std::memcpy(pixel, out.data() + 8 * x, 8);
            const unsigned level = c.level[x % 4];
            const unsigned sample = in[std::size_t(x)];
            for (int ch = 0; ch < 3; ++ch)
                EXPECT_EQ(pixel[ch], ch == c.channel[x % 4] && sample > level ? sample - level : 0)
                    << "x " << x << " channel " << ch;
            EXPECT_EQ(pixel[3], 0xFFFF) << x;
        }
    }
}

TEST(SensorRowsTest, TheVectorRowsGiveTheGeneralRowsBytesAtEveryLength) {
    if (!rfcpu::HasAvx2())
        GTEST_SKIP() << "no AVX2 on this processor";
    for (const PatternCase& c : kPatterns)
        for (int count = 0; count <= 21; ++count) {
            const SensorRowPattern pattern = PatternOf(c);
            const std::vector<std::uint16_t> in = Samples(count);
            // One pixel past the row stays as it was.
            std::vector<std::uint8_t> general(8 * std::size_t(count + 1), 0xA5);
            std::vector<std::uint8_t> vector(general);
            rfmod::SensorRowGeneral(pattern, in.data(), count, general.data());
            rfmod::SensorRowAvx2(pattern, in.data(), count, vector.data());
            EXPECT_EQ(vector, general) << "count " << count << " level " << c.level[0];
        }
}

} // namespace
