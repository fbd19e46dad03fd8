// Picture files through the real plug-in host and our modules, decode steps over a fake
// source, fitting rules, and engine pictures copied into image buffers.
#include "settings/ImageFileHelpers.h"

#include "PlugInHostFixture.h"
#include "engine_api/Sample.h"
#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "imaging/PixelFormat.h"
#include "plugins/PlugInInfoCopy.h"

#include <cstring>
#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/stat.h>

namespace {

// The last extension alone decides, in either letter case: "d.pdf.jpg" passes and "i.jpg.pdf" is
// refused, though both hold the same JPEG bytes. Valid PNG bytes do not rescue a .pdf, an unknown
// extension or a missing one.
TEST_F(ImageFilesTest, StillImageRulesByExtension) {
    const Bytes png = WritePng(9, 7, 2, 8, false);
    const Bytes jpeg = WriteJpeg(16, 8, false, false);
    const struct {
        const char* name;
        const Bytes* content;
        bool still;
    } cases[] = {
        {"a.png", &png, true},       {"b.jpg", &jpeg, true}, {"c.JPG", &jpeg, true},
        {"d.pdf.jpg", &jpeg, true},  {"e.pdf", &png, false}, {"f.PDF", &png, false},
        {"g.Pdf", &png, false},      {"h.zzz", &png, false}, {"noextension", &png, false},
        {"i.jpg.pdf", &jpeg, false},
    };
    for (const auto& c : cases) {
        const std::wstring path = Write(c.name, *c.content);
        EXPECT_EQ(IsSupportedStillImage(path.c_str()), c.still) << c.name;
    }
    EXPECT_FALSE(IsSupportedStillImage(nullptr));
}

TEST_F(ImageFilesTest, IgnoreFileExtensionReadsTheFileAndOpensOnlyRegularFiles) {
    const std::wstring picture = Write("picture.dat", WritePng(5, 4, 6, 8, false));
    const std::wstring noise = Write("noise.dat", Bytes(300, 0x5A));
    const std::wstring pdf = Write("picture.pdf", WritePng(5, 4, 6, 8, false));
    // The pipe carries a picture extension, so its refusal below has to come from what kind of
    // file it is and not from its name.
    const std::string fifo = m_folder.File("pipe.png");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // This has to run before the setting changes. The same path is accepted further down, once
    // extensions are ignored and the standard decoder is loaded.
    EXPECT_FALSE(IsSupportedStillImage(picture.c_str())) << "judged by extension";

    SetIgnoreFileExtension(1);
    // Files without a known extension go to the standard decoder once it is loaded.
    ASSERT_EQ(GetPlugInManager().LoadByFileName(L"IDE_QorStd.apl"), 0);
    EXPECT_TRUE(IsSupportedStillImage(picture.c_str()));
    EXPECT_FALSE(IsSupportedStillImage(noise.c_str()));
    // The .pdf refusal holds in this mode too, although the bytes are the same PNG that passes as
    // "picture.dat".
    EXPECT_FALSE(IsSupportedStillImage(pdf.c_str()));
    // Would block in the read if opened.
    EXPECT_FALSE(IsSupportedStillImage(Utf8ToWide(fifo).c_str()));
    EXPECT_FALSE(IsSupportedStillImage(Utf8ToWide(m_folder.Path()).c_str()));
    EXPECT_FALSE(IsSupportedStillImage(Utf8ToWide(m_folder.File("missing.png")).c_str()));
}

TEST(ImageFileRules, FormatEntryFlagsFourAndEightAreNotStill) {
    CPlugInInfoCopy info;
    const struct {
        std::uint32_t flags;
        bool notStill;
    } cases[] = {{0, false},   {0x01, false}, {0x02, false}, {0x04, true},
                 {0x08, true}, {0x0C, true},  {0x10, false}, {0xFFF3, false}};
    // The first entry carries both flags under another code, so an answer taken from the wrong
    // entry would be true for flags 0 as well. Either bit is enough on its own, and 0xFFF3, which
    // has the low sixteen bits set except those two, still gives false.
    for (const auto& c : cases) {
        info.formats.assign(2, ImageFormatCopy{});
        info.formats[0].formatCode = 0x11;
        info.formats[0].flags = 0x0C;
        info.formats[1].formatCode = 0x22;
        info.formats[1].flags = c.flags;
        EXPECT_EQ(IsNotStillFormatEntry(info, 0x22), c.notStill) << std::hex << c.flags;
    }
    // The record still holds its two entries from the last case, the first one flagged 0x0C. A
    // code that matches neither must not fall back to one of them.
    EXPECT_FALSE(IsNotStillFormatEntry(info, 0x33)) << "no entry for the code";
}

TEST_F(ImageFilesTest, PngAndJpegLoadWithTheirPictures) {
    const std::wstring png = Write("rgba.png", WritePng(21, 13, 6, 8, false));
    CDIBPtr picture;
    ASSERT_TRUE(LoadStillImageFile(png.c_str(), picture));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->GetWidth(), 21);
    EXPECT_EQ(picture->GetHeight(), 13);
    // Both ends of the top row and a point in the last row, 12 of 0 to 12. A picture loaded upside
    // down or with red and blue swapped would miss the expected samples.
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{20, 0}, std::pair{7, 12}}) {
        const RGBQUAD pixel = picture->GetPixel(x, y);
        EXPECT_NEAR(pixel.rgbRed, Sample8(x, y, 0), 1) << x << "," << y;
        EXPECT_NEAR(pixel.rgbBlue, Sample8(x, y, 2), 1) << x << "," << y;
    }

    // JPEG is lossy, so pixels would not come back exactly; the size is what can be compared
    // strictly.
    const std::wstring jpeg = Write("photo.jpg", WriteJpeg(40, 24, false, false));
    CDIBPtr photo;
    ASSERT_TRUE(LoadStillImageFile(jpeg.c_str(), photo));
    EXPECT_EQ(photo->GetWidth(), 40);
    EXPECT_EQ(photo->GetHeight(), 24);
}

