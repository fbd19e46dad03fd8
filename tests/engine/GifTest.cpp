/*
 * Tests GIF output from palette to finished file. Painters, functions from a pixel position to a
 * colour, describe the frames; WriteGif sends them through a MediaWriter, and the result is read
 * back in two independent ways. DecodeGif lets FFmpeg compose the frames, which shows what a
 * viewer sees, while ReadBlocks walks the bytes to show how the file stores it. The writer works
 * in two passes: pictures are kept on disk as they arrive, and the GIF is encoded in Finish, once
 * the colours of all frames are known. The last two tests follow the temporary files that this
 * needs.
 */
#include "engine/GifFrames.h"
#include "engine/GifPalette.h"
#include "engine/MediaFile.h"
#include "engine/MediaSample.h"
#include "engine/MediaWriter.h"
#include "engine_api/Engine.h"
#include "engine_api/FormatIds.h"
#include "tests/engine/MediaFixture.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cmath>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <random>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace QorVE::impl {
namespace {

namespace fs = std::filesystem;
using rf::testmedia::FreshFolder;

using Pixels = std::vector<Rgb>; // one frame, top row first
using Painter = std::function<Rgb(int x, int y)>;

ComPtr<QorVEMediaSample> Picture(int width, int height, const Painter& paint) {
    ComPtr<PictureSample> p = PictureSample::Create(width, height);
    for (int y = 0; y < height; ++y) {
        // Bottom-up rows: image row y is memory row height - 1 - y.
        BYTE* row = p->Pixels() + static_cast<size_t>(height - 1 - y) * p->Pitch();
        for (int x = 0; x < width; ++x) {
            const Rgb c = paint(x, y);
            // Memory order is blue, green, red, alpha, while an Rgb value holds red in its top
            // byte: 0x112233 is stored as 33 22 11 FF.
            row[4 * x] = static_cast<BYTE>(c & 0xFF);
            row[4 * x + 1] = static_cast<BYTE>((c >> 8) & 0xFF);
            row[4 * x + 2] = static_cast<BYTE>((c >> 16) & 0xFF);
            row[4 * x + 3] = 255;
        }
    }
    return ComPtr<QorVEMediaSample>(p.Detach(), kAdopt);
}

// The same painter as a flat list with the top row first, the layout DecodeGif returns, so the two
// can be compared directly.
Pixels Painted(int width, int height, const Painter& paint) {
    Pixels out;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out.push_back(paint(x, y));
    return out;
}

// One GIF to write. The size here replaces the one in output, which carries the remaining settings
// such as dithering, looping and frame difference.
struct GifRun {
    int width = 64;
    int height = 48;
    std::vector<Painter> frames;
    VideoOutput output;
};

// Returns false after recording a test failure, so callers need only stop. An early return
// destroys the writer, which removes its unfinished files.
bool WriteGif(const std::string& path, const GifRun& run) {
    VideoOutput video = run.output;
    video.width = run.width;
    video.height = run.height;
    // A rate that is not set counts as 10 frames per second.
    video.frameRate = video.frameRate > 0 ? video.frameRate : 10;
    MediaWriter writer;
    std::string reason;
    if (!writer.Open(path, kOutputAnimatedGif, &video, nullptr, 2, &reason)) {
        ADD_FAILURE() << reason;
        return false;
    }
    EXPECT_TRUE(writer.TwoPasses());
    for (const Painter& paint : run.frames) {
        if (!writer.WritePicture(Picture(run.width, run.height, paint).Get())) {
            ADD_FAILURE() << writer.Failure();
            return false;
        }
    }
    if (!writer.Finish()) {
        ADD_FAILURE() << writer.Failure();
        return false;
    }
    return true;
}

// Every frame of the file as the decoder composes it (RGB).
std::vector<Pixels> DecodeGif(const std::string& path) {
    std::vector<Pixels> frames;
    AVFormatContext* raw = nullptr;
    // FFmpeg frees the context itself when opening fails, so the owning pointer is made only after
    // this check.
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0)
        return frames;
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> input(
        raw, [](AVFormatContext* p) { avformat_close_input(&p); });
    if (avformat_find_stream_info(raw, nullptr) < 0 || raw->nb_streams < 1)
        return frames;
    const AVCodec* codec = avcodec_find_decoder(raw->streams[0]->codecpar->codec_id);
    CodecContextPtr ctx(avcodec_alloc_context3(codec));
    avcodec_parameters_to_context(ctx.get(), raw->streams[0]->codecpar);
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0)
        return frames;
    PacketPtr packet(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    // Takes every frame that is ready. One packet may yield none or several, so this runs after
    // each packet and once more at the end.
    auto drain = [&] {
        while (avcodec_receive_frame(ctx.get(), frame.get()) == 0) {
            // The unpacking below reads four bytes per pixel in blue, green, red, alpha order and
            // would misread any other format. Alpha is dropped.
            EXPECT_EQ(frame->format, AV_PIX_FMT_BGRA);
            Pixels pixels;
            for (int y = 0; y < frame->height; ++y) {
                // Rows are found through linesize, as the decoder may pad them beyond the visible
                // width.
                const uint8_t* row = frame->data[0] + y * frame->linesize[0];
                for (int x = 0; x < frame->width; ++x)
                    pixels.push_back((Rgb(row[4 * x + 2]) << 16) | (Rgb(row[4 * x + 1]) << 8) |
                                     row[4 * x]);
            }
            frames.push_back(std::move(pixels));
        }
    };
    while (av_read_frame(raw, packet.get()) >= 0) {
        avcodec_send_packet(ctx.get(), packet.get());
        av_packet_unref(packet.get());
        drain();
    }
    // A null packet tells the decoder that the input has ended, so it hands out the frames it
    // still holds.
    avcodec_send_packet(ctx.get(), nullptr);
    drain();
    return frames;
}

