/*
 * Runs small recording filters through CImageFilter::Run to check how an image is split into
 * bands, converted to a format the filter takes, and put together again. In a banded run the
 * caller takes the last band, and workers take the others with filters made by kind from the kind
 * table, so the fixture adds rows for its two recorders. Bands are either overlapping views of the
 * input or row ranges of one shared output, and they log into one BandLog that tests read after
 * Run returns. The thread limit and alpha switch outlive a test, so TearDown resets them.
 */
#include "imaging/AddNoise.h"
#include "imaging/FilterKindTable.h"
#include "imaging/ImageFilter.h"
#include "imaging/PixelConversion.h"
#include "imaging/PixelFormat.h"
#include "platform/win/ParallelRows.h"
#include "tests/imaging/ImagingTestSupport.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

// What one Apply call saw: the first stored row of its input within the run's image (or the
// band rows of a shared output), its row count, and whether it reported to the caller.
struct BandCall {
    int first;
    int rows;
    bool caller;
    // Bands finish in any order; their first rows differ within a run, so sorting by them gives
    // one fixed sequence to compare.
    bool operator<(const BandCall& o) const { return first < o.first; }
};

struct BandLog {
    std::mutex lock;
    std::vector<BandCall> calls;
    void Add(BandCall c) {
        std::lock_guard<std::mutex> guard(lock);
        calls.push_back(c);
    }
    std::vector<BandCall> Sorted() {
        std::lock_guard<std::mutex> guard(lock);
        std::vector<BandCall> s = calls;
        std::sort(s.begin(), s.end());
        return s;
    }
};

class CRecorderParams : public CFilterParamsOf<CRecorderParams> {
public:
    // The log pointer and the image origin are left out of the listed fields, yet they travel with
    // the record to the workers, whose bands reach the same log through it.
    auto Fields() const { return std::tie(overlap, outputHeight); }
    int overlap = 0;
    int outputHeight = 0;
    BandLog* log = nullptr;
    const BYTE* imageBits = nullptr; // storage row 0 of the run's image
    int imageStride = 0;
};

constexpr int kViewKind = 1001;
constexpr int kSharedKind = 1002;

// A 24-bit vertical three-row average that clamps at its input's edges, so that a banded run
// equals the unbanded one whenever the overlap covers its reach of one row.
class CViewRecorder : public CImageFilter {
public:
    // The band layout is a function of the thread count; a fixed count keeps it independent
    // of the machine's cores.
    int GetMaxThreads() const override { return threads ? threads : CImageFilter::GetMaxThreads(); }
    int threads = 0;
    int GetKind() const override { return kViewKind; }
    int SupportsBanding() const override { return 1; }
    int GetBandOverlap(int, const CFilterParams& params) const override {
        return static_cast<const CRecorderParams&>(params).overlap;
    }
    CDIBPtr Apply(const CDIBPtr& in, CFilterParams& params) override {
        auto& p = static_cast<CRecorderParams&>(params);
        // Workers are given BandProgressCallback in place of the caller's callback, so comparing
        // the pointer tells whose band this is. This needs a test callback that is some other
        // function, such as GoOn or Stop.
        const bool caller = p.progress != BandProgressCallback;
        // Polling comes before logging, so a band that is cancelled here leaves no entry; the
        // cancel test counts on that.
        if (p.progress && !p.progress(p.progressUser, 0, 1))
            return CDIBPtr();
        // A view shares the pixels of the run's image, so the distance between the two starts
        // divided by the stride is its first row: a view that starts 22 strides in gives 22. An
        // input converted to another format would have its own buffer and make the subtraction
        // meaningless.
        const int first = p.imageBits ? int((in->GetBits() - p.imageBits) / p.imageStride) : 0;
        if (p.log)
            p.log->Add({first, in->GetHeight(), caller});
        CDIBPtr out = GetDIBFactory()->GetDIB(in->GetWidth(), in->GetHeight(), 24, 0, nullptr,
                                              nullptr, FALSE, 0);
        const int h = in->GetHeight();
        for (int y = 0; y < h; ++y) {
            // At the edge the row itself stands in for the missing neighbour: row 0 averages rows
            // 0, 0 and 1. A view without overlap does the same at its inner edges, where the full
            // image would have had a real neighbour.
            const BYTE* a = in->GetRow(std::max(y - 1, 0));
            const BYTE* b = in->GetRow(y);
            const BYTE* c = in->GetRow(std::min(y + 1, h - 1));
            for (int x = 0; x < in->GetWidth() * 3; ++x)
                out->GetRow(y)[x] = BYTE((a[x] + b[x] + c[x]) / 3);
        }
        return out;
    }
};

