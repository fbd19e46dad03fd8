/*
 * Compares a scaler that reduces images row by row with a slow reference that holds the whole
 * image. MakeSource produces packed random rows together with the samples they stand for; Reduce
 * and Sharpen turn the samples into the expected output, and PushAll sends the packed rows through
 * the scaler. The reference repeats the scaler's fixed-point rounding, so results must match
 * exactly, not nearly. The remaining tests use small inputs worked out by hand for timing, missing
 * weight, single-row scaling and refused setups.
 */
#include "imaging/StreamingRowScaler.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

using Plane = std::vector<std::vector<int>>; // [row][sample]

// The share of source pixel i in output k along one axis, in 1/4096: output k covers
// [2048 + 4096 (k - 1), 2048 + 4096 k) of the source's run of steps, and whatever the run falls
// short of the last boundary is the last pixel's.
std::vector<std::vector<std::pair<int, int>>> Weights(int sourceSize, int targetSize) {
    // This is 4096 x target / source rounded to nearest: 4 to 2 gives 2048, and 5000 to 3 gives 2
    // (from 2.46). The rounding is why the run can miss the last boundary.
    const std::int64_t step = (std::int64_t(targetSize) * 4096 * 2 + sourceSize) / (2 * sourceSize);
    std::vector<std::vector<std::pair<int, int>>> weights(static_cast<std::size_t>(targetSize));
    for (int k = 0; k < targetSize; ++k) {
        // The first output covers half a unit, so the boundaries lie at 2048, 6144, 10240 and so
        // on. Source steps beyond the last boundary are ignored.
        const std::int64_t lo = k == 0 ? 0 : 2048 + 4096 * std::int64_t(k - 1);
        const std::int64_t hi = 2048 + 4096 * std::int64_t(k);
        for (int i = 0; i < sourceSize; ++i) {
            const std::int64_t a = std::max(lo, i * step), b = std::min(hi, (i + 1) * step);
            if (b > a)
                weights[std::size_t(k)].push_back({i, int(b - a)});
        }
        // For 5000 to 3 the run ends at 5000 x 2 = 10000 and the last boundary is 10240, so 240
        // goes to pixel 4999.
        const std::int64_t end = std::max(lo, sourceSize * step);
        if (end < hi)
            weights[std::size_t(k)].push_back({sourceSize - 1, int(hi - end)});
    }
    return weights;
}

int Boxed(const std::vector<std::pair<int, int>>& w, int k, const std::vector<int>& samples,
          int channel, int channels) {
    // Output 0 has a total weight of 2048, so it is shifted by 11 and truncated. The others weigh
    // 4096 and get half a unit added, which rounds to nearest: 20 and 31 at 2048 each give 26.
    std::int64_t sum = k == 0 ? 0 : 2048;
    for (const auto& [i, weight] : w)
        sum += std::int64_t(weight) * samples[std::size_t(i * channels + channel)];
    return int(sum >> (k == 0 ? 11 : 12));
}

// The reduction of a plane of samples (channels interleaved), vertical pass first.
Plane Reduce(const Plane& source, int channels, int tw, int th) {
    const int sh = int(source.size()), sw = int(source[0].size()) / channels;
    const auto vertical = Weights(sh, th);
    const auto horizontal = Weights(sw, tw);
    Plane out(static_cast<std::size_t>(th),
              std::vector<int>(static_cast<std::size_t>(tw * channels)));
    for (int k = 0; k < th; ++k) {
        std::vector<int> column(static_cast<std::size_t>(sw * channels));
        for (int x = 0; x < sw; ++x)
            for (int c = 0; c < channels; ++c) {
                std::vector<int> down(static_cast<std::size_t>(sh));
                for (int r = 0; r < sh; ++r)
                    down[std::size_t(r)] = source[std::size_t(r)][std::size_t(x * channels + c)];
                // The vertical result is rounded to a whole number before the horizontal pass
                // reads it, so swapping the passes could change the output.
                column[std::size_t(x * channels + c)] =
                    Boxed(vertical[std::size_t(k)], k, down, 0, 1);
            }
        // At equal widths the horizontal pass is left out. Running it would mix pixels, since with
        // a step of 4096 output 1 covers 2048 to 6144, half of pixel 0 and half of pixel 1.
        for (int l = 0; l < tw; ++l)
            for (int c = 0; c < channels; ++c)
                out[std::size_t(k)][std::size_t(l * channels + c)] =
                    tw == sw ? column[std::size_t(l * channels + c)]
                             : Boxed(horizontal[std::size_t(l)], l, column, c, channels);
    }
    return out;
}

