/*
 * Checks EncoderThread, which takes pictures through Push or TryPush, writes them to a MediaWriter
 * and runs a callback with the picture's number after each successful write. Depth is the number
 * of pictures that may wait; the tests use depth 0 as the case where the caller encodes. The
 * writer and whatever the callback captures must outlive the encoder, so these are declared before
 * it. Finish, or the encoder's destruction, comes before the writer is finished or the captured
 * state is read without a lock. The last test drives MediaWriter directly, to check a live file
 * with gaps in its picture numbers.
 */
#include "engine/EncoderThread.h"

#include "engine/MediaFile.h"
#include "engine/MediaSample.h"
#include "engine/StreamInfoImpl.h"
#include "engine/VideoDecoder.h"
#include "engine_api/FormatIds.h"
#include "tests/engine/MediaFixture.h"

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <mutex>
#include <vector>

namespace QorVE::impl {
namespace {

namespace fs = std::filesystem;

// At 44100 Hz and 15 pictures a second, 2940 sound samples per channel belong to each picture, a
// whole number.
constexpr int kWidth = 96;
constexpr int kHeight = 64;
constexpr int kRate = 44100;
constexpr double kFps = 15;

// A picture that differs from frame to frame in every row, so that a frame out of order or
// dropped changes the encoded file.
ComPtr<QorVEMediaSample> Picture(int n) {
    ComPtr<PictureSample> p = PictureSample::Create(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y) {
        BYTE* row = p->Pixels() + static_cast<size_t>(y) * p->Pitch();
        for (int x = 0; x < kWidth; ++x) {
            // The casts wrap modulo 256. The multipliers 7, 11 and 13 are odd, so a pixel's value
            // in these channels repeats only after 256 pictures.
            row[4 * x] = static_cast<BYTE>(x * 3 + n * 7);
            row[4 * x + 1] = static_cast<BYTE>(y * 5 + n * 11);
            row[4 * x + 2] = static_cast<BYTE>((x ^ y) + n * 13);
            row[4 * x + 3] = 255;
        }
    }
    // Detach gives up the reference and kAdopt takes it over, so the count does not change when
    // the pointer type does.
    return ComPtr<QorVEMediaSample>(p.Detach(), kAdopt);
}

std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The test's picture stream at its size and rate, in codec (MPEG-4 Part 2 unless told).
VideoOutput TestVideo(int codecId = kCodecMpeg4) {
    VideoOutput video;
    video.codecId = codecId;
    video.width = kWidth;
    video.height = kHeight;
    video.frameRate = kFps;
    return video;
}

// A writer opened on a video-only MP4 in folder, or a test failure.
void OpenVideoOnly(MediaWriter& writer, const fs::path& folder) {
    const VideoOutput video = TestVideo();
    std::string reason;
    ASSERT_TRUE(
        writer.Open((folder / "out.mp4").string(), kContainerMp4, &video, nullptr, 2, &reason))
        << reason;
}

// Writes frames pictures and the sound that belongs to each through an encoder of the given
// depth; the file's bytes.
std::string Encode(size_t depth, int frames, const std::string& path) {
    MediaWriter writer;
    VideoOutput video = TestVideo();
    video.bitRate = 300000;
    AudioOutput audio;
    audio.codecId = kCodecAac;
    audio.sampleRate = kRate;
    std::string reason;
    EXPECT_TRUE(writer.Open(path, kContainerMp4, &video, &audio, 2, &reason)) << reason;
    // Samples per channel written so far. Only the callback touches it while the encoder lives.
    int64_t mixed = 0;
    {
        EncoderThread encoder(
            writer,
            [&](int64_t n) {
                // The end position comes from the picture number rather than from adding up a
                // rounded length, so rounding errors cannot pile up. Picture 0 ends at 2940 and
                // picture 1 at 5880; each block then holds 2 x 2940 interleaved values.
                const auto until = static_cast<int64_t>((n + 1) * kRate / kFps);
                std::vector<int16_t> block(static_cast<size_t>(2 * (until - mixed)));
                // Each value depends on its position in the whole stream alone, so the sound is
                // the same whichever thread produces it.
                for (size_t i = 0; i < block.size(); ++i)
                    block[i] = static_cast<int16_t>((mixed * 2 + static_cast<int64_t>(i)) * 37);
                const bool ok = writer.WriteSound(block.data(), static_cast<int>(until - mixed));
                mixed = until;
                return ok;
            },
            depth);
        for (int n = 0; n < frames; ++n)
            EXPECT_TRUE(encoder.Push(Picture(n)));
        // The queue must be written out before the writer is finished; the closing brace then
        // destroys the encoder while the writer still exists.
        EXPECT_TRUE(encoder.Finish());
    }
    EXPECT_TRUE(writer.Finish()) << writer.Failure();
    return Contents(path);
}

fs::path Folder(const char* name) {
    const fs::path folder = fs::path(rf::testmedia::ScratchFolder()) / name;
    // Leftovers of an earlier run would upset the tests that count the entries of the folder.
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

TEST(EncoderThreadTest, TheFileIsTheSameByteForByteAsWhenTheCallerEncodes) {
    const fs::path folder = Folder("encoder-thread");
    // One picture, two, and more than the deepest queue holds.
    for (const int frames : {1, 2, 17}) {
        const std::string inline_ = Encode(0, frames, (folder / "inline.mp4").string());
        ASSERT_FALSE(inline_.empty());
        for (const size_t depth : {1, 3}) {
            SCOPED_TRACE(testing::Message() << frames << " frames, depth " << depth);
            EXPECT_EQ(Encode(depth, frames, (folder / "threaded.mp4").string()), inline_);
        }
    }
}

TEST(EncoderThreadTest, AFailedWriteStopsThePushesAndFinishReportsIt) {
    for (const size_t depth : {0, 1, 3}) {
        SCOPED_TRACE(depth);
        MediaWriter unopened; // refuses every picture
        std::atomic<int> after{0};
        EncoderThread encoder(
            unopened, [&](int64_t) { return ++after, true; }, depth);
        int accepted = 0;
        for (int n = 0; n < 50 && encoder.Push(Picture(n)); ++n)
            ++accepted;
        // With depth 3, at most four pushes can succeed before the failure shows: one picture in
        // the thread's hands and three waiting.
        EXPECT_LE(accepted, static_cast<int>(depth) + 1);
        EXPECT_FALSE(encoder.Finish());
        // The failure is kept: asking again gives the same answer, and the push below is refused
        // too.
        EXPECT_FALSE(encoder.Finish());
        // The callback belongs to written pictures, so it must not run for one the writer refused.
        EXPECT_EQ(after, 0);
        EXPECT_FALSE(encoder.Push(Picture(0)));
    }
}

TEST(EncoderThreadTest, AFailureAfterAPictureStopsAtThatPicture) {
    for (const size_t depth : {0, 2}) {
        SCOPED_TRACE(depth);
        const fs::path folder = Folder("encoder-thread-after");
        MediaWriter writer;
        ASSERT_NO_FATAL_FAILURE(OpenVideoOnly(writer, folder));
        std::vector<int64_t> seen;
        // The callback accepts pictures 0 and 1 and fails at 2. That number is still recorded, but
        // pictures queued behind it must not reach the callback.
        EncoderThread encoder(
            writer, [&](int64_t n) { return seen.push_back(n), n < 2; }, depth);
        for (int n = 0; n < 40 && encoder.Push(Picture(n)); ++n) {
        }
        EXPECT_FALSE(encoder.Finish());
        // The vector has no lock, so it is read only once Finish has returned.
        EXPECT_EQ(seen, (std::vector<int64_t>{0, 1, 2}));
    }
}

TEST(EncoderThreadTest, DestroyingWithPicturesWaitingDropsThemAndJoins) {
    const fs::path folder = Folder("encoder-thread-drop");
    MediaWriter writer;
    ASSERT_NO_FATAL_FAILURE(OpenVideoOnly(writer, folder));
    std::atomic<int> written{0};
    {
        EncoderThread encoder(
            writer, [&](int64_t) { return ++written, true; }, 3);
        for (int n = 0; n < 10; ++n)
            ASSERT_TRUE(encoder.Push(Picture(n)));
    }
    EXPECT_LE(written, 10);
    // When the tenth Push returns, at most three pictures can still be waiting, so at least seven
    // have been taken. Destruction joins the thread, which completes the one in hand before the
    // count is read.
    EXPECT_GE(written, 10 - 3);
}

TEST(EncoderThreadTest, TryPushRefusesAPictureWhenTheQueueIsFull) {
    const fs::path folder = Folder("encoder-thread-full");
    MediaWriter writer;
    ASSERT_NO_FATAL_FAILURE(OpenVideoOnly(writer, folder));
    // Guards the two flags and the list, which the callback on the encoder's thread shares with
    // the test.
    std::mutex mutex;
    std::condition_variable changed;
    bool writing = false, release = false;
    std::vector<int64_t> seen;
    {
        // The thread holds picture 0 until released: one more fits the queue, the third not.
        EncoderThread encoder(
            writer,
            [&](int64_t n) {
                std::unique_lock lock(mutex);
                seen.push_back(n);
                writing = true;
                changed.notify_all();
                // The wait gives up the mutex, so the test can set release. Picture 1 passes
                // straight through later, as the flag stays set.
                changed.wait(lock, [&] { return release; });
                return true;
            },
            1);
        EXPECT_EQ(encoder.TryPush(Picture(0), 0), EncoderThread::Offer::Taken);
        {
            std::unique_lock lock(mutex);
            // Without this wait picture 0 might still be in the queue, and picture 1 would then be
            // refused as Full.
            changed.wait(lock, [&] { return writing; });
        }
        EXPECT_EQ(encoder.TryPush(Picture(1), 1), EncoderThread::Offer::Taken);
        // A failed ASSERT here would return before release is set, and destroying the encoder
        // would then wait for a callback that never ends. EXPECT lets the test go on to the
        // release.
        EXPECT_EQ(encoder.TryPush(Picture(2), 2), EncoderThread::Offer::Full);
        {
            std::lock_guard lock(mutex);
            release = true;
            changed.notify_all();
        }
        EXPECT_TRUE(encoder.Finish());
        EXPECT_EQ(encoder.TryPush(Picture(3), 3), EncoderThread::Offer::Failed);
    }
    // Picture 2 was refused as Full and picture 3 came after Finish, so neither was written.
    EXPECT_EQ(seen, (std::vector<int64_t>{0, 1}));
}

TEST(EncoderThreadTest, ALiveFileIsReadableBeforeFinishAndItsFramesKeepTheirNumbers) {
    const fs::path folder = Folder("encoder-thread-live");
    const std::string path = (folder / "live.mp4").string();
    MediaWriter writer;
    VideoOutput video = TestVideo(kCodecH264);
    video.live = true;
    std::string reason;
    ASSERT_TRUE(writer.Open(path, kContainerMp4, &video, nullptr, 2, &reason)) << reason;
    // Frames 0-29, then a gap of ten, then 40-74.
    std::vector<int64_t> numbers;
    // Gives 30 + 35 = 65 numbers. The gap shows whether a picture's time follows its number or
    // merely its place in the sequence.
    for (int64_t n = 0; n < 75; n = n == 29 ? 40 : n + 1)
        numbers.push_back(n);
    for (const int64_t n : numbers)
        ASSERT_TRUE(writer.WritePicture(Picture(int(n)).Get(), n));
    // Under its own name, with whole fragments up to a recent key frame, before the trailer.
    {
        VideoDecoder early;
        ASSERT_TRUE(early.Open(path, 0, 0, 0));
        int frames = 0;
        double last = 0;
        while (auto picture = early.Next())
            ++frames, last = picture->TimeSeconds();
        EXPECT_GE(frames, 30);
        // Picture 40 belongs at 40 / 15 = 2.67 seconds, so the readable part must already reach
        // beyond the gap.
        EXPECT_GE(last, 40 / kFps);
    }
    ASSERT_TRUE(writer.Finish()) << writer.Failure();
    VideoDecoder decoder;
    ASSERT_TRUE(decoder.Open(path, 0, 0, 0));
    std::vector<double> times;
    while (auto picture = decoder.Next())
        times.push_back(picture->TimeSeconds());
    ASSERT_EQ(times.size(), numbers.size());
    // Half a frame of tolerance is enough to tell the cases apart: entry 30 carries number 40 and
    // is due at 2.67 seconds, whereas without the gap it would come at 2.0.
    for (size_t i = 0; i < numbers.size(); ++i)
        EXPECT_NEAR(times[i], double(numbers[i]) / kFps, 0.5 / kFps) << i;
    // The file's own times, as a copy into another file keeps them: frame 0 at 0, with no
    // decoding delay in front.
    {
        FormatInputPtr input = OpenMediaInput(path);
        ASSERT_TRUE(input);
        PacketPtr packet(av_packet_alloc());
        ASSERT_GE(av_read_frame(input.get(), packet.get()), 0);
        EXPECT_EQ(packet->pts, 0);
        EXPECT_EQ(packet->dts, 0);
    }
    auto info = ProbeMediaFile(path, false);
    ASSERT_TRUE(info && info->video_);
    // The duration counts the gap: 75 / 15 = 5 seconds, although only 65 pictures were written.
    EXPECT_NEAR(info->video_->GetDuration(), 75 / kFps, 1.5 / kFps);
    EXPECT_FALSE(fs::exists(path + ".part"));
    // The finished file is the only entry left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

} // namespace
} // namespace QorVE::impl