// Writes its row index into each row of the shared output it is given, or of its own.
class CSharedRecorder : public CImageFilter {
public:
    int GetMaxThreads() const override { return 4; }
    int GetKind() const override { return kSharedKind; }
    int SupportsBanding() const override { return 1; }
    int UsesSeparateOutput() const override { return 1; }
    SIZE GetOutputSize(const CDIBPtr& in, const CFilterParams& params) const override {
        return SIZE{in->GetWidth(), static_cast<const CRecorderParams&>(params).outputHeight};
    }
    CDIBPtr Apply(const CDIBPtr& in, CFilterParams& params) override {
        auto& p = static_cast<CRecorderParams&>(params);
        if (p.progress && !p.progress(p.progressUser, 0, 1))
            return CDIBPtr();
        // With a bandTarget the filter fills rows firstRow up to but not including endRow, and
        // must leave the other rows to the bands writing at the same time. Without one it makes
        // the whole output itself, so the range is reset to 0..outputHeight.
        CDIBPtr out = p.bandTarget;
        int first = p.firstRow, end = p.endRow;
        if (!out) {
            out = GetDIBFactory()->GetDIB(in->GetWidth(), p.outputHeight, 24, 0, nullptr, nullptr,
                                          FALSE, 0);
            first = 0;
            end = p.outputHeight;
        }
        if (p.log)
            p.log->Add({first, end - first, p.progress != BandProgressCallback});
        // The fill value is the row's index in the output and not in the band, so a band writing
        // at the wrong place is seen. Values repeat after 256 rows.
        for (int y = first; y < end; ++y)
            std::memset(out->GetRow(y), y & 0xFF, std::size_t(out->GetWidth()) * 3);
        return out;
    }
};

std::unique_ptr<CImageFilter> MakeView() {
    return std::make_unique<CViewRecorder>();
}
std::unique_ptr<CImageFilter> MakeShared() {
    return std::make_unique<CSharedRecorder>();
}

// Inverts every byte of a 24-bit image (so alpha planes run through it too, as 24-bit gray).
class CInvert : public CImageFilter {
public:
    // Works on a duplicate, so the input stays as it was. The plain counter is enough because this
    // filter keeps the base answer of 0 for banding and is not handed to workers.
    CDIBPtr Apply(const CDIBPtr& in, CFilterParams&) override {
        calls++;
        CDIBPtr out = GetDIBFactory()->Duplicate(in);
        for (int y = 0; y < out->GetHeight(); ++y)
            for (int x = 0; x < out->GetStride(); ++x)
                out->GetRow(y)[x] = BYTE(255 - out->GetRow(y)[x]);
        return out;
    }
    int calls = 0;
};

class CPlainParams : public CFilterParamsOf<CPlainParams> {
public:
    auto Fields() const { return std::tie(); }
};

int Stop(void*, UINT, UINT) {
    return 0;
}
int GoOn(void*, UINT, UINT) {
    return 1;
}

class FilterFrameworkTest : public FactoryTest {
protected:
    void SetUp() override {
        FactoryTest::SetUp();
        rfpar::SetThreadLimit(4);
    }
    void TearDown() override {
        rfpar::SetThreadLimit(0);
        CImageFilter::SetSeparateAlphaSwitchForTesting(-1);
        FactoryTest::TearDown();
    }