// The 3 x 3 sharpening of the rows between the first and the last.
Plane Sharpen(const Plane& rows, int channels) {
    const int h = int(rows.size()), n = int(rows[0].size());
    if (h <= 2 || n / channels <= 2)
        return rows;
    // Starting from a copy keeps the borders, and reading from rows rather than out keeps filtered
    // values from feeding into their neighbours.
    Plane out = rows;
    for (int y = 1; y < h - 1; ++y)
        for (int i = channels; i < n - channels; ++i) {
            const auto at = [&](int dy, int dx) {
                return rows[std::size_t(y + dy)][std::size_t(i + dx * channels)];
            };
            const int v = 28 * at(0, 0) - 2 * (at(0, -1) + at(0, 1) + at(-1, 0) + at(1, 0)) -
                          (at(-1, -1) + at(-1, 1) + at(1, -1) + at(1, 1));
            // The weights sum to 16, so 4080 = 16 x 255 is the largest value that fits. Adding 7
            // rounds an exact half down: 8 gives 0 and 9 gives 1.
            out[std::size_t(y)][std::size_t(i)] = v < 0 ? 0 : v <= 4080 ? (v + 7) >> 4 : 255;
        }
    return out;
}

struct ScalerSource {
    int bits;
    std::vector<std::vector<std::uint8_t>> rows; // packed as the scaler reads them
    Plane samples;                               // B, G, R per pixel as the scaler sees them
};

// Random rows of any depth with the samples a colour (or grey) reduction reads from them.
ScalerSource MakeSource(int bits, int w, int h, const RGBQUAD* palette, bool grey,
                        std::mt19937& rng) {
    ScalerSource s{bits, {}, {}};
    // Rows are padded to whole 4-byte units: 37 pixels of 1 bit take 8 bytes. The padding is
    // random too, so a scaler that used it as pixels would fail the comparison.
    const int stride = (bits * w + 31) / 32 * 4;
    for (int y = 0; y < h; ++y) {
        std::vector<std::uint8_t> row(static_cast<std::size_t>(stride));
        for (auto& b : row)
            b = std::uint8_t(rng());
        std::vector<int> samples;
        for (int x = 0; x < w; ++x) {
            int bgr[3];
            if (bits == 24) {
                bgr[0] = row[std::size_t(3 * x)], bgr[1] = row[std::size_t(3 * x + 1)],
                bgr[2] = row[std::size_t(3 * x + 2)];
            } else if (bits == 16) {
                const int v = row[std::size_t(2 * x)] | row[std::size_t(2 * x + 1)] << 8;
                // The five bits are stretched to the full range with rounding: 31 becomes 255, 16
                // becomes 132 and 1 becomes 8. Scaling a row on its own shifts by 3 instead, as a
                // later test shows.
                for (int c = 0; c < 3; ++c)
                    bgr[c] = (((v >> (5 * c)) & 31) * 255 + 16) / 31;
            } else {
                const int bit = x * bits;
                // The leftmost pixel sits in the highest bits. For x = 1 at 4 bits the shift is 8
                // - 4 - 4 = 0, which selects the low nibble.
                const int index =
                    (row[std::size_t(bit / 8)] >> (8 - bits - bit % 8)) & ((1 << bits) - 1);
                const RGBQUAD& q = palette[index];
                bgr[0] = q.rgbBlue, bgr[1] = q.rgbGreen, bgr[2] = q.rgbRed;
            }
            // A grey reduction reads the green entry of the palette and ignores the other two.
            if (grey)
                samples.push_back(bgr[1]);
            else
                samples.insert(samples.end(), bgr, bgr + 3);
        }
        s.rows.push_back(row);
        s.samples.push_back(samples);
    }
    return s;
}