TEST_F(ImageFilesTest, UnloadableFilesLeaveTheOutputAlone) {
    const std::wstring broken = Write("broken.png", Bytes(64, 0x00));
    const std::wstring pdf = Write("page.pdf", WritePng(4, 4, 2, 8, false));
    const std::wstring missing = Utf8ToWide(m_folder.File("missing.jpg"));
    for (const std::wstring& path : {broken, pdf, missing}) {
        // The output starts with a real 2 x 2 buffer. The raw pointer taken from it shows
        // afterwards that a failed load neither cleared nor replaced the handle.
        CDIBPtr out = GetDIBFactory()->GetDIB(2, 2, 32, 0, nullptr, nullptr, FALSE, 0);
        CDIB* const before = out.Get();
        EXPECT_FALSE(LoadStillImageFile(path.c_str(), out)) << WideToUtf8(path);
        EXPECT_TRUE(out.Holds(before));
    }
}

// A still-image source that counts the calls a decode makes.
struct FakeSource {
    // The tests fill this struct by position: format, height, then the page result. Reordering
    // these fields would change what the braces in the tests mean.
    std::uint32_t format = 0;
    int height = 0;
    bool pageResult = true;
    bool throwInRows = false;
    // The mark starts at -1, so a finish call that never came cannot be mistaken for one made with
    // 0 or 1.
    int begins = 0, rowCalls = 0, pages = 0, finishMark = -1;

    std::uint32_t GetFormatCode() const { return format; }
    int GetHeight(int) const { return height; }
    bool BeginDecode(const DecodeRequest&) { return ++begins, true; }
    bool DecodeRows(int rows, int*, RECT*) {
        EXPECT_EQ(rows, 100);
        // Counted before the throw, so a step that raises still shows up in the count. The row
        // number asked for stays 100 even in the last, shorter step.
        ++rowCalls;
        if (throwInRows)
            throw std::runtime_error("broken strip");
        return true;
    }
    int FinishDecode(int mark) { return finishMark = mark, 1; }
    bool DecodePage(const DecodeRequest&) {
        ++pages;
        return pageResult;
    }
};