    CDIBPtr Card(int width, int height, int bits) {
        CDIBPtr image = Make(width, height, bits);
        // Neighbouring rows differ by 13 in each byte (mod 256), so a band joined one row off does
        // not match. Byte 3 of row 2 is 21 + 26 = 47. The loop covers the row padding too.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < image->GetStride(); ++x)
                image->GetRow(y)[x] = BYTE((x * 7 + y * 13) & 0xFF);
        return image;
    }

    CRecorderParams Recording(const CDIBPtr& image, int overlap) {
        CRecorderParams p;
        p.overlap = overlap;
        p.log = &log;
        // A raw pointer: the image must stay alive, with the same buffer, while a run uses the
        // record.
        p.imageBits = image->GetBits();
        p.imageStride = image->GetStride();
        p.progress = GoOn;
        return p;
    }

    static bool SamePixels(const CDIBPtr& a, const CDIBPtr& b) {
        if (!a || !b || !a->HasSameSize(b) || a->GetBitCount() != b->GetBitCount())
            return false;
        for (int y = 0; y < a->GetHeight(); ++y)
            if (std::memcmp(a->GetRow(y), b->GetRow(y),
                            std::size_t(a->GetWidth()) * std::size_t(a->GetBitCount() / 8)))
                return false;
        return true;
    }

    BandLog log;
    CFilterKindTestRow viewRow{kViewKind, MakeView};
    CFilterKindTestRow sharedRow{kSharedKind, MakeShared};
};

} // namespace

TEST_F(FilterFrameworkTest, EmptyInputGivesAnEmptyResultAndCallsNothing) {
    CInvert filter;
    CPlainParams params;
    EXPECT_FALSE(filter.Run(CDIBPtr(), params));
    EXPECT_EQ(filter.calls, 0);
}

TEST_F(FilterFrameworkTest, UnlistedInputWithoutConversionReachesApplyUnchanged) {
    struct CSeen : CImageFilter {
        CDIBPtr Apply(const CDIBPtr& in, CFilterParams&) override {
            seen = in;
            return in;
        }
        CDIBPtr seen;
    } filter;
    CPlainParams params;
    params.allowFormatConversion = 0;
    const CDIBPtr grey = Card(5, 5, 8);
    ASSERT_TRUE(filter.Run(grey, params));
    EXPECT_TRUE(filter.seen.IsSame(grey));
}

TEST_F(FilterFrameworkTest, ListedFormatsStayAndOthersComeBackInTheirOwnFormat) {
    struct CSeen : CImageFilter {
        CSeen() { supportedFormats = {72, 40, 296, 48}; }
        CDIBPtr Apply(const CDIBPtr& in, CFilterParams&) override {
            format = in->GetPixelFormat();
            return GetDIBFactory()->Duplicate(in);
        }
        int format = 0;
    } filter;
    CPlainParams params;
    ASSERT_TRUE(filter.Run(Card(6, 4, 24), params));
    EXPECT_EQ(filter.format, PF_BGR24);
    const CDIBPtr grey16 = factory->GetDIB(6, 4, 16, 0, nullptr, nullptr, TRUE, 0);
    const CDIBPtr out = filter.Run(grey16, params);
    ASSERT_TRUE(out);
    // Apply saw another format than the one passed in, yet the result is 16-bit gray again: the
    // input is converted before Apply and the result is converted back after it.
    EXPECT_NE(filter.format, PF_GRAY16);
    EXPECT_EQ(out->GetPixelFormat(), PF_GRAY16);
}