// What the file's blocks say: the loop block and, for each image, its rectangle and whether
// its control block names a transparent index.
struct GifBlocks {
    bool loopBlock = false;
    // Stays -1 when the file has no loop block, which keeps that case apart from 0, the value for
    // endless looping.
    int loopValue = -1;
    struct Image {
        int x, y, width, height;
        bool transparent;
    };
    std::vector<Image> images;
};

GifBlocks ReadBlocks(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> b{std::istreambuf_iterator<char>(in), {}};
    GifBlocks blocks;
    auto le16 = [&](size_t at) { return b[at] | (b[at + 1] << 8); };
    // Data comes in sub-blocks, each led by its length, with a zero length at the end. A length of
    // 11 moves on by 12 bytes; the result is the position after the closing zero.
    auto skipSubBlocks = [&](size_t at) {
        while (at < b.size() && b[at] != 0)
            at += b[at] + 1u;
        return at + 1;
    };
    if (b.size() < 13)
        return blocks;
    // The signature takes 6 bytes and the screen description 7. Byte 10 holds the flags: the top
    // bit announces a global colour table and the low three bits give its size, so 7 means 3 << 8
    // = 768 bytes for 256 colours.
    size_t at = 13;
    if (b[10] & 0x80)
        at += 3u << ((b[10] & 7) + 1);
    // A control block comes ahead of its image, so the flag is carried over to the next image and
    // then cleared, lest a later image without a control block inherit it.
    bool transparent = false;
    while (at < b.size() && b[at] != 0x3B) {
        if (b[at] == 0x21) {
            const uint8_t label = b[at + 1];
            // The control block's length is at at + 2, its flags at at + 3; the lowest flag bit
            // says that a transparent index is in use.
            if (label == 0xF9)
                transparent = b[at + 3] & 1;
            if (label == 0xFF && b[at + 2] == 11 &&
                std::string(b.begin() + at + 3, b.begin() + at + 14) == "NETSCAPE2.0") {
                blocks.loopBlock = true;
                // The 11 name bytes end at at + 13. Then come the sub-block's length and an
                // identifier byte, which puts the two-byte count at at + 16.
                blocks.loopValue = le16(at + 16);
            }
            at = skipSubBlocks(at + 2);
        } else if (b[at] == 0x2C) {
            blocks.images.push_back(
                {le16(at + 1), le16(at + 3), le16(at + 5), le16(at + 7), transparent});
            transparent = false;
            // The image description takes 10 bytes, the last of them flags laid out like those of
            // the global table. One byte with the initial code size follows before the sub-blocks,
            // hence next + 1.
            size_t next = at + 10;
            if (b[at + 9] & 0x80)
                next += 3u << ((b[at + 9] & 7) + 1);
            at = skipSubBlocks(next + 1);
        } else {
            // An unknown byte means the position is lost, so the walk ends with what it has found.
            break;
        }
    }
    return blocks;
}