TEST(DecodeFirstPage, TiffPagesArriveInStepsOfAHundredRows) {
    // The steps are the height divided by 100, rounded up: 250 rows take 3 calls and 101 take 2. A
    // height of 0 takes none, yet the decode is still begun and finished once and counts as a
    // success.
    const struct {
        int height, steps;
    } cases[] = {{250, 3}, {100, 1}, {101, 2}, {1, 1}, {0, 0}, {1000, 10}};
    for (const auto& c : cases) {
        FakeSource source{kTiffFormatCode, c.height};
        int error = 0;
        EXPECT_TRUE(DecodeFirstPage(source, DecodeRequest::ForStills(), error));
        EXPECT_EQ(source.begins, 1);
        EXPECT_EQ(source.rowCalls, c.steps) << c.height;
        EXPECT_EQ(source.finishMark, 1);
        EXPECT_EQ(source.pages, 0);
        EXPECT_EQ(error, 0);
    }
}

TEST(DecodeFirstPage, OtherFormatsDecodeInOneCallWithItsResult) {
    for (const bool result : {true, false}) {
        // The code is the three letters packed with the first in the lowest byte. The height of
        // 250 would mean three steps for a TIFF, but here no step is made. A page that answers
        // false fails the decode without setting the error flag, which is kept for exceptions.
        FakeSource source{'P' | ('N' << 8) | ('G' << 16), 250, result};
        int error = 0;
        EXPECT_EQ(DecodeFirstPage(source, DecodeRequest::ForStills(), error), result);
        EXPECT_EQ(source.pages, 1);
        EXPECT_EQ(source.begins + source.rowCalls, 0);
        EXPECT_EQ(error, 0);
    }
}

TEST(DecodeFirstPage, ARaisingDecodeSetsTheFlagAndFails) {
    FakeSource source{kTiffFormatCode, 250};
    source.throwInRows = true;
    int error = 0;
    EXPECT_FALSE(DecodeFirstPage(source, DecodeRequest::ForStills(), error));
    EXPECT_EQ(error, 1);
    // The height allows three steps, but the exception from the first one ends the loop. It is
    // caught inside the function and turned into a false result with the flag at 1.
    EXPECT_EQ(source.rowCalls, 1);
}

// Makes a buffer whose bytes depend on row and column, alignment padding included, since the inner
// loop runs over the whole stride. The factory is created first because the next line asks it for
// the buffer.
CDIBPtr Picture(int width, int height, int bits = 32) {
    CreateDIBFactory();
    CDIBPtr p = GetDIBFactory()->GetDIB(width, height, bits, 0, nullptr, nullptr, FALSE, 0);
    for (int row = 0; row < height; ++row)
        for (int i = 0; i < p->GetStride(); ++i)
            p->GetBits()[std::size_t(row) * p->GetStride() + i] = BYTE(row * 7 + i);
    return p;
}