TEST_F(FilterFrameworkTest, ViewBandsFollowTheBandLayout) {
    // The height divided by the threads gives the rows a band owns; the overlap is then added on
    // both sides and clipped to the image. With 100 rows, 4 threads and overlap 3, the second band
    // owns 25..49 and sees 22..52, 31 rows. With 20 rows and 8 threads, 20 / 8 = 2 is below the
    // overlap, so the count falls to two bands.
    const struct {
        int height, threads, overlap;
        std::vector<BandCall> views;
    } cases[] = {
        // 19 rows never band
        {19, 2, 0, {{0, 19, true}}},
        // 20 rows, two threads: two views of 10
        {20, 2, 0, {{0, 10, false}, {10, 10, true}}},
        // B = 25: rows 0..27, 22..52, 47..77 and the caller's 72..99
        {100, 4, 3, {{0, 28, false}, {22, 31, false}, {47, 31, false}, {72, 28, true}}},
        // bands of 2 rows thinner than the overlap of 8: two bands of 10 (views 0..17, 2..19)
        {20, 8, 8, {{0, 18, false}, {2, 18, true}}},
        // 1 thread never bands
        {100, 1, 0, {{0, 100, true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.height << " rows, " << c.threads << " threads");
        log.calls.clear();
        const CDIBPtr image = Card(9, c.height, 24);
        CViewRecorder filter;
        filter.threads = c.threads;
        CRecorderParams params = Recording(image, c.overlap);
        const CDIBPtr banded = filter.Run(image, params);
        ASSERT_TRUE(banded);
        // Taken before the unbanded run below, which logs an entry of its own.
        const std::vector<BandCall> calls = log.Sorted();
        ASSERT_EQ(calls.size(), c.views.size());
        for (std::size_t i = 0; i < calls.size(); ++i) {
            EXPECT_EQ(calls[i].first, c.views[i].first) << i;
            EXPECT_EQ(calls[i].rows, c.views[i].rows) << i;
            EXPECT_EQ(calls[i].caller, c.views[i].caller) << i;
        }
        // the average reaches one row, so with an overlap of one or more the bands join into
        // the unbanded picture
        params.allowBanding = 0;
        // Without overlap the pictures may differ: with 20 rows in two views, row 9 averages 8, 9
        // and 9 instead of 8, 9 and 10.
        if (c.overlap >= 1) {
            EXPECT_TRUE(SamePixels(banded, filter.Run(image, params)));
        }
    }
}

TEST_F(FilterFrameworkTest, ThreadCapOneNeverBands) {
    CViewRecorder filter;
    // threads is zero in this filter, so the count comes from the base and threadCap applies: it
    // can lower the count but not raise it.
    filter.threadCap = 1;
    EXPECT_EQ(filter.GetMaxThreads(), 1);
    const CDIBPtr image = Card(4, 100, 24);
    CRecorderParams params = Recording(image, 0);
    ASSERT_TRUE(filter.Run(image, params));
    EXPECT_EQ(log.calls.size(), 1u);
    filter.threadCap = 1000;
    EXPECT_EQ(filter.GetMaxThreads(), rfpar::ThreadCount()) << "a cap above the count leaves it";
}

TEST_F(FilterFrameworkTest, SharedOutputBandsWriteEachRowOnce) {
    // R = 101 / 4 + 1 = 26: workers 0..25, 26..51 and 52..74 (stopping where the caller
    // starts), the caller 75..100
    const CDIBPtr image = Card(5, 40, 24);
    CSharedRecorder filter;
    CRecorderParams params = Recording(image, 0);
    // More rows than the 40 of the input, so a layout taken from the input's height would fail.
    // The caller's band starts at 101 - 26 = 75, and the third worker ends there, 23 rows after
    // 52, instead of running on to 78.
    params.outputHeight = 101;
    const CDIBPtr out = filter.Run(image, params);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->GetHeight(), 101);
    const std::vector<BandCall> calls = log.Sorted();
    const std::vector<BandCall> expected = {
        {0, 26, false}, {26, 26, false}, {52, 23, false}, {75, 26, true}};
    ASSERT_EQ(calls.size(), expected.size());
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].first, expected[i].first) << i;
        EXPECT_EQ(calls[i].rows, expected[i].rows) << i;
        EXPECT_EQ(calls[i].caller, expected[i].caller) << i;
    }
    for (int y = 0; y < 101; ++y)
        EXPECT_EQ(out->GetRow(y)[4], BYTE(y)) << y;
}