TEST(GifPaletteTest, AHistogramOfFewColoursGivesExactlyThoseColours) {
    ColourHistogram histogram;
    // The 200 multiples are distinct and stay below 24 bits: the largest, 199 x 0x010307, is
    // 13195889. The counts run from 1 to 200, so a rare colour must be kept as faithfully as a
    // common one.
    for (Rgb c = 0; c < 200; ++c)
        histogram.Add(c * 0x010307u, c + 1);
    std::vector<Rgb> palette = MedianCutPalette(histogram, 255);
    ASSERT_EQ(palette.size(), 200u);
    const std::set<Rgb> got(palette.begin(), palette.end());
    for (Rgb c = 0; c < 200; ++c)
        EXPECT_TRUE(got.count(c * 0x010307u)) << c;
}

TEST(GifPaletteTest, TheNearestColourIsTheOneAFullSearchFinds) {
    // A fixed seed gives the same palette and the same colours on every run, so a failure can be
    // repeated.
    std::mt19937 random(7);
    std::vector<Rgb> palette;
    for (int i = 0; i < 255; ++i)
        palette.push_back(random() & 0xFFFFFF);
    PaletteMapper mapper(palette);
    // Squared distance over the three channels: from 0x010203 to black it is 1 + 4 + 9 = 14.
    auto distance = [](Rgb a, Rgb b) {
        int d = 0;
        for (int s = 0; s < 24; s += 8) {
            const int v = int((a >> s) & 0xFF) - int((b >> s) & 0xFF);
            d += v * v;
        }
        return d;
    };
    for (int i = 0; i < 20000; ++i) {
        const Rgb colour = random() & 0xFFFFFF;
        int best = 0;
        for (int p = 1; p < 255; ++p)
            if (distance(colour, palette[p]) < distance(colour, palette[best]))
                best = p;
        // Distances are compared, not indices, because two palette entries may be equally near and
        // either is a right answer.
        ASSERT_EQ(distance(colour, palette[mapper.Nearest(colour)]),
                  distance(colour, palette[best]))
            << std::hex << colour;
    }
}

TEST(GifTest, FramesOfFewColoursComeBackExactly) {
    GifRun run;
    // 250 colours over three frames, each colour a cell of 4 x 4 pixels in a changing order.
    for (int n = 0; n < 3; ++n)
        run.frames.push_back([n](int x, int y) {
            // A frame has 16 x 12 = 192 cells, and each frame starts 37 colours further on: 0 to
            // 191, 37 to 228, then 74 to 249 and on to 0 to 15. Only together do the frames use
            // all 250.
            const int cell = ((y / 4) * 16 + x / 4 + n * 37) % 250;
            // From cell 238 on the sum passes 24 bits and the mask wraps it. The colours stay
            // distinct, because the largest product, 249 x 0x010305, is still below 2^24.
            return Rgb(cell * 0x00010305u + 0x102030u) & 0xFFFFFF;
        });
    const std::string path = (FreshFolder("gif-exact") / "out.gif").string();
    ASSERT_TRUE(WriteGif(path, run));
    const std::vector<Pixels> frames = DecodeGif(path);
    ASSERT_EQ(frames.size(), 3u);
    for (int n = 0; n < 3; ++n)
        EXPECT_EQ(frames[n], Painted(run.width, run.height, run.frames[n])) << "frame " << n;
}

