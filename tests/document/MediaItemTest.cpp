// The media items' own rules: names, file states, the project entry's duration, the still
// format texts, the tooltips of each kind and state, the large-GIF deferral and the time
// scaling kept beside the decode service.
#include "MediaTestSupport.h"
#include "document/AudioInfoDecodeService.h"
#include "document/EngineMediaProber.h"
#include "document/MediaInfoManager.h"
#include "platform/win/ShellPath.h"

#include <fcntl.h>

namespace {

// Adds nothing to the fixture but gives these tests their own suite name. The tests declared with
// plain TEST work on texts and values alone and need no scratch folder or fakes.
class MediaItemTest : public MediaTest {};

TEST(MediaItemNames, SplitNameAndUpperCasedExtensionFromThePath) {
    // Both kinds of slash end a folder, and only the part after the last dot counts, so a.b.gif
    // gives GIF. A name without a dot is its own extension: plain becomes PLAIN.
    struct Case {
        const wchar_t* path;
        const wchar_t* name;
        const wchar_t* extension;
    } const cases[] = {
        {L"/clips/holiday.mp4", L"holiday.mp4", L"MP4"},
        {L"/clips/a.b.gif", L"a.b.gif", L"GIF"},
        {L"noseparator.mov", L"noseparator.mov", L"MOV"},
        {L"/clips/README", L"README", L"README"},
        {L"/clips/plain", L"plain", L"PLAIN"},
        {L"C:\\old\\win.wmv", L"win.wmv", L"WMV"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.path).ToUtf8());
        const CVideoInfo item(c.path);
        EXPECT_EQ(item.GetFileName(), CString(c.name));
        EXPECT_EQ(item.GetExtension(), CString(c.extension));
    }
}

TEST_F(MediaItemTest, TheBaseRefreshTellsMissingFromUnreadableAndNeverFinishes) {
    // The file is made first and removed again, so the path is well formed and just has nothing
    // behind it.
    const CString vanished = folder.File("gone.mp4");
    ::unlink(vanished.ToUtf8().c_str());
    ::mkdir((folder.path + "/folder.mp4").c_str(), 0700);
    // A folder and a pipe exist but are not regular files, which makes them unreadable rather than
    // missing. Nothing writes to the pipe, so a refresh that opened it for a blocking read would
    // hang the test. A relative name counts as missing.
    struct Case {
        CString path;
        int state;
        bool result;
    } const cases[] = {
        {folder.File("here.mp4", 1234), MediaLoadState::NotProbed, true},
        {vanished, MediaLoadState::Missing, false},
        {folder.Path("folder.mp4"), MediaLoadState::Unreadable, false},
        {folder.Fifo("pipe.mp4"), MediaLoadState::Unreadable, false},
        {CString(L"relative/name.mp4"), MediaLoadState::Missing, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.ToUtf8());
        CVideoInfo item(c.path);
        // The qualified call runs the base class's own version, whatever the video kind adds to
        // it.
        EXPECT_EQ(item.CMediaInfo::RefreshFileState(), c.result);
        EXPECT_EQ(item.GetLoadState(), c.state);
        EXPECT_EQ(item.IsProbed(), 0) << "the base part never finishes a load";
        if (c.result) {
            EXPECT_EQ(item.GetFileSize(), 1234u);
        }
    }
}

TEST_F(MediaItemTest, AFinishedItemRefusesRefreshAndLoad) {
    CAudioInfo item(folder.File("song.mp3"));
    // Finished is set by hand, without a load, so the refusals below can only come from this flag
    // and not from the state, which is still NotProbed.
    item.SetProbed(1);
    EXPECT_FALSE(item.CMediaInfo::RefreshFileState());
    EXPECT_FALSE(item.CMediaInfo::Load(0));
    EXPECT_FALSE(item.CMediaInfo::Load(1));
    // The file is there and readable, yet the refused calls return false and leave the state as it
    // was.
    EXPECT_EQ(item.GetLoadState(), MediaLoadState::NotProbed);
    CAudioInfo fresh(folder.File("fresh.mp3"));
    // On an unfinished item the base load only opens the work: it succeeds and leaves the state at
    // Probing, with no facts taken.
    EXPECT_TRUE(fresh.CMediaInfo::Load(0));
    EXPECT_EQ(fresh.GetLoadState(), MediaLoadState::Probing);
}