TEST_F(FilterFrameworkTest, SharedOutputRefusesAnOversizedOutput) {
    CSharedRecorder filter;
    const CDIBPtr image = Card(70000, 20, 24);
    CRecorderParams params = Recording(image, 0);
    // The input itself is only about 4 MB; the output would need 210000 x 20000 = 4.2 billion
    // bytes. The empty log shows that the refusal comes before Apply is reached.
    params.outputHeight = 20000; // 70000 x 3 x 20000 bytes is past 2^31 - 1
    EXPECT_FALSE(filter.Run(image, params));
    EXPECT_TRUE(log.calls.empty());
}

TEST_F(FilterFrameworkTest, ACancelOfTheCallersBandJoinsEveryBandAndFails) {
    for (const bool shared : {false, true}) {
        SCOPED_TRACE(shared ? "shared output" : "views");
        log.calls.clear();
        const CDIBPtr image = Card(8, 100, 24);
        CViewRecorder views;
        views.threads = 4;
        CSharedRecorder writer;
        // The two recorders are unrelated siblings, so one branch is cast to the base to give the
        // conditional a common type; the reference binds to the existing object and copies
        // nothing.
        CImageFilter& filter = shared ? static_cast<CImageFilter&>(writer) : views;
        CRecorderParams params = Recording(image, 0);
        params.outputHeight = 100;
        params.progress = Stop;
        EXPECT_FALSE(filter.Run(image, params));
        // the caller's band stopped before logging; the three workers all ran to their end
        // before Run returned, whether they saw the flag drop or not
        std::lock_guard<std::mutex> guard(log.lock);
        // A worker that polls after the flag has dropped returns without logging, so the count can
        // be anything from 0 to 3.
        EXPECT_LE(log.calls.size(), 3u);
        for (const BandCall& c : log.calls)
            EXPECT_FALSE(c.caller);
    }
}

TEST_F(FilterFrameworkTest, BandOfAKindWithoutARowFailsTheRun) {
    struct CNoRow : CViewRecorder {
        // 42 has no row in the kind table, so the workers cannot make a filter. The caller's band
        // uses the filter object itself and still runs, but the missing bands fail the whole run.
        int GetKind() const override { return 42; }
    } filter;
    filter.threads = 4;
    const CDIBPtr image = Card(8, 100, 24);
    CRecorderParams params = Recording(image, 0);
    EXPECT_FALSE(filter.Run(image, params));
    const std::vector<BandCall> calls = log.Sorted();
    ASSERT_EQ(calls.size(), 1u) << "only the caller's band had a filter";
    EXPECT_TRUE(calls[0].caller);
}

TEST_F(FilterFrameworkTest, ProgressOfTheBandsIsTheKeepGoingFlag) {
    std::atomic<int> flag{1};
    EXPECT_EQ(BandProgressCallback(&flag, 5, 10), 1);
    flag = 0;
    EXPECT_EQ(BandProgressCallback(&flag, 0, 0), 0);
    CImageFilterBand job;
    ImageFilterBandThread(&job);
    EXPECT_FALSE(job.output) << "a job without input stays empty";
}

namespace {

// Pixels (B, G, R, A) or 64-bit samples: the colour runs through the inverting filter.
struct AlphaCase {
    int bits;
    int mode;
    bool switchOn;
    int alpha; // expected alpha of the result, 8-bit scale
};

CDIBPtr AlphaCard(CDIBFactory& factory, int bits) {
    CDIBPtr image = factory.GetDIB(3, 2, bits, 0, nullptr, nullptr, FALSE, 0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            if (bits == 32) {
                PutBGRA(image, x, y, 10, 20, 30, 100);
            } else {
                WORD* s = Samples(image, x, y, 4);
                // 64-bit samples are stored red first, unlike the 32-bit bytes. Multiplying by 257
                // spreads 0..255 over 0..65535, and dividing by 256 undoes it: 100 x 257 = 25700,
                // and 25700 / 256 = 100.
                s[0] = 30 * 257, s[1] = 20 * 257, s[2] = 10 * 257, s[3] = 100 * 257;
            }
        }
    return image;
}

int AlphaOf(const CDIBPtr& image, int x, int y) {
    if (image->GetBitCount() == 32)
        return image->GetRow(y)[4 * x + 3];
    return Samples(image, x, y, 4)[3] / 256;
}

int BlueOf(const CDIBPtr& image) {
    if (image->GetBitCount() == 32)
        return image->GetRow(0)[0];
    return Samples(image, 0, 0, 4)[2] / 256;
}

} // namespace