TEST(GifTest, DitheringKeepsTheLocalMeanOfAGradientBetterThanNearestColours) {
    // A smooth gradient of far more colours than a palette holds.
    const Painter gradient = [](int x, int y) {
        // Each channel runs over its full range: x ends at 191, y at 127 and x + y at 318, and
        // each of these maps to 255.
        return (Rgb(x * 255 / 191) << 16) | (Rgb(y * 255 / 127) << 8) | Rgb((x + y) * 255 / 318);
    };
    auto localError = [&](GifDither dither) {
        GifRun run;
        run.width = 192;
        run.height = 128;
        run.frames = {gradient};
        run.output.gifDither = dither;
        const std::string path = (FreshFolder("gif-dither") / "out.gif").string();
        EXPECT_TRUE(WriteGif(path, run));
        const std::vector<Pixels> frames = DecodeGif(path);
        EXPECT_EQ(frames.size(), 1u);
        // Without a frame there is nothing to index. The huge error cannot pass as a good result
        // for either dithered mode.
        if (frames.empty())
            return 1e9;
        const Pixels source = Painted(run.width, run.height, gradient);
        // The mean of each 4 x 4 block, what the eye sees of a dithered area.
        double error = 0;
        for (int by = 0; by < run.height; by += 4)
            for (int bx = 0; bx < run.width; bx += 4)
                for (int s = 0; s < 24; s += 8) {
                    double got = 0, want = 0;
                    for (int y = by; y < by + 4; ++y)
                        for (int x = bx; x < bx + 4; ++x) {
                            got += (frames[0][y * run.width + x] >> s) & 0xFF;
                            want += (source[y * run.width + x] >> s) & 0xFF;
                        }
                    // Pixel errors of opposite sign cancel within the block before the absolute
                    // value is taken, and this is what dithering relies on. Dividing by 16 turns
                    // the sum into a mean per pixel.
                    error += std::abs(got - want) / 16;
                }
        // The average over 48 x 32 blocks and 3 channels, 4608 terms in all.
        return error / (run.width / 4 * run.height / 4 * 3);
    };
    const double nearest = localError(GifDither::None);
    const double diffused = localError(GifDither::ErrorDiffusion);
    const double ordered = localError(GifDither::Ordered);
    // Error diffusion must win by a clear margin of 30 percent, whereas the ordered pattern only
    // has to be better than no dithering.
    EXPECT_LT(diffused, nearest * 0.7) << nearest;
    EXPECT_LT(ordered, nearest) << nearest;
}

TEST(GifTest, ColoursOfFramesFarApartAreBothInThePalette) {
    GifRun run;
    constexpr Rgb kFirst = 0xC81E5A, kLast = 0x1EC8B4;
    const int count = 30;
    for (int n = 0; n < count; ++n)
        run.frames.push_back([n](int x, int y) {
            // The two special colours fill 36 of 3072 pixels, one in the first frame and the other
            // in the last. A palette taken from a few early frames would miss the second.
            if (x < 6 && y < 6 && (n == 0 || n == count - 1))
                return n == 0 ? kFirst : kLast;
            // x + y reaches 110, so there are 111 greys. With the two special colours that makes
            // 113, few enough for a palette to hold each one exactly.
            return Rgb((x + y) % 200) * 0x010101u;
        });
    const std::string path = (FreshFolder("gif-far") / "out.gif").string();
    ASSERT_TRUE(WriteGif(path, run));
    const std::vector<Pixels> frames = DecodeGif(path);
    ASSERT_EQ(frames.size(), static_cast<size_t>(count));
    EXPECT_EQ(frames.front()[0], kFirst);
    EXPECT_EQ(frames.back()[0], kLast);
}

TEST(GifTest, AStillRegionIsTransparentAndTheFileSmallerThanWithoutTheDifference) {
    GifRun run;
    run.width = 128;
    run.height = 96;
    // A detailed still background with a small square moving over it.
    for (int n = 0; n < 8; ++n)
        run.frames.push_back([n](int x, int y) {
            // A 16 x 16 square that moves 4 pixels to the right with every frame, always in rows
            // 40 to 55.
            if (x >= 10 + 4 * n && x < 26 + 4 * n && y >= 40 && y < 56)
                return Rgb(0xF0F000);
            // At most 180 greys and one yellow fit a palette, so dithering noise cannot disturb
            // the still area between frames.
            return Rgb(((x * 7) ^ (y * 13)) % 180) * 0x010101u;
        });
    const fs::path folder = FreshFolder("gif-still");
    const std::string withDifference = (folder / "diff.gif").string();
    const std::string whole = (folder / "whole.gif").string();
    ASSERT_TRUE(WriteGif(withDifference, run));
    // The second file differs in this setting alone, so the difference in size comes from it.
    run.output.gifFrameDifference = false;
    ASSERT_TRUE(WriteGif(whole, run));

    EXPECT_LT(fs::file_size(withDifference), fs::file_size(whole) * 3 / 4);
    const GifBlocks blocks = ReadBlocks(withDifference);
    ASSERT_EQ(blocks.images.size(), 8u);
    // The first image has no predecessor to differ from, so the checks begin with the second.
    for (size_t n = 1; n < blocks.images.size(); ++n) {
        const GifBlocks::Image& image = blocks.images[n];
        EXPECT_TRUE(image.transparent) << n;
        // Only the rows and columns the square left and reached.
        EXPECT_EQ(image.y, 40) << n;
        EXPECT_EQ(image.height, 16) << n;
        // Frame 1 changes columns 10 to 13, which the square left, and 26 to 29, which it reached:
        // 10 to 29 makes 20 columns. The 12 between them are unchanged and can be transparent.
        EXPECT_LE(image.width, 20) << n;
    }
    // Both files show the same frames.
    EXPECT_EQ(DecodeGif(withDifference), DecodeGif(whole));
}

