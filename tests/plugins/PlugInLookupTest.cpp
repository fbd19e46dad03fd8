/*
 * Checks how the manager picks a decoder for an image. StartWith installs the modules, starts the
 * manager and scans; Open then asks for a decoder by path, with an optional preferred one and a
 * strict flag. The extension leads to the decoders that list it, with special handling for TIFF
 * names, and non-strict calls may probe others. The last test runs the same path from several
 * threads and uses the count of open images to show that no handle is left over.
 */
#include "tests/plugins/PlugInTestSupport.h"

#include <atomic>
#include <thread>
#include <vector>

namespace {

// The first letter is in the low byte, so the code lies in memory as readable text. Three-letter
// names are padded with a blank: this one is 0x20474E50.
constexpr std::uint32_t kPng = 'P' | ('N' << 8) | ('G' << 16) | (' ' << 24);
constexpr std::uint32_t kJpeg = 'J' | ('P' << 8) | ('E' << 16) | ('G' << 24);

class PlugInLookupTest : public PlugInTest {
protected:
    // The modules must be in place before the scan. Each variant used here has to yield exactly
    // one decoder, otherwise the count check fails.
    void StartWith(std::initializer_list<const char*> variants) {
        for (const char* variant : variants)
            Install(variant);
        Start({"a"});
        ASSERT_EQ(m_manager->Scan(kDecoderKind), static_cast<int>(variants.size()));
    }
    // An empty path is passed on as null. Without a handle address the caller learns which decoder
    // would open the image but keeps nothing open.
    ID_PlugIn* Open(const std::wstring& path, ID_PlugIn* preferred, int strict,
                    std::uint64_t* handle = nullptr) {
        ImageOpenParams params{};
        params.path = path.empty() ? nullptr : path.c_str();
        return m_manager->OpenImage(&params, preferred, handle, strict);
    }
};

TEST_F(PlugInLookupTest, ExtensionsAndFormats) {
    StartWith({"std", "png_b", "cr2"});
    struct Case {
        const wchar_t* path;
        std::uint32_t expected;
    };
    // Case does not matter, and the dot must be in the last part of the path: in "/m.png/a" it
    // belongs to the folder and gives no format.
    const Case cases[] = {
        {L"/m/a.JPG", kJpeg},     {L"/m/a.jpg", kJpeg},     {L"/m/a.Jpeg", kJpeg},
        {L"/m/a.png", kPng},      {L"/m/a", kNoFormat},     {L"/m/a.", kNoFormat},
        {L"/m/a.bmp", kNoFormat}, {L"/m.png/a", kNoFormat},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::wstring(c.path).size());
        EXPECT_EQ(m_manager->GetFormatIdForExtension(c.path), c.expected);
    }
    EXPECT_EQ(m_manager->GetFormatIdForExtensionText(L"cr2"), kCanonRaw2Format);
    int index = -1;
    EXPECT_EQ(m_manager->FindDecoderForFormat(kPng, &index), Decoder(L"id_b.apl"));
    EXPECT_EQ(index, 0);
    EXPECT_EQ(m_manager->FindDecoderForFormat(kJpeg, &index), Decoder(L"IDE_QorStd.apl"));
    EXPECT_EQ(index, 0);
    EXPECT_EQ(m_manager->FindDecoderForFormat(kNoFormat), nullptr);
    // A switched-off decoder takes no part.
    Decoder(L"id_b.apl")->ClearFlag(PlugIn::kEnabled);
    // Both decoders list PNG. With the first one off the other takes over, and the index changes
    // to 1 because PNG is its second format.
    EXPECT_EQ(m_manager->FindDecoderForFormat(kPng, &index), Decoder(L"IDE_QorStd.apl"));
    EXPECT_EQ(index, 1);
}

TEST_F(PlugInLookupTest, OpenOrderOfTheDecodersListingTheExtension) {
    StartWith({"std", "png_b"});
    const std::wstring image = MakeImage("one.png");
    EXPECT_EQ(Open(image, nullptr, 1), Decoder(L"id_b.apl"));
    EXPECT_EQ(Open(image, Decoder(L"IDE_QorStd.apl"), 1), Decoder(L"IDE_QorStd.apl"));
    Decoder(L"id_b.apl")->ClearFlag(PlugIn::kEnabled);
    EXPECT_EQ(Open(image, nullptr, 1), Decoder(L"IDE_QorStd.apl"));
    // Without a handle address the image is opened and closed again.
    EXPECT_EQ(m_quarantine->OpenImageCount(), 0u);
    // Starts at a value that is not 0, so the checks below show that the call really wrote it.
    std::uint64_t handle = 7;
    EXPECT_EQ(Open(image, nullptr, 1, &handle), Decoder(L"IDE_QorStd.apl"));
    EXPECT_NE(handle, 0u);
    EXPECT_EQ(m_quarantine->OpenImageCount(), 1u);
    EXPECT_EQ(Decoder(L"IDE_QorStd.apl")->CloseImage(handle), 0);
    EXPECT_EQ(m_quarantine->OpenImageCount(), 0u);
    // A file no decoder can open: every try fails, the handle stays 0.
    EXPECT_EQ(Open(Folder("other") + L"/missing.png", nullptr, 1, &handle), nullptr);
    EXPECT_EQ(handle, 0u);
}