TEST_F(FilterFrameworkTest, AlphaModesOnAlphaInputs) {
    // With the switch on, mode 0 keeps the alpha of 100, modes 1 and 3 give 255, and mode 2 sends
    // the alpha through the filter as a second call: 255 - 100 = 155. With the switch off, the
    // modes tried give 255.
    const AlphaCase cases[] = {
        {32, 0, true, 100},  {32, 1, true, 255},  {32, 2, true, 155},  {32, 3, true, 255},
        {32, 0, false, 255}, {32, 2, false, 255}, {64, 0, true, 100},  {64, 1, true, 255},
        {64, 2, true, 155},  {64, 3, true, 255},  {64, 0, false, 255},
    };
    for (const AlphaCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.bits << " bits, mode " << c.mode << ", switch " << c.switchOn);
        CImageFilter::SetSeparateAlphaSwitchForTesting(c.switchOn ? 1 : 0);
        CInvert filter;
        filter.alphaMode = c.mode;
        CPlainParams params;
        const CDIBPtr out = filter.Run(AlphaCard(*factory, c.bits), params);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->GetBitCount(), c.bits) << "converted back";
        // Blue starts at 10 in both layouts, so one inversion gives 255 - 10 = 245. A second pass
        // over the colour would bring back 10.
        EXPECT_EQ(BlueOf(out), 245);
        EXPECT_EQ(AlphaOf(out, 2, 1), c.alpha);
        EXPECT_EQ(filter.calls, c.mode == 2 && c.switchOn ? 2 : 1);
    }
}

TEST_F(FilterFrameworkTest, ProcessingFlagsOfTheInputTravelToTheResult) {
    CInvert filter;
    CPlainParams params;
    const CDIBPtr image = factory->GetDIB(4, 4, 24, 0, nullptr, nullptr, FALSE, 0x30);
    const CDIBPtr out = filter.Run(image, params);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->GetProcessingFlags() & 0x30u, 0x30u);
}

TEST_F(FilterFrameworkTest, KindTableRowsAndGaps) {
    int count = 0;
    const int* kinds = FilterKindsWithRows(count);
    ASSERT_GE(count, 1);
    for (int i = 0; i < count; ++i) {
        const std::unique_ptr<CImageFilter> filter = CreateFilterOfKind(kinds[i]);
        ASSERT_TRUE(filter) << kinds[i];
        EXPECT_EQ(filter->GetKind(), kinds[i]);
    }
    EXPECT_TRUE(std::find(kinds, kinds + count, CAddNoise::kKind) != kinds + count);
    for (const int gap : {3, 5, 8, 15, 16, 25, 27, 28, 38, 41, 42, 0, 44, -1, 55})
        EXPECT_FALSE(CreateFilterOfKind(gap)) << gap;
}

TEST_F(FilterFrameworkTest, BaseSlotsAnswerTheirDefaults) {
    CInvert filter;
    CPlainParams params;
    EXPECT_EQ(filter.GetKind(), 0);
    EXPECT_EQ(filter.GetNameStringId(), 8134);
    EXPECT_EQ(filter.SupportsBanding(), 0);
    EXPECT_EQ(filter.UsesSeparateOutput(), 0);
    EXPECT_EQ(filter.UseAccelerated(params), 0);
    EXPECT_EQ(filter.SupportsHighBitDepth(params), 0);
    EXPECT_EQ(filter.GetBandOverlap(100, params), 0);
    EXPECT_EQ(filter.supportedFormats, std::vector<int>{40});
    int fallBack = 0;
    EXPECT_FALSE(filter.ApplyAccelerated(Card(2, 2, 24), params, &fallBack));
    EXPECT_FALSE(GetOpenCLProgramCache());
    // With nothing listed there is no format to convert to, so the conversion gives an empty
    // result. High bit depth support follows the same list: {40} answers 0 and {40, 296} answers
    // 1.
    filter.supportedFormats.clear();
    EXPECT_FALSE(filter.ConvertToSupportedFormat(Card(2, 2, 24), params));
    filter.supportedFormats = {40, 296};
    EXPECT_EQ(filter.SupportsHighBitDepth(params), 1);
}