TEST(GifTest, LoopCountsArePlays) {
    const struct {
        int loopCount;
        bool block;
        // Two plays mean one repeat, so a loop count of 2 is stored as 1. A single play needs no
        // block, and the reader's -1 stands for that.
        int repeats; // the block's value: 0 for ever, n more plays after the first
    } cases[] = {{0, true, 0}, {1, false, -1}, {2, true, 1}, {5, true, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.loopCount);
        GifRun run;
        run.width = run.height = 8;
        run.frames = {[](int, int) { return Rgb(0x112233); },
                      [](int, int) { return Rgb(0x445566); }};
        run.output.loopCount = c.loopCount;
        const std::string path = (FreshFolder("gif-loop") / "out.gif").string();
        ASSERT_TRUE(WriteGif(path, run));
        const GifBlocks blocks = ReadBlocks(path);
        EXPECT_EQ(blocks.loopBlock, c.block);
        EXPECT_EQ(blocks.loopValue, c.repeats);
        EXPECT_EQ(blocks.images.size(), 2u);
    }
}

TEST(GifTest, TheKeptFramesGoWithTheWriterOnEveryPath) {
    const fs::path folder = FreshFolder("gif-kept");
    const std::string path = (folder / "out.gif").string();
    VideoOutput video;
    video.width = 16;
    video.height = 16;
    {
        // Given up after some frames: neither the output nor the kept frames stay.
        MediaWriter writer;
        ASSERT_TRUE(writer.Open(path, kOutputAnimatedGif, &video, nullptr, 2, nullptr));
        ASSERT_TRUE(writer.WritePicture(Picture(16, 16, [](int x, int) { return Rgb(x); }).Get()));
        // While the writer is open the folder holds two entries. This shows that there is
        // something to clean up, so the check for an empty folder below means something.
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);
    }
    // Checked outside the block, since the writer's destructor does the removing.
    EXPECT_TRUE(fs::is_empty(folder));
    {
        // Cancelled in the second pass.
        MediaWriter writer;
        ASSERT_TRUE(writer.Open(path, kOutputAnimatedGif, &video, nullptr, 2, nullptr));
        for (int n = 0; n < 4; ++n)
            ASSERT_TRUE(
                writer.WritePicture(Picture(16, 16, [n](int x, int) { return Rgb(x + n); }).Get()));
        int steps = 0;
        // The callback hears of each frame in the second pass, counting from 1 with the total
        // known from the first. Returning false at 2 of 4 makes Finish fail.
        EXPECT_FALSE(writer.Finish([&](int64_t done, int64_t total) {
            EXPECT_EQ(total, 4);
            EXPECT_EQ(done, ++steps);
            return done < 2;
        }));
        // Tells a cancelled Finish from one that failed through an error, as both return false.
        EXPECT_TRUE(writer.Cancelled());
    }
    EXPECT_TRUE(fs::is_empty(folder));
    {
        // Finished: only the output.
        MediaWriter writer;
        ASSERT_TRUE(writer.Open(path, kOutputAnimatedGif, &video, nullptr, 2, nullptr));
        ASSERT_TRUE(writer.WritePicture(Picture(16, 16, [](int x, int) { return Rgb(x); }).Get()));
        ASSERT_TRUE(writer.Finish());
        EXPECT_FALSE(writer.Cancelled());
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    EXPECT_TRUE(fs::exists(path));
}

