/*
 * Runs the player on small test files whose pictures carry their own frame number, so order,
 * seeking and timing are checked by reading numbers back from the pixels. Most tests open a file
 * through one shared helper, may then seek or set an end, and read pictures or sound until the
 * player answers false. The single-picture tests need no open: each call names its file and time,
 * and one player serves many such calls. Times are given as seconds, frames and thousandths of a
 * frame at 30 frames a second.
 */
#include "engine/MediaFile.h"
#include "engine/PlayerService.h"
#include "engine_api/ComPtr.h"
#include "engine_api/PlayOptions.h"
#include "tests/engine/MediaFixture.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <thread>
#include <utility>

namespace {

using namespace QorVE;
using rf::testmedia::ReadFrameNumber;
using rf::testmedia::SharedMedia;

// Tests fill this by position in braces, so the order of the fields matters: {kStreamsVideo,
// 44100, 80, 60} asks for pictures of 80 x 60.
struct OpenSettings {
    int streams = options::kStreamsBoth;
    int sampleRate = 44100;
    int width = 0;
    int height = 0;
};

// Sets every option before Open and returns its answer. The wide path stays alive until Open has
// returned, and the adopted option object is let go at the end.
bool OpenFile(impl::PlayerService& player, const std::string& path, OpenSettings settings = {}) {
    ComPtr<options::QorVESinglePlayOption> option(CreateSinglePlayOption(), kAdopt);
    const std::wstring wide = impl::Utf8ToWideText(path.c_str());
    option->SetSourcePath(wide.c_str());
    option->SetFrameRate(30);
    option->SetFormatCode(21);
    option->SetWidth(settings.width);
    option->SetHeight(settings.height);
    option->SetSampleRate(settings.sampleRate);
    option->SetChannels(2);
    option->SetBitsPerSample(16);
    option->SetStreams(settings.streams);
    return player.Open(option.Get());
}

int NumberOf(QorVEMediaSample* picture) {
    return ReadFrameNumber(picture->Pixels(), picture->Width(), picture->Height(),
                           picture->Pitch());
}

// The parameter is the name of a shared test file, so each test below runs once per container.
class PlayerTest : public testing::TestWithParam<const char*> {};

TEST_P(PlayerTest, ReadsEveryPictureInOrderThenAnswersFalse) {
    const auto& file = SharedMedia(GetParam());
    RF_REQUIRE_MEDIA(file);
    impl::PlayerService player;
    ASSERT_TRUE(OpenFile(player, file.path, {options::kStreamsVideo}));
    int count = 0;
    EngineSampleRecord record;
    while (player.ReadVideoSample(&record)) {
        // Stops the test before pixels are read from something that is not a picture.
        ASSERT_EQ(record.sample->Kind(), kSampleKindPicture);
        EXPECT_EQ(NumberOf(record.sample), count);
        EXPECT_EQ(record.time.rate, 30);
        // Seconds and frames together must give the running count: picture 47 comes as 1 s and 17
        // frames.
        EXPECT_EQ(record.time.seconds * 30 + record.time.frames, count);
        ++count;
        // Clears the record so that nothing of this picture is left when the next one is read.
        record = {};
    }
    // Fails if pictures still held inside the decoder at the end of the file are dropped.
    EXPECT_EQ(count, file.spec.frameCount);
    // The end is lasting: another read after the first false answers false too.
    EXPECT_FALSE(player.ReadVideoSample(&record));
}

TEST_P(PlayerTest, SeekDeliversThePictureWhoseTimeHoldsThePosition) {
    const auto& file = SharedMedia(GetParam());
    RF_REQUIRE_MEDIA(file);
    impl::PlayerService player;
    ASSERT_TRUE(OpenFile(player, file.path));
    const int last = file.spec.frameCount - 1;
    const int key = file.spec.keyFrameInterval;
    // Key frames, the pictures on either side of them, backwards and the last one.
    const int targets[] = {key + 1, key, key - 1, 0, 2 * key + 5, last, 3, last - 1, key};
    for (int n : targets) {
        SCOPED_TRACE(testing::Message() << "frame " << n);
        // Half a frame into frame n still lies in frame n.
        for (int thousandths : {0, 500}) {
            // Frame 47 becomes 1 s and 17 frames, with 0 or 500 thousandths of a frame on top.
            const VETimeStamp position{n / 30, n % 30, thousandths, 30};
            ASSERT_TRUE(player.Seek(&position));
            EngineSampleRecord record;
            ASSERT_TRUE(player.ReadVideoSample(&record));
            EXPECT_EQ(NumberOf(record.sample), n);
        }
    }
}

TEST_P(PlayerTest, SeekPastTheLastPictureIsRefusedForPictures) {
    const auto& file = SharedMedia(GetParam());
    RF_REQUIRE_MEDIA(file);
    impl::PlayerService player;
    ASSERT_TRUE(OpenFile(player, file.path, {options::kStreamsVideo}));
    // Three pictures beyond the count, so rounding cannot bring the position back onto the last
    // one.
    const int past = file.spec.frameCount + 3;
    const VETimeStamp position{past / 30, past % 30, 0, 30};
    EXPECT_FALSE(player.Seek(&position));
    EngineSampleRecord record;
    // After the refused seek no picture may come, neither the last one nor one from the old
    // position.
    EXPECT_FALSE(player.ReadVideoSample(&record));
}

INSTANTIATE_TEST_SUITE_P(Containers, PlayerTest, testing::Values("mp4", "webm"));

TEST(PlayerRowOrderTest, PicturesAreBottomUpWithPositivePitch) {
    const auto& file = SharedMedia("mp4");
    RF_REQUIRE_MEDIA(file);
    impl::PlayerService player;
    ASSERT_TRUE(OpenFile(player, file.path, {options::kStreamsVideo}));
    // Frame 1 has only bit 0 set: the top-left block is white, the bottom-left block black.
    const VETimeStamp position{0, 1, 0, 30};
    ASSERT_TRUE(player.Seek(&position));
    EngineSampleRecord record;
    ASSERT_TRUE(player.ReadVideoSample(&record));
    QorVEMediaSample* picture = record.sample;
    // Rows are packed without spare bytes, and the pitch is positive even though the bottom row
    // comes first.
    ASSERT_EQ(picture->Pitch(), picture->Width() * 4);
    ASSERT_EQ(picture->BitsPerPixel(), 32);
    // With that row order the start of the buffer is the bottom of the picture and its last row
    // the top. Byte x + 1 is green and x + 3 alpha; the wide limits of 200 and 50 leave room for
    // compression loss.
    const BYTE* firstRowInMemory = picture->Pixels();
    const BYTE* lastRowInMemory =
        picture->Pixels() + static_cast<size_t>(picture->Height() - 1) * picture->Pitch();
    const int x = 4 * 8;                    // pixel 8, inside the left column of blocks
    EXPECT_GT(lastRowInMemory[x + 1], 200); // the top of the picture
    EXPECT_LT(firstRowInMemory[x + 1], 50); // the bottom of the picture
    EXPECT_EQ(lastRowInMemory[x + 3], 255); // opaque
}

TEST(PlayerScaleTest, PicturesComeAtTheAskedSize) {
    const auto& file = SharedMedia("mp4");
    RF_REQUIRE_MEDIA(file);
    impl::PlayerService player;
    // Half of the file's 160 x 120 on each side, at which the frame number must still be readable.
    ASSERT_TRUE(OpenFile(player, file.path, {options::kStreamsVideo, 44100, 80, 60}));
    EngineSampleRecord record;
    ASSERT_TRUE(player.ReadVideoSample(&record));
    EXPECT_EQ(record.sample->Width(), 80);
    EXPECT_EQ(record.sample->Height(), 60);
    EXPECT_EQ(NumberOf(record.sample), 0);
}

TEST(PlayerSoundTest, SoundComesAtTheAskedRateWithTheRightCountPerSecond) {
    struct Case {
        const char* file;
        int rate;
    };
    // The wav file is asked for at two rates, so at least one of them has to be resampled.
    const Case cases[] = {{"wav", 44100}, {"wav", 48000}, {"mp4", 44100}, {"mp3", 48000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.file << " at " << c.rate);
        const auto& file = SharedMedia(c.file);
        // A file that could not be made counts as a failure, yet the remaining cases still run.
        if (file.path.empty()) {
            ADD_FAILURE() << file.reason;
            continue;
        }
        impl::PlayerService player;
        ASSERT_TRUE(OpenFile(player, file.path, {options::kStreamsSound, c.rate}));
        size_t bytes = 0;
        double lastEnd = 0;
        EngineSampleRecord record;
        while (player.ReadSoundSample(&record)) {
            ASSERT_EQ(record.sample->Kind(), kSampleKindSound);
            EXPECT_EQ(record.sample->SampleRate(), c.rate);
            EXPECT_EQ(record.sample->Channels(), 2);
            bytes += record.sample->Length();
            // Where this piece of sound stops: its start plus its length. 4096 bytes at 44100 Hz
            // are 1024 samples, or about 0.023 s.
            lastEnd = record.sample->TimeSeconds() + record.sample->Length() / 4.0 / c.rate;
            record = {};
        }
        // 2 s of 16-bit stereo: 4 bytes per sample; encoders pad up to one frame (1152).
        const double seconds = static_cast<double>(bytes) / 4 / c.rate;
        // 0.06 s is 2646 samples at 44100 Hz, a little over two frames of 1152.
        EXPECT_NEAR(seconds, 2.0, 0.06);
        // The time stamps must agree with the amount of sound; gaps or overlaps between pieces
        // would pull the two apart.
        EXPECT_NEAR(lastEnd, seconds, 0.06);
    }
}

TEST(PlayerSoundTest, SoundAfterASeekStartsAtThePosition) {
    const auto& file = SharedMedia("wav");
    RF_REQUIRE_MEDIA(file);
    impl::PlayerService player;
    ASSERT_TRUE(OpenFile(player, file.path, {options::kStreamsSound, 48000}));
    const VETimeStamp position{1, 15, 0, 30}; // 1.5 s
    ASSERT_TRUE(player.Seek(&position));
    size_t bytes = 0;
    EngineSampleRecord record;
    ASSERT_TRUE(player.ReadSoundSample(&record));
    // The first piece must start on the position itself, not at the start of the block that holds
    // it.
    EXPECT_NEAR(record.sample->TimeSeconds(), 1.5, 1e-6);
    // The first piece has already been read, so it is counted before the next read.
    do {
        bytes += record.sample->Length();
        record = {};
    } while (player.ReadSoundSample(&record));
    // 0.5 s left at 48000 Hz: 24000 samples of 4 bytes.
    EXPECT_NEAR(static_cast<double>(bytes) / 4, 24000, 50);
}

TEST(PlayerEndTest, ReadsStopAtThePlayEnd) {
    const auto& file = SharedMedia("mp4");
    RF_REQUIRE_MEDIA(file);
    impl::PlayerService player;
    ASSERT_TRUE(OpenFile(player, file.path));
    const VETimeStamp end{1, 0, 0, 30};
    // Set after opening; the end itself is excluded, so frame 30, which starts at exactly 1 s,
    // does not come.
    player.SetPlayEnd(&end);
    int pictures = 0;
    EngineSampleRecord record;
    while (player.ReadVideoSample(&record))
        ++pictures;
    EXPECT_EQ(pictures, 30); // frames 0 to 29 lie before 1 s
    double soundEnd = 0;
    // Read after all the pictures, so sound passed over on the way must not be lost. soundEnd
    // holds the start of the last piece, which has to lie before the end but close to it.
    while (player.ReadSoundSample(&record))
        soundEnd = record.sample->TimeSeconds();
    EXPECT_LT(soundEnd, 1.0);
    EXPECT_GT(soundEnd, 0.9);
}

TEST(PlayerEndTest, ReadsAnswerFalseAfterCloseAndOpenMayFollow) {
    const auto& file = SharedMedia("mp4");
    RF_REQUIRE_MEDIA(file);
    impl::PlayerService player;
    ASSERT_TRUE(OpenFile(player, file.path));
    EngineSampleRecord record;
    // Reading one picture first moves the player off the start, so the 0 expected after reopening
    // shows that it began again.
    ASSERT_TRUE(player.ReadVideoSample(&record));
    player.Close();
    EXPECT_FALSE(player.ReadVideoSample(&record));
    EXPECT_FALSE(player.ReadSoundSample(&record));
    const VETimeStamp position{0, 5, 0, 30};
    // A closed player refuses to seek as well as to read.
    EXPECT_FALSE(player.Seek(&position));
    ASSERT_TRUE(OpenFile(player, file.path));
    ASSERT_TRUE(player.ReadVideoSample(&record));
    EXPECT_EQ(NumberOf(record.sample), 0);
}

TEST(PlayerKeepTest, KeptSampleOutlivesTheNextRead) {
    const auto& file = SharedMedia("mp4");
    RF_REQUIRE_MEDIA(file);
    impl::PlayerService player;
    ASSERT_TRUE(OpenFile(player, file.path, {options::kStreamsVideo}));
    EngineSampleRecord record;
    ASSERT_TRUE(player.ReadVideoSample(&record));
    // Keep hands over a reference that the caller owns, hence kAdopt. Neither the next read nor
    // closing the player may change or free these pixels.
    ComPtr<QorVEMediaSample> kept(record.sample->Keep(), kAdopt);
    ASSERT_TRUE(player.ReadVideoSample(&record));
    player.Close();
    EXPECT_EQ(NumberOf(kept.Get()), 0);
}

TEST(DecodeSingleFrameTest, DeliversThePictureAtATimeFittedIntoTheBox) {
    const auto& file = SharedMedia("mp4");
    RF_REQUIRE_MEDIA(file);
    impl::PlayerService player;
    const std::wstring wide = impl::Utf8ToWideText(file.path.c_str());
    // Goes in as the largest size allowed and comes back as the size delivered.
    SIZE box{40, 40}; // 160 x 120 fitted: scale 0.25 gives 40 x 30
    QorVEMediaSample* raw = nullptr;
    ASSERT_TRUE(player.DecodeSingleFrame(wide.c_str(), {0, 20, 0, 30}, 21, &box, &raw));
    // The caller owns the delivered picture, so it is adopted at once and released at the end of
    // the test.
    ComPtr<QorVEMediaSample> picture(raw, kAdopt);
    EXPECT_EQ(box.cx, 40);
    EXPECT_EQ(box.cy, 30);
    EXPECT_EQ(NumberOf(picture.Get()), 20);
    // Format code 7 is refused for the same file and time at which 21 gave a picture.
    EXPECT_FALSE(player.DecodeSingleFrame(wide.c_str(), {0, 20, 0, 30}, 7, &box, &raw));
}

// Every picture of an H.264 file with B-frames and of a VP8 file, asked for at its start and a
// fifth of a frame after it: on a key frame the picture comes alone, elsewhere after the search
// on to the picture that follows; both give the picture holding the time.
TEST(DecodeSingleFrameTest, EachPictureComesAtItsStartAndJustAfterWhetherKeyFrameOrNot) {
    for (const char* kind : {"mp4", "webm"}) {
        const auto& file = SharedMedia(kind);
        RF_REQUIRE_MEDIA(file);
        impl::PlayerService player;
        const std::wstring wide = impl::Utf8ToWideText(file.path.c_str());
        for (int frame = 0; frame < file.spec.frameCount; ++frame)
            for (const int thousandths : {0, 200}) {
                SCOPED_TRACE(testing::Message() << kind << " picture " << frame << " + "
                                                << thousandths << " thousandths");
                // Made anew for each call because the call writes to it. It equals the file's own
                // size, so no scaling takes part.
                SIZE box{file.spec.width, file.spec.height};
                QorVEMediaSample* raw = nullptr;
                ASSERT_TRUE(player.DecodeSingleFrame(
                    wide.c_str(), {frame / 30, frame % 30, thousandths, 30}, 21, &box, &raw));
                ComPtr<QorVEMediaSample> picture(raw, kAdopt);
                EXPECT_EQ(NumberOf(picture.Get()), frame);
            }
    }
}

// The file's next picture comes from the decoder the last one opened, until the file changes:
// a file written anew under the same name gives its own pictures, not the ones the kept decoder
// read before.
TEST(DecodeSingleFrameTest, AFileWrittenAnewUnderItsNameGivesItsNewPictures) {
    const std::string path = rf::testmedia::ScratchFolder() + "/rewritten.mp4";
    rf::testmedia::MediaSpec small;
    small.frameCount = 20;
    small.withSound = false;
    std::string reason;
    // Skips when the file cannot be written at all; the second writing below must succeed, since
    // the first has shown that it can.
    if (!rf::testmedia::WriteMedia(path, small, &reason))
        GTEST_SKIP() << "test media not made: " << reason;
    impl::PlayerService player;
    const std::wstring wide = impl::Utf8ToWideText(path.c_str());
    // Takes the box by value so the caller's stays whole, and returns the size written into it
    // with the frame number, or -1 if no picture came.
    const auto decode = [&](int frame, SIZE box) {
        QorVEMediaSample* raw = nullptr;
        EXPECT_TRUE(player.DecodeSingleFrame(wide.c_str(), {0, frame, 0, 30}, 21, &box, &raw));
        ComPtr<QorVEMediaSample> picture(raw, kAdopt);
        return std::make_pair(box, picture ? NumberOf(picture.Get()) : -1);
    };
    // Larger than either file's pictures, so the size that comes back is the file's own, as
    // pictures are not enlarged.
    const SIZE whole{640, 480};
    // Forward, then back, so the kept decoder has to serve a picture earlier than the last one it
    // gave.
    for (const int frame : {4, 13, 2}) {
        const auto [got, number] = decode(frame, whole);
        EXPECT_EQ(got.cx, 160);
        EXPECT_EQ(number, frame);
    }
    rf::testmedia::MediaSpec large = small;
    large.width = 320;
    large.height = 240;
    large.frameCount = 10;
    ASSERT_TRUE(rf::testmedia::WriteMedia(path, large, &reason)) << reason;
    // Both files have a picture 7, so the number alone would not tell them apart; the width of 320
    // does.
    const auto [got, number] = decode(7, whole);
    EXPECT_EQ(got.cx, 320) << "the new file's size";
    EXPECT_EQ(number, 7);
    std::remove(path.c_str());
    QorVEMediaSample* raw = nullptr;
    // A fresh box, in case an earlier call had changed one.
    SIZE box = whole;
    EXPECT_FALSE(player.DecodeSingleFrame(wide.c_str(), {0, 3, 0, 30}, 21, &box, &raw))
        << "a file gone gives no picture from a decoder kept for it";
}

// Threads asking pictures of two files at once each get their own file's pictures.
TEST(DecodeSingleFrameTest, ThreadsAskingOfTwoFilesGetTheirOwnPictures) {
    const auto& mp4 = SharedMedia("mp4");
    const auto& webm = SharedMedia("webm");
    RF_REQUIRE_MEDIA(mp4);
    RF_REQUIRE_MEDIA(webm);
    impl::PlayerService player;
    // Both threads share the one player, but each counts into its own int, which is read only
    // after the joins, so the counters need no lock.
    const auto ask = [&](const rf::testmedia::MediaFile& file, int* wrong) {
        const std::wstring wide = impl::Utf8ToWideText(file.path.c_str());
        // 14 pictures a round, 42 requests for each thread. Frames from 30 on are passed with zero
        // seconds: {0, 39} stands for 1.3 s.
        for (int round = 0; round < 3; ++round)
            for (int frame = 0; frame < 40; frame += 3) {
                SIZE box{file.spec.width, file.spec.height};
                QorVEMediaSample* raw = nullptr;
                // A refused request counts as wrong and is skipped before its picture would be
                // looked at.
                if (!player.DecodeSingleFrame(wide.c_str(), {0, frame, 0, 30}, 21, &box, &raw)) {
                    ++*wrong;
                    continue;
                }
                ComPtr<QorVEMediaSample> picture(raw, kAdopt);
                *wrong += NumberOf(picture.Get()) != frame;
            }
    };
    int wrongMp4 = 0, wrongWebm = 0;
    // std::thread copies its arguments, so std::cref passes the shared file record by reference.
    std::thread first(ask, std::cref(mp4), &wrongMp4);
    std::thread second(ask, std::cref(webm), &wrongWebm);
    // Both threads must have ended before the counts are read and before the player they use goes
    // out of scope.
    first.join();
    second.join();
    EXPECT_EQ(wrongMp4, 0);
    EXPECT_EQ(wrongWebm, 0);
}

} // namespace