TEST(FitImageWithin, SmallerPicturesPassLargerOnesScaleKeepingAspect) {
    // Only a picture smaller than the box on both sides is passed through as the same object; 199
    // x 100 touches the height and gets a new buffer of equal size. Larger ones use the smaller of
    // the two ratios: 400 x 100 is halved to 200 x 50. A side never drops below 1: 3 x 1000 scales
    // by 0.1, and the width of 0.3 becomes 1.
    const struct {
        int w, h, boxW, boxH;
        bool same;
        int outW, outH;
    } cases[] = {
        {100, 50, 200, 100, true, 100, 50},   {200, 100, 200, 100, false, 200, 100},
        {400, 100, 200, 100, false, 200, 50}, {199, 100, 200, 100, false, 199, 100},
        {100, 400, 200, 100, false, 25, 100}, {3, 1000, 200, 100, false, 1, 100},
        {1000, 3, 200, 100, false, 200, 1},
    };
    for (const auto& c : cases) {
        const CDIBPtr source = Picture(c.w, c.h);
        CDIBPtr out;
        // The box is input and output, so each case needs a fresh one: after a scaled or copied
        // result it holds the size of the new picture.
        SIZE box{c.boxW, c.boxH};
        ASSERT_TRUE(FitImageWithin(source, out, box)) << c.w << "x" << c.h;
        ASSERT_TRUE(out);
        EXPECT_EQ(out.IsSame(source), c.same) << c.w << "x" << c.h;
        EXPECT_EQ(out->GetWidth(), c.outW) << c.w << "x" << c.h;
        EXPECT_EQ(out->GetHeight(), c.outH) << c.w << "x" << c.h;
        // A picture passed through leaves the box as it was.
        EXPECT_EQ(box.cx, c.same ? c.boxW : c.outW);
        EXPECT_EQ(box.cy, c.same ? c.boxH : c.outH);
    }
    CDIBPtr out;
    SIZE box{10, 10};
    EXPECT_FALSE(FitImageWithin(CDIBPtr(), out, box));
    EXPECT_FALSE(out);
}

// An engine picture over our own bytes, bottom row first.
class FakeSample final : public QorVE::QorVEMediaSample {
public:
    FakeSample(int width, int height, int pitch, int kind = QorVE::kSampleKindPicture)
        : m_width(width), m_height(height), m_pitch(pitch), m_kind(kind),
          m_pixels(std::size_t(std::max(0, pitch * height))) {
        // The second term keeps the pattern from repeating every 256 bytes. Byte 0 is 0, while
        // byte 256 is 3328 + 1, which leaves 1 in a byte, so rows copied from the wrong place do
        // not match by accident.
        for (std::size_t i = 0; i < m_pixels.size(); ++i)
            m_pixels[i] = BYTE(i * 13 + i / 251);
    }
    ULONG AddRef() override { return ULONG(++refs); }
    ULONG Release() override { return ULONG(--refs); }
    int Kind() const override { return m_kind; }
    // Hands out the same object with one more reference, so whoever keeps the frame shows up as a
    // count of 2.
    QorVEMediaSample* Keep() override {
        AddRef();
        return this;
    }
    BYTE* Pixels() override { return m_pixels.data(); }
    UINT ByteLength() const override { return UINT(m_pixels.size()); }
    INT Pitch() const override { return m_pitch; }
    INT Width() const override { return m_width; }
    INT Height() const override { return m_height; }
    INT BitsPerPixel() const override { return 32; }
    const BYTE* Data() const override { return nullptr; }
    UINT Offset() const override { return 0; }
    UINT Length() const override { return 0; }
    void SetRange(UINT, UINT) override {}
    INT SampleRate() const override { return 0; }
    INT Channels() const override { return 0; }
    double TimeSeconds() const override { return 0; }
    QorVE::VETimeStamp Time() const override { return {}; }

    // Storage row i of the buffer holds row i of the picture.
    void ExpectRowsIn(const CDIB& buffer) const {
        // The sizes are checked first because the loop reads by this picture's width and height
        // and would run past a smaller buffer. Each side steps by its own row length and only the
        // pixel bytes are compared, so padding may differ.
        ASSERT_EQ(buffer.GetWidth(), m_width);
        ASSERT_EQ(buffer.GetHeight(), m_height);
        for (int row = 0; row < m_height; ++row)
            ASSERT_EQ(std::memcmp(buffer.GetBits() + std::size_t(row) * buffer.GetStride(),
                                  m_pixels.data() + std::size_t(row) * m_pitch, m_width * 4),
                      0)
                << "row " << row;
    }

    // The test's own reference is 1; never deleted.
    int refs = 1;

private:
    int m_width, m_height, m_pitch, m_kind;
    std::vector<BYTE> m_pixels;
};