// Pushes every row (the last again until done) and collects the output rows in order.
Plane PushAll(const ScalerSource& s, int w, int tw, int th, bool grey, const RGBQUAD* palette,
              int sharpen) {
    CStreamingRowScaler scaler;
    EXPECT_EQ(
        scaler.Init(SIZE{w, int(s.rows.size())}, SIZE{tw, th}, s.bits, grey, palette, sharpen), 0);
    const int channels = grey ? 1 : 3;
    Plane out;
    std::vector<std::uint8_t> row(static_cast<std::size_t>(tw * channels + 4));
    // Repeating the last row lets the scaler finish output it still holds back, such as the
    // sharpener's last row. The limit of 8 extra pushes ends the loop if the scaler never delivers
    // enough.
    for (std::size_t pushed = 0; int(out.size()) < th && pushed < s.rows.size() + 8; ++pushed) {
        const auto& in = s.rows[std::min(pushed, s.rows.size() - 1)];
        if (scaler.PushRow(in.data(), row.data()))
            out.emplace_back(row.begin(), row.begin() + tw * channels);
    }
    return out;
}

TEST(StreamingRowScalerTest, EveryDepthMatchesTheBoxReferenceWithAndWithoutSharpening) {
    std::mt19937 rng(7);
    RGBQUAD palette[256];
    for (auto& q : palette)
        q = RGBQUAD{BYTE(rng()), BYTE(rng()), BYTE(rng()), 0};
    // Of these targets 11 x 7 and 4 x 3 exceed two pixels both ways and are really sharpened; the
    // rest must come through the sharpening setting unchanged. 13 to 13 covers the equal-width
    // case.
    const struct {
        int sw, sh, tw, th;
    } sizes[] = {{37, 23, 11, 7}, {9, 9, 4, 3}, {13, 5, 13, 2}, {300, 4, 7, 1}, {5, 4, 2, 2}};
    for (int bits : {1, 4, 8, 16, 24})
        for (bool grey : {false, true}) {
            // Grey values come from the palette, so grey applies to the indexed depths.
            if (grey && bits > 8)
                continue;
            for (const auto& z : sizes)
                for (int sharpen : {0, 1}) {
                    SCOPED_TRACE(testing::Message()
                                 << bits << " bits, grey " << grey << ", " << z.sw << "x" << z.sh
                                 << " -> " << z.tw << "x" << z.th << ", sharpen " << sharpen);
                    const ScalerSource s = MakeSource(bits, z.sw, z.sh, palette, grey, rng);
                    const int channels = grey ? 1 : 3;
                    Plane expected = Reduce(s.samples, channels, z.tw, z.th);
                    if (sharpen)
                        expected = Sharpen(expected, channels);
                    const Plane got = PushAll(s, z.sw, z.tw, z.th, grey, palette, sharpen);
                    ASSERT_EQ(got.size(), expected.size());
                    for (std::size_t k = 0; k < got.size(); ++k)
                        for (std::size_t i = 0; i < got[k].size(); ++i)
                            ASSERT_EQ(got[k][i], expected[k][i]) << "row " << k << " byte " << i;
                }
        }
}

TEST(StreamingRowScalerTest, FourRowsToTwoAverageTheMiddlePairAndIgnoreTheLast) {
    CStreamingRowScaler scaler;
    // The step is 2048, so row 0 fills output 0, rows 1 and 2 fill output 1 up to the last
    // boundary at 6144, and row 3 lies beyond it.
    ASSERT_EQ(scaler.Init(SIZE{1, 4}, SIZE{1, 4 / 2}, 24, 0, nullptr, 0), 0);
    const BYTE rows[4][4] = {{10, 0, 0}, {20, 0, 0}, {31, 0, 0}, {99, 0, 0}};
    BYTE out[4] = {};
    EXPECT_EQ(scaler.PushRow(rows[0], out), 1);
    EXPECT_EQ(out[0], 10); // the first row holds half a row's weight, divided by 2048
    EXPECT_EQ(scaler.PushRow(rows[1], out), 0);
    EXPECT_EQ(scaler.PushRow(rows[2], out), 1);
    EXPECT_EQ(out[0], 26); // (20 + 31 + 1) / 2
    EXPECT_EQ(scaler.PushRow(rows[3], out), 0);
    EXPECT_EQ(out[0], 26);
}