// A file of that name in the folder, its time set back an hour (made before this process).
void MakeOld(const fs::path& file) {
    // The temporary stream is closed before the time is set. Were it still open, its later write
    // would bring the time up to date again.
    std::ofstream(file) << "half a movie";
    // Access time first, then modification time.
    const timespec past[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), past, 0), 0);
}

TEST(GifTest, AProduceRemovesTheLeftoversOfKilledOnesInItsFolderButNoneARunningOneOwns) {
    const fs::path folder = FreshFolder("gif-leftovers");
    const fs::path other = FreshFolder("gif-leftovers-elsewhere");
    // What produces killed part-way left: the file's working copy and the GIF's frames.
    const std::vector<fs::path> leftovers = {folder / ".trip.mp4.part-a1B2c3",
                                             folder / ".trip.gif.frames-Zz9Yy8"};
    for (const fs::path& file : leftovers)
        MakeOld(file);
    // A running produce's working file, however old its time.
    std::string owned;
    // The open descriptor stands for a produce that is still running; CreateFileBeside returns the
    // path it chose through owned.
    const int ownerFd = CreateFileBeside((folder / "busy.gif").string(), "part", &owned);
    ASSERT_GE(ownerFd, 0);
    const timespec past[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
    // Made as old as the leftovers, so that only its ownership, not its age, can keep it.
    ASSERT_EQ(futimens(ownerFd, past), 0);
    // Kept too: made since this process began (its produce may not hold the lock yet), other
    // hidden files, a name that only looks alike, a link, another user's name pattern elsewhere.
    std::ofstream(folder / ".new.mp4.part-q1w2e3") << "new";
    // Each name misses the leftover pattern in one way: no such ending at all, two characters in
    // place of six, a character that is neither letter nor digit, and no leading dot. All are old,
    // so age does not protect them.
    const std::vector<fs::path> others = {folder / ".config", folder / ".trip.mp4.part-12",
                                          folder / ".trip.mp4.part-ab!cd3", folder / "part-a1B2c3"};
    for (const fs::path& file : others)
        MakeOld(file);
    MakeOld(other / "target");
    // The target is old, so a sweep that looked through the link would see an old file under a
    // matching name.
    fs::create_symlink(other / "target", folder / ".link.mp4.part-s1m2l3");
    MakeOld(other / ".trip.mp4.part-a1B2c3");

    VideoOutput video;
    video.width = video.height = 16;
    // The sweep reports what it removes on the error stream, and the checks below look for each
    // full path there.
    testing::internal::CaptureStderr();
    {
        // Opening a writer and dropping it is enough for the sweep; no picture is needed.
        MediaWriter writer;
        ASSERT_TRUE(writer.Open((folder / "out.gif").string(), kOutputAnimatedGif, &video, nullptr,
                                2, nullptr));
    }
    const std::string log = testing::internal::GetCapturedStderr();
    for (const fs::path& file : leftovers) {
        EXPECT_FALSE(fs::exists(file)) << file;
        EXPECT_NE(log.find(file.string()), std::string::npos) << log;
    }
    EXPECT_TRUE(fs::exists(owned)) << "a running produce's file stays";
    EXPECT_TRUE(fs::exists(folder / ".new.mp4.part-q1w2e3"));
    for (const fs::path& file : others)
        EXPECT_TRUE(fs::exists(file)) << file;
    EXPECT_TRUE(fs::is_symlink(folder / ".link.mp4.part-s1m2l3"));
    EXPECT_TRUE(fs::exists(other / "target"));
    EXPECT_TRUE(fs::exists(other / ".trip.mp4.part-a1B2c3")) << "another folder is not swept";

    // Once its produce has ended, the program's start-up sweep of the folder takes it.
    ::close(ownerFd);
    // Exactly one: the real leftovers are already gone, and the new file, the near misses and the
    // link must be passed over again.
    EXPECT_EQ(RemoveProduceLeftovers(Utf8ToWideText(folder.c_str()).c_str()), 1);
    EXPECT_FALSE(fs::exists(owned));
}

} // namespace
} // namespace QorVE::impl