TEST_F(MediaItemTest, WritesTheDurationAsFramesAtThirtyPerSecond) {
    // The fraction of a frame is cut off, not rounded: 0.999 s is 29.97 frames and gives 29, and
    // 61.05 s is 1831.5 frames and gives 1831.
    struct Case {
        double seconds;
        int frames;
    } const cases[] = {{2.5, 75}, {0.999, 29}, {4.0, 120}, {0.0, 0}, {61.05, 1831}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        CAudioInfo item(folder.File("d.mp3"));
        CMediaProbeResult facts;
        facts.duration = c.seconds;
        item.TakeProbeResult(facts);
        Json::Value entry;
        item.WriteJson(entry, 0);
        EXPECT_TRUE(entry["duration"].isIntegral());
        EXPECT_EQ(entry["duration"].asInt(), c.frames);
    }
}

TEST(MediaItemFormats, ClassifiesTypeNamesInTheirSearchWindows) {
    // The match is case-sensitive, and a text without a known name falls back to JPG, so "png
    // File" and "WEBP File" both end there. The WMV text does not contain those letters and is
    // known by its wording. NEF shares the CR2 code, which has no display name.
    struct Case {
        const wchar_t* typeName;
        const char* code;
        const wchar_t* display;
    } const cases[] = {
        {L"PNG File", "PNG", L"PNG"},
        {L"Bitmap image", "BMP", L"BMP"},
        {L"JPEG image", "JPG", L"JPG"},
        {L"TIF File", "TIFF", L"TIF"},
        {L"TIFF File", "TIFF", L"TIF"},
        {L"NEF File", "CR2", L""},
        {L"", "JPG", L"JPG"},
        // The only "PNG" lies before the last 9 characters: no match, the default applies.
        {L"PNG of a long description", "JPG", L"JPG"},
        // Exactly 9 characters: the whole text is searched.
        {L"PNG Image", "PNG", L"PNG"},
        {L"Windows Media Audio/Video file", "WMV", L"WMV"},
        {L"QorC File", "QorC", L"QorC"},
        {L"GIF File", "GIF", L"GIF"},
        {L"WEBP File", "JPG", L"JPG"},
        {L"png File", "JPG", L"JPG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.typeName).ToUtf8());
        const std::uint32_t code = ImageFormatCodeFromTypeName(c.typeName);
        EXPECT_EQ(code, MakeImageFormatCode(c.code));
        EXPECT_EQ(ImageFormatDisplayName(code), CString(c.display));
    }
    // The first letter sits in the lowest byte: P is 0x50, N is 0x4E and G is 0x47. A three-letter
    // code leaves the top byte zero, while TIFF and QorC fill all four.
    EXPECT_EQ(MakeImageFormatCode("PNG"), 0x474E50u);
}

TEST(MediaItemFormats, TheTypeNameIsTheUpperCasedExtensionAndGivesTheFormatText) {
    // The extension is looked for in the file name only, so the dot in the folder p.dir does not
    // count. Unlike an item's GetExtension, a name without a dot gives an empty type name, which
    // then falls to the JPG default. NEF has no display name, hence the text that begins with a
    // space.
    struct Case {
        const wchar_t* path;
        const wchar_t* typeName;
        const wchar_t* formatText;
    } const cases[] = {
        {L"/p/a.png", L"PNG File", L"PNG Image"},   {L"/p/b.tif", L"TIF File", L"TIF Image"},
        {L"/p/c.jpeg", L"JPEG File", L"JPG Image"}, {L"/p/d.nef", L"NEF File", L" Image"},
        {L"/p/noextension", L"", L"JPG Image"},     {L"/p.dir/plain", L"", L"JPG Image"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.path).ToUtf8());
        EXPECT_EQ(GetFileTypeName(c.path), CString(c.typeName));
        EXPECT_EQ(ImageFormatText(c.path), CString(c.formatText));
    }
}