TEST_F(PlugInLookupTest, TiffFilesGoToTheCanonRaw2DecoderFirst) {
    StartWith({"std", "cr2"});
    const std::wstring tiff = MakeImage("scan.tiff");
    // The cr2 decoder wins even over the caller's preferred one, which for a PNG would have come
    // first.
    EXPECT_EQ(Open(tiff, Decoder(L"IDE_QorStd.apl"), 1), Decoder(L"ID_CR2.apl"));
    EXPECT_EQ(Open(MakeImage("scan.TIF"), nullptr, 1), Decoder(L"ID_CR2.apl"));
}

TEST_F(PlugInLookupTest, WithoutTheCanonRaw2DecoderTheCallersChoiceIsNotTriedFirst) {
    StartWith({"std"});
    const std::wstring tiff = MakeImage("scan.tif");
    // No decoder here claims "tif", and for this extension the preferred one gets no early try, so
    // a strict call finds nothing.
    EXPECT_EQ(Open(tiff, Decoder(L"IDE_QorStd.apl"), 1), nullptr);
}

TEST_F(PlugInLookupTest, ProbingTakesLoadedDecodersOnly) {
    StartWith({"std", "png_b"});
    const std::wstring odd = MakeImage("odd.zzz");
    EXPECT_EQ(Open(odd, nullptr, 0), nullptr); // unloaded after the scan: not probed
    ASSERT_EQ(m_manager->LoadByFileName(L"IDE_QorStd.apl"), 0);
    EXPECT_EQ(Open(odd, nullptr, 0), Decoder(L"IDE_QorStd.apl"));
    EXPECT_EQ(Open(odd, nullptr, 1), nullptr); // strict: only decoders claiming "zzz"
}

TEST_F(PlugInLookupTest, AFileWithoutExtension) {
    {
        CFallbackRegKey key(HKEY_CURRENT_USER, kPlugInBaseKey);
        const BYTE on = 1;
        key.SetBinary(L"IgnoreFileExtension", &on, 1);
    }
    StartWith({"std", "png_b"});
    ASSERT_EQ(m_manager->GetIgnoreFileExtension(), 1);
    const std::wstring bare = MakeImage("bare");
    EXPECT_EQ(m_manager->GetFormatIdForExtension(bare.c_str()), kNoFormat);
    // Strict with IgnoreFileExtension: the standard decoder once it is loaded.
    EXPECT_EQ(Open(bare, nullptr, 1), nullptr);
    ASSERT_EQ(m_manager->LoadByFileName(L"IDE_QorStd.apl"), 0);
    EXPECT_EQ(Open(bare, nullptr, 1), Decoder(L"IDE_QorStd.apl"));
    // The preferred decoder is tried although it has not been loaded since the scan.
    EXPECT_EQ(Open(bare, Decoder(L"id_b.apl"), 1), Decoder(L"id_b.apl"));
    // A folder is never given to it.
    EXPECT_EQ(Open(Folder("images"), nullptr, 1), nullptr);
}

TEST_F(PlugInLookupTest, ThreadsDecodeThroughOneDecoderAtOnce) {
    StartWith({"std"});
    ID_PlugIn* decoder = Decoder(L"IDE_QorStd.apl");
    std::vector<std::wstring> images;
    // Length and letter differ for each image, 100 times 'a' up to 103 times 'd', so the threads
    // do not share their input.
    for (int i = 0; i < 4; ++i)
        images.push_back(
            MakeImage("t" + std::to_string(i) + ".png", std::string(100 + i, 'a' + i)));
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            // Holds this thread's first output, with 0 meaning none yet. Later rounds must repeat
            // it, which would fail if another thread's image got mixed in.
            std::uint32_t first = 0;
            for (int round = 0; round < 25; ++round) {
                std::uint64_t handle = 0;
                ImageOpenParams params{};
                params.path = images[t].c_str();
                if (m_manager->OpenImage(&params, nullptr, &handle, 1) != decoder)
                    continue;
                // The first word carries the request in and the answer out: the decoder must
                // confirm single decoding there before PageDecode is called.
                std::uint32_t page[20] = {kPageInfoRequestSingleDecode};
                std::uint32_t output = 0;
                if (decoder->GetPageInfo(handle, 0, page) == 0 &&
                    (page[0] & kPageInfoSingleDecode) != 0 &&
                    decoder->PageDecode(handle, nullptr, &output) == 0 &&
                    (first == 0 || output == first)) {
                    first = output;
                    ++good;
                }
                // Runs after a failed decode as well, so the open count can return to 0.
                decoder->CloseImage(handle);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    // Four threads of 25 rounds each. The joins come first, so that no round is still running when
    // the totals are read.
    EXPECT_EQ(good.load(), 100);
    EXPECT_EQ(m_quarantine->OpenImageCount(), 0u);
}

} // namespace