TEST(StreamingRowScalerTest, SharpeningRunsOneRowBehindAndFlushesTheLast) {
    CStreamingRowScaler scaler;
    ASSERT_EQ(scaler.Init(SIZE{4, 3}, SIZE{4, 3}, 24, 0, nullptr, 1), 0);
    std::vector<BYTE> row(12, 50), out(12, 0);
    // With three rows in and out, each of the first three pushes completes a reduced row. The
    // sharpener holds back the first, so rows come out on pushes 2 to 4 and the fifth finds
    // nothing left.
    const int answers[5] = {0, 1, 1, 1, 0};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(scaler.PushRow(row.data(), out.data()), answers[i]) << i;
}

TEST(StreamingRowScalerTest, AWideRowShortOfWeightTakesTheLastPixelForTheRest) {
    // 5000 -> 3: the step MulDiv(3, 4096, 5000) = 2 gives 10000 of the 10240 the last pixel
    // needs; the missing 240 come from the last source pixel, not from past the row.
    const int w = 5000;
    std::vector<BYTE> row(std::size_t(w) * 3 + 64, 0);
    for (int x = 0; x < w; ++x)
        row[std::size_t(3 * x)] = BYTE(x < w - 1 ? 40 : 240);
    std::fill(row.begin() + 3 * w, row.end(), BYTE(255)); // would show if read
    CStreamingRowScaler scaler;
    ASSERT_EQ(scaler.Init(SIZE{w, 1}, SIZE{3, 1}, 24, 0, nullptr, 0), 0);
    BYTE out[12] = {};
    scaler.ScaleRowOnly(row.data(), out);
    EXPECT_EQ(out[0], 40);
    // The last output: the half unit, 1927 pixels of 40 at weight 2, pixel 4999 at weight 2
    // and the missing 240 of it again.
    const int expected = (2048 + 2 * 240 + 240 * 240 + (4096 - 2 - 240) * 40) >> 12;
    // The sum is 214288, and shifted by 12 it gives 52. Taking the missing 240 from the 255s
    // behind the row would give 53.
    EXPECT_EQ(out[6], expected);
}

TEST(StreamingRowScalerTest, RowOnlyScalingShiftsFiveBitChannelsAndReadsPartialBytes) {
    // The fields are blue, green, red and reserved, so 200 is the green that a grey row reads.
    RGBQUAD grey[2] = {{0, 0, 0, 0}, {0, 200, 0, 0}};
    CStreamingRowScaler scaler;
    ASSERT_EQ(scaler.Init(SIZE{9, 1}, SIZE{9, 1}, 1, 1, grey, 0), 0);
    const BYTE bits[4] = {0x00, 0x80, 0, 0}; // pixel 8 is the top bit of the second byte
    BYTE out[12] = {};
    scaler.ScaleRowOnly(bits, out);
    EXPECT_EQ(out[8], 200);
    EXPECT_EQ(out[7], 0);
    ASSERT_EQ(scaler.Init(SIZE{1, 1}, SIZE{1, 1}, 16, 0, nullptr, 0), 0);
    const BYTE word[4] = {0x21, 0x7C, 0, 0}; // red 31, green 1, blue 1
    // The word is 0x7C21. Here channels are shifted left by 3, so 31 gives 248, not the 255 that
    // the pushed rows produce.
    scaler.ScaleRowOnly(word, out);
    EXPECT_EQ(out[0], 8);
    EXPECT_EQ(out[1], 8);
    EXPECT_EQ(out[2], 248);
}

TEST(StreamingRowScalerTest, UnusableSetupsAnswerMinusOneAndPushNothing) {
    CStreamingRowScaler scaler;
    EXPECT_EQ(scaler.Init(SIZE{4, 4}, SIZE{2, 2}, 32, 0, nullptr, 0), -1);
    BYTE row[16] = {}, out[16] = {};
    // After a failed Init the object can still be called, and it answers that no row is ready.
    EXPECT_EQ(scaler.PushRow(row, out), 0);
    // An indexed depth needs a palette, so a null one is refused; 24 bits work without one.
    EXPECT_EQ(scaler.Init(SIZE{4, 4}, SIZE{2, 2}, 8, 0, nullptr, 0), -1);
    EXPECT_EQ(scaler.Init(SIZE{4, 4}, SIZE{0, 2}, 24, 0, nullptr, 0), -1);
    // a reduction finer than the fixed point can weigh (a step of 0) would never finish a row
    EXPECT_EQ(scaler.Init(SIZE{1, 9000}, SIZE{1, 1}, 24, 0, nullptr, 0), -1);
}

} // namespace