// Facts as a probe gives them, then the item's tooltip in each state.
TEST_F(MediaItemTest, WordsEachKindsTooltipInEveryState) {
    // The percent signs are deliberate test data: a tooltip that passed the name on as a format
    // string would lose them or read arguments that are not there.
    const CString path = folder.File("clip%s%n.mp4", 2048);
    CMediaProbeResult facts;
    // 65.5 s is 1 minute, 5 seconds and half a second, which is 15 frames at 30 per second:
    // 0:01:05;15.
    facts.duration = 65.5;
    facts.width = 1920;
    facts.height = 1080;
    CVideoInfo video(path);
    CAudioInfo audio(path);
    CImageInfo image(path);
    // The three kinds share one file and one set of facts, so differences between the tooltips
    // come from the kind. The casts give the braced list a single element type, which the loop
    // needs.
    for (CMediaInfo* item : {static_cast<CMediaInfo*>(&video), static_cast<CMediaInfo*>(&audio),
                             static_cast<CMediaInfo*>(&image)}) {
        // The refresh has to run while the item is unfinished, since a finished one refuses it.
        item->CMediaInfo::RefreshFileState();
        item->TakeProbeResult(facts);
    }
    const CString name = L"clip%s%n.mp4";
    EXPECT_EQ(video.GetTooltipText(), L"Name:        " + name +
                                          L"\nFile Size:   2.00 KB\nDuration:    0:01:05;15\n"
                                          L"Dimensions:  1920x1080");
    // Without a Dimensions line the longest label is shorter, so the values line up one column
    // further left than in the other two tooltips.
    EXPECT_EQ(audio.GetTooltipText(),
              L"Name:       " + name + L"\nFile Size:  2.00 KB\nDuration:   0:01:05;15");
    EXPECT_EQ(image.GetTooltipText(),
              L"Name:        " + name + L"\nFile Size:   2.00 KB\nDimensions:  1920x1080");
    struct Case {
        int state;
        const wchar_t* why;
    } const failed[] = {{MediaLoadState::Missing, L"File not found."},
                        {MediaLoadState::Unsupported, L"File not supported."},
                        {MediaLoadState::Unreadable, L"File not supported."}};
    for (const Case& c : failed) {
        SCOPED_TRACE(c.state);
        for (CMediaInfo* item : {static_cast<CMediaInfo*>(&video), static_cast<CMediaInfo*>(&audio),
                                 static_cast<CMediaInfo*>(&image)}) {
            // Changing the state alone is enough: the item took its size, duration and dimensions
            // earlier, but a failed state replaces those lines with the reason.
            item->SetLoadState(c.state);
            EXPECT_EQ(item->GetTooltipText(), L"Name:  " + name + L"\n" + c.why);
        }
    }
}

TEST_F(MediaItemTest, DefersAGifAboveOneHundredMillionBytesToTheLoad) {
    // The limit is a decimal hundred million and is itself still allowed: one byte more defers a
    // GIF, while a video of that same size is read at once.
    struct Case {
        const char* name;
        off_t bytes;
        int deferred;
    } const cases[] = {
        {"big.gif", 100000001, 1},
        {"edge.gif", 100000000, 0},
        {"big.mp4", 100000001, 0},
    };
    CTDocument document;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Sparse: the size without the bytes.
        const std::string path = folder.path + "/" + c.name;
        const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        // Extending an empty file sets its length without writing data, so the large cases cost
        // almost no disk space or time.
        ASSERT_EQ(::ftruncate(fd, c.bytes), 0);
        ::close(fd);
        // The prober is shared by the three cases and its counter keeps running, so each case
        // compares against its own starting value.
        const int headersBefore = prober->headers.load();
        CMediaInfoManager::ItemList items;
        std::vector<CString> rejected;
        document.GetMediaInfoManager()->CreateItemsForFiles({CString(path.c_str())}, 0, items,
                                                            rejected);
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0]->IsDecodeSkipped(), c.deferred);
        EXPECT_EQ(prober->headers.load() - headersBefore, c.deferred ? 0 : 1);
        EXPECT_EQ(items[0]->GetWidth(), c.deferred ? 0 : 1920) << "facts only when read";
        // Stands in for the later load: skipping the header at import does not stop the item from
        // being probed, and the deferred GIF gets its width here.
        EXPECT_TRUE(items[0]->ProbeWith(*prober, 0));
        EXPECT_EQ(items[0]->GetWidth(), 1920) << "the load takes the facts";
    }
}

// Fails for a file that is not there, as a decoder would.
class FileProber : public FakeProber {
public:
    // A missing file ends the expression before the base class runs, so such a probe is not
    // counted in calls or recorded in order.
    bool Probe(const CMediaInfo& item, CMediaProbeResult& out) override {
        struct stat st {};
        return ::stat(item.GetPath().ToUtf8().c_str(), &st) == 0 && FakeProber::Probe(item, out);
    }
};

TEST_F(MediaItemTest, AFileThatVanishesBeforeItsLoadEndsMissingAndOneItCannotReadUnsupported) {
    CVideoInfo gone(folder.File("gone.mp4"));
    // The file passes its check first and is removed only afterwards, which puts the loss between
    // the refresh and the load.
    ASSERT_TRUE(gone.CMediaInfo::RefreshFileState());
    ::unlink(gone.GetPath().ToUtf8().c_str());
    FileProber files;
    EXPECT_FALSE(gone.ProbeWith(files, 0));
    // Both probes in this test return false, so the prober's answer cannot tell the cases apart.
    // What differs is the file: it is gone here, while broken.mp4 still exists and the fake
    // refuses it by its name.
    EXPECT_EQ(gone.GetLoadState(), MediaLoadState::Missing);
    EXPECT_EQ(gone.IsProbed(), 1);
    CVideoInfo broken(folder.File("broken.mp4"));
    EXPECT_FALSE(broken.ProbeWith(*prober, 0));
    EXPECT_EQ(broken.GetLoadState(), MediaLoadState::Unsupported);
    EXPECT_EQ(broken.IsProbed(), 1);
    EXPECT_FALSE(broken.ProbeWith(*prober, 0)) << "a finished item is never probed again";
}