TEST(CopyImageToDib, FramesCopyRowForRowWithEitherPitch) {
    CreateDIBFactory();
    // 37 pixels take 148 bytes, while a 32-byte aligned buffer row takes 160. Padding 0 therefore
    // gives a pitch that differs from the buffer's, and padding 12 gives one that equals it.
    for (const int padding : {0, 12}) {
        FakeSample frame(37, 29, 37 * 4 + padding);
        CDIBPtr out;
        ASSERT_TRUE(CopyImageToDib(&frame, out)) << padding;
        ASSERT_TRUE(out);
        EXPECT_EQ(out->GetBitCount(), 32);
        frame.ExpectRowsIn(out.Deref());
    }
}

// Engine pictures are bottom-up like a buffer: their first row in memory is the bottom row.
TEST(CopyImageToDib, EnginePicturesKeepTheirOrientation) {
    CreateDIBFactory();
    const auto Paint = [](FakeSample& sample) {
        const int rowBytes = sample.Width() * 4;
        BYTE* const first = sample.Pixels();
        // The last row is found by pitch and not by pixel width: with 8 bytes of padding it starts
        // at 8 * 56 = 448, without padding at 384.
        BYTE* const last = first + std::size_t(sample.Height() - 1) * sample.Pitch();
        for (int i = 0; i < rowBytes; i += 4) {
            std::memcpy(first + i, "\x00\x00\xF0\xFF", 4); // red, as B, G, R, A
            std::memcpy(last + i, "\xF0\x00\x00\xFF", 4);  // blue
        }
    };
    const struct {
        const char* what;
        int pitchPadding;
        bool fitted;
    } cases[] = {{"frame, tight rows", 0, false},
                 {"frame, padded rows", 8, false},
                 {"thumbnail", 0, true},
                 {"thumbnail, padded rows", 8, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeSample sample(12, 9, 12 * 4 + c.pitchPadding);
        Paint(sample);
        CDIBPtr out;
        // The box is packed as width in the low and height in the high 32 bits. At 12 x 9 the
        // picture fits into 120 x 70, so no scaling blends the painted rows with their neighbours.
        ASSERT_TRUE(c.fitted ? CopyPictureToDibFitted(&sample, out, 120 | (std::uint64_t(70) << 32))
                             : CopyImageToDib(&sample, out));
        // GetPixel counts rows from the top, so y = 8 is the lowest of the nine, while GetRow
        // counts them as stored. Byte 2 of a pixel is red, in the order B, G, R, A.
        for (const int x : {0, 5, 11}) {
            EXPECT_EQ(out->GetPixel(x, 8).rgbRed, 0xF0) << "bottom row, x " << x;
            EXPECT_EQ(out->GetPixel(x, 8).rgbBlue, 0x00);
            EXPECT_EQ(out->GetPixel(x, 0).rgbBlue, 0xF0) << "top row, x " << x;
            EXPECT_EQ(out->GetPixel(x, 0).rgbRed, 0x00);
        }
        EXPECT_EQ(out->GetRow(0)[2], 0xF0) << "storage row 0 is the bottom";
    }
}

TEST(CopyImageToDib, RefusedFramesLeaveTheOutputAlone) {
    CreateDIBFactory();
    // The sound sample has an ordinary 8 x 8 size and real bytes, so only its kind can get it
    // refused.
    FakeSample sound(8, 8, 32, QorVE::kSampleKindSound);
    FakeSample empty(0, 8, 32);
    FakeSample flat(8, 0, 32);
    for (QorVE::QorVEMediaSample* frame :
         std::initializer_list<QorVE::QorVEMediaSample*>{nullptr, &sound, &empty, &flat}) {
        CDIBPtr out = Picture(2, 2);
        CDIB* const before = out.Get();
        EXPECT_FALSE(CopyImageToDib(frame, out));
        EXPECT_TRUE(out.Holds(before));
    }
}

TEST(ShareImageAsDib, TightFramesAreReadInPlaceAndKeptWhileTheBufferLives) {
    CreateDIBFactory();
    // A buffer's 32-bit rows are 32-byte aligned: 40 pixels fill theirs, 37 do not.
    FakeSample tight(40, 29, 40 * 4), padded(37, 29, 37 * 4);
    CDIBPtr shared, copied;
    ASSERT_TRUE(ShareImageAsDib(&tight, shared));
    ASSERT_TRUE(ShareImageAsDib(&padded, copied));
    // The same address means no copy was made, so the buffer depends on the frame's memory. The
    // reference checked next is what keeps that memory valid.
    EXPECT_EQ(shared->GetBits(), tight.Pixels());
    EXPECT_EQ(tight.refs, 2) << "the buffer keeps the frame";
    tight.ExpectRowsIn(shared.Deref());
    EXPECT_EQ(shared->GetPixelFormat(), PF_BGRA32);
    EXPECT_NE(copied->GetBits(), padded.Pixels()) << "rows off the buffer's stride are copied";
    EXPECT_EQ(padded.refs, 1);
    padded.ExpectRowsIn(copied.Deref());
    shared.Reset();
    EXPECT_EQ(tight.refs, 1) << "let go with the buffer";

    FakeSample sound(8, 8, 32, QorVE::kSampleKindSound), empty(0, 8, 32);
    for (QorVE::QorVEMediaSample* frame :
         std::initializer_list<QorVE::QorVEMediaSample*>{nullptr, &sound, &empty}) {
        CDIBPtr out = Picture(2, 2);
        CDIB* const before = out.Get();
        EXPECT_FALSE(ShareImageAsDib(frame, out));
        EXPECT_TRUE(out.Holds(before));
    }
    // Each sample began with one reference, so a sum of 2 shows that refusing them left none
    // behind.
    EXPECT_EQ(sound.refs + empty.refs, 2);
}

TEST(CopyPictureToDibFitted, ThumbnailsShrinkIntoTheBox) {
    CreateDIBFactory();
    const auto Box = [](int w, int h) { return std::uint64_t(w) | (std::uint64_t(h) << 32); };
    // The smaller ratio applies to both sides and nothing is enlarged. 1280 x 720 scales by 120 /
    // 1280 = 0.09375; the height of 67.5 is cut to 67. For 100 x 700 the height decides, with 0.1.
    const struct {
        int w, h, boxW, boxH, outW, outH;
    } cases[] = {{1280, 720, 120, 70, 120, 67},
                 {64, 32, 120, 70, 64, 32},
                 {120, 70, 120, 70, 120, 70},
                 {240, 70, 120, 70, 120, 35},
                 {100, 700, 120, 70, 10, 70}};
    for (const auto& c : cases) {
        FakeSample picture(c.w, c.h, c.w * 4);
        CDIBPtr out;
        ASSERT_TRUE(CopyPictureToDibFitted(&picture, out, Box(c.boxW, c.boxH))) << c.w;
        EXPECT_EQ(out->GetWidth(), c.outW) << c.w << "x" << c.h;
        EXPECT_EQ(out->GetHeight(), c.outH) << c.w << "x" << c.h;
        // Only a picture that kept its size can be compared byte for byte; a shrunk one has new
        // pixel values.
        if (c.outW == c.w && c.outH == c.h)
            picture.ExpectRowsIn(out.Deref());
    }
    FakeSample padded(30, 20, 30 * 4 + 8);
    CDIBPtr out;
    ASSERT_TRUE(CopyPictureToDibFitted(&padded, out, Box(120, 70)));
    padded.ExpectRowsIn(out.Deref());

    // Zero width with a pitch of 16 and five rows still gives 80 bytes of storage, so the refusal
    // has to come from the width.
    FakeSample empty(0, 5, 16);
    CDIBPtr kept = Picture(2, 2);
    CDIB* const before = kept.Get();
    EXPECT_FALSE(CopyPictureToDibFitted(nullptr, kept, Box(120, 70)));
    EXPECT_FALSE(CopyPictureToDibFitted(&empty, kept, Box(120, 70)));
    EXPECT_TRUE(kept.Holds(before));
}

} // namespace
