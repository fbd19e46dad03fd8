#include "capture/CaptureRecord.h"

#include "library/RecorderCaptionBlock.h"
#include "tests/capture/RecordLayout.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

const std::uint16_t kEmpty[1] = {0};
const std::uint16_t kArial[] = {'A', 'r', 'i', 'a', 'l', 0};

TEST(CaptureRecord, CAndCppAgreeOnEverySize) {
    EXPECT_EQ(CaptureRecordSizeInC(kLayoutRecord), sizeof(RecorderSettingsRecord));
    EXPECT_EQ(CaptureRecordSizeInC(kLayoutVideo), sizeof(RecorderVideoBlock));
    EXPECT_EQ(CaptureRecordSizeInC(kLayoutAudio), sizeof(RecorderAudioBlock));
    EXPECT_EQ(CaptureRecordSizeInC(kLayoutFont), sizeof(CaptionFontRecord));
}

// Fields written by C land at the offsets the layout gives, as little-endian bytes.
TEST(CaptureRecord, FieldsWrittenInCLandAtTheirOffsets) {
    unsigned char bytes[sizeof(RecorderSettingsRecord)];
    CaptureRecordFillInC(bytes);
    auto at = [&](std::size_t offset) {
        std::uint32_t v = 0;
        std::memcpy(&v, bytes + offset, 4);
        return v;
    };
    EXPECT_EQ(at(0x190), 0x11223344u);
    EXPECT_EQ(at(0x064), 9u);
    EXPECT_EQ(at(0x110 + 0x70), 0x00ABCDEFu);
    EXPECT_EQ(at(0x068 + 0x18 + 16), 700u);
}

// A record made on the C++ side is read by C as a library would, the origin under the lock.
TEST(CaptureRecord, CReadsARecordTheHostMade) {
    RecorderVideoBlock video{};
    ASSERT_EQ(pthread_mutex_init(&video.originLock, nullptr), 0);
    video.x = -1920;
    video.y = 40;
    RecorderSettingsRecord record{};
    record.tempFolder = record.targetPath = record.thirdString = kEmpty;
    record.video = &video;
    record.caption.text = kEmpty;
    std::memcpy(record.caption.font.faceName, kArial, sizeof kArial);
    record.watermark.opacity = 100;
    record.timeStamp.textColor = 0x00FF00;
    record.monitorCount = 2;
    std::int32_t x = 0, y = 0;
    EXPECT_EQ(CaptureRecordReadInC(&record, &x, &y), 1);
    EXPECT_EQ(x, -1920);
    EXPECT_EQ(y, 40);
    pthread_mutex_destroy(&video.originLock);
}

// The editor's caption block is the record's caption block, byte for byte.
TEST(CaptureRecord, TheEditorsCaptionBlockIsTheRecordsCaptionBlock) {
    RecorderCaptionBlock block;
    block.position = 7;
    block.text.Set(L"Hi");
    block.font.weight = 400;
    CaptureCaptionBlock view;
    std::memcpy(&view, &block, sizeof view);
    EXPECT_EQ(view.position, 7);
    EXPECT_EQ(view.font.weight, 400);
    EXPECT_EQ(view.textColor, 0x00FF00u);
    ASSERT_NE(view.text, nullptr);
    EXPECT_EQ(view.text[0], 'H');
    EXPECT_EQ(view.text[1], 'i');
    EXPECT_EQ(view.text[2], 0);
}

} // namespace