TEST_F(MediaItemTest, AnImportOfHundredsReadsTheirHeadersInOrderAndLeavesTheProbesToTheWorker) {
    std::vector<CString> paths;
    // Each third path is a still, which mixes 100 images with 200 videos in one import.
    for (int i = 0; i < 300; ++i)
        paths.push_back(folder.File("clip" + std::to_string(i) + (i % 3 ? ".mp4" : ".png")));
    CTDocument document;
    CMediaInfoManager& bin = *document.GetMediaInfoManager();
    std::vector<CString> rejected;
    bin.ImportFiles(paths, rejected, 0);
    ASSERT_TRUE(rejected.empty());
    ASSERT_EQ(bin.GetCount(), 300);
    EXPECT_EQ(prober->headers.load(), 300);
    // The counter can be checked without a race because the test clock keeps the workers parked in
    // their timed waits until they are stopped.
    EXPECT_EQ(prober->calls.load(), 0) << "the import itself decodes nothing";
    // Ids follow the order of the paths, whatever order the header reads ran in.
    for (int i = 0; i < 300; ++i) {
        // Looking the item up by its path ties the id to the position in the list: the file at
        // index 7 must have id 7. Reading a header does not count as a probe, so the state is
        // still NotProbed.
        const CMediaInfo* item = bin.FindByPath(paths[size_t(i)]);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->GetId(), i);
        EXPECT_EQ(item->GetLoadState(), MediaLoadState::NotProbed);
    }
    // The whole import is waiting, one entry for each file, as no worker has taken anything from
    // the queue yet.
    EXPECT_EQ(bin.GetProbeQueue().GetPendingCount(), 300u);
    bin.StopWorkers();
}

TEST(MediaItemRotation, ReadsTheLeadingInteger) {
    // Reading stops at the first character that is not a digit, after an optional minus sign. No
    // digits at the start gives 0, and a leading space is not skipped, so " 90" is 0 as well.
    struct Case {
        const wchar_t* text;
        int angle;
    } const cases[] = {{L"90", 90},   {L"270 deg", 270}, {L"abc", 0}, {L"", 0},
                       {L"-90", -90}, {L" 90", 0},       {L"45x", 45}};
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.text).ToUtf8());
        EXPECT_EQ(LeadingInteger(c.text), c.angle);
    }
}

TEST(MediaTimeScaling, DividesThousandthsOfAFrameAndTruncates) {
    // The time is divided as a count of thousandths of a frame. 1 s and 1 frame is 31,000, and a
    // third of it is 10,333: 10 frames and 333 thousandths. At rate 25 the 55,500 of the fifth
    // case double to 111,000, or 4 s and 11 frames. The keep flag and a speed of 0 both return the
    // time unchanged.
    struct Case {
        CTimeStamp time;
        int keep;
        double speed;
        CTimeStamp expected;
    } const cases[] = {
        {CTimeStamp(10, 0), 0, 2.0, CTimeStamp(5, 0)},
        {CTimeStamp(10, 0), 0, 3.0, CTimeStamp(3, 10, 0)},
        {CTimeStamp(10, 0), 1, 3.0, CTimeStamp(10, 0)},
        {CTimeStamp(1, 1, 0), 0, 3.0, CTimeStamp(0, 10, 333)},
        {CTimeStamp(2, 5, 500, 25), 0, 0.5, CTimeStamp(4, 11, 0, 25)},
        {CTimeStamp(3, 0), 0, 0.0, CTimeStamp(3, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        CTimeStamp out;
        ScaleTimeBySpeed(c.time, out, c.keep, c.speed);
        EXPECT_EQ(out.seconds, c.expected.seconds);
        EXPECT_EQ(out.frames, c.expected.frames);
        EXPECT_EQ(out.thousandths, c.expected.thousandths);
        // The result starts out with a default rate, so the 25 in the fifth case must have been
        // carried over from the source time.
        EXPECT_EQ(out.rate, c.expected.rate);
    }
}

} // namespace