TEST_F(FilterFrameworkTest, ApplyOnGPUWithoutARunnerIsEmpty) {
    SetFilterGpuRunner(nullptr);
    CInvert filter;
    bool called = false;
    EXPECT_FALSE(
        filter.ApplyOnGPU(Card(4, 4, 32), D2D1_SIZE_U{4, 4},
                          [&](const std::shared_ptr<CDirect2DContextWrapper>&, ID2D1Bitmap1*) {
                              called = true;
                              return ComPtr<ID2D1Effect>();
                          }));
    EXPECT_FALSE(called);
}

TEST_F(FilterFrameworkTest, KeepCacheZeroEmptiesTheCachesAndOneKeepsThem) {
    CInvert filter;
    // GetHSLCache takes no image argument and builds from currentInput, so that must be set first.
    filter.currentInput = Card(4, 3, 24);
    ASSERT_TRUE(filter.GetHSLCache(nullptr, nullptr));
    filter.blurCache.Store(Card(2, 2, 24), 3.0f);
    filter.cachedImages[0] = Card(2, 2, 24);
    filter.SetKeepCache(1);
    EXPECT_EQ(filter.keepCache, 1);
    EXPECT_TRUE(filter.hslCache);
    EXPECT_TRUE(filter.blurCache.IsValidFor(3.0f));
    // Zero acts at once and does not wait for the next run. It drops the caches only; the input
    // needs ReleaseIntermediate.
    filter.SetKeepCache(0);
    EXPECT_EQ(filter.keepCache, 0);
    EXPECT_FALSE(filter.hslCache);
    EXPECT_FALSE(filter.blurCache.IsValidFor(3.0f));
    EXPECT_EQ(filter.blurCache.Key(), CFilterCacheSlot::kEmptyKey);
    EXPECT_FALSE(filter.cachedImages[0]);
    EXPECT_FALSE(filter.ownedArrays) << "the owned-array table is never made";
    EXPECT_TRUE(filter.currentInput) << "the caches leave the input alone";
    filter.ReleaseIntermediate();
    EXPECT_FALSE(filter.currentInput);
}

TEST_F(FilterFrameworkTest, HSLCacheIsRebuiltForAnotherImage) {
    CInvert filter;
    filter.currentInput = Card(4, 3, 24);
    const HSLTriple* first = filter.GetHSLCache(nullptr, nullptr);
    ASSERT_TRUE(first);
    EXPECT_EQ(filter.GetHSLCache(nullptr, nullptr), first) << "the same image hits";
    // The pointer in first belongs to the old planes, so it is not used again once another image
    // has replaced them; the new planes are told by their size.
    filter.currentInput = Card(8, 6, 24);
    ASSERT_TRUE(filter.GetHSLCache(nullptr, nullptr));
    EXPECT_EQ(filter.hslCache->width, 8);
    EXPECT_EQ(filter.hslCache->height, 6);
}

TEST(OutputByteGuard, RefusesPastTwoGigabytes) {
    EXPECT_TRUE(IsOutputSizeAllowed(1, 1, 24));
    EXPECT_TRUE(IsOutputSizeAllowed(16384, 16383, 64));  // 131072 x 16383 bytes
    EXPECT_FALSE(IsOutputSizeAllowed(16384, 16384, 64)); // 2^31 bytes, one past the limit
    EXPECT_FALSE(IsOutputSizeAllowed(0, 5, 24));
    EXPECT_FALSE(IsOutputSizeAllowed(5, -1, 24));
    // The byte count must be worked out in more than 32 bits: 40,000,000,000 cut to 32 bits is
    // 1,345,294,336, which would look small enough.
    EXPECT_FALSE(IsOutputSizeAllowed(100000, 100000, 32));
}
