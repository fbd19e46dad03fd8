/*
 * Builds small version-2.0 archives with WriteLegacyProject, runs them through
 * CLegacyProjectConverter and checks each stage of the result. Read puts the archive into a
 * temporary folder and returns the result code, leaving the model in the converter for inspection;
 * Convert goes on to write the project file and parses its JSON back. A clip is kept only if its
 * media exists on disk, so the fixture creates the named files first. The last test carries a
 * converted project on into a CTDocument, which needs global services and factories installed
 * before the load and put back after it.
 */
#include "LegacyArchiveWriter.h"
#include "controls/DpiScale.h"
#include "document/ElementFactories.h"
#include "document/LegacyProjectConverter.h"
#include "document/MediaBinLinks.h"
#include "document/MediaInfo.h"
#include "document/ProjectFile.h"
#include "document/TAudio.h"
#include "document/TCaption.h"
#include "document/TDocument.h"
#include "document/TTrack.h"
#include "document/TVideo.h"
#include "document/TextInfo.h"
#include "document/TrackElementFactory.h"
#include "platform/mfc/TestSupport.h"
#include "platform/win/Registry.h"
#include "platform/win/TextConversion.h"
#include "properties/PropertyController.h"
#include "properties/TransitionProperty.h"
#include "settings/Options.h"
#include "shell/MultiLanguage.h"
#include "tests/platform/win/TempFolder.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <json/reader.h>
#include <memory>
#include <sys/stat.h>

namespace {

// Gives each test its own folder, registry path, options and converter. GoogleTest makes a new
// fixture object for each test, so a model read in one test does not reach the next.
class LegacyProjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        CDpiScale::SetScreenDpi(96, 96);
        SetMultiLanguage(std::make_shared<CMultiLanguage>());
        // Closed before the path changes, so that a store opened earlier under another path is not
        // used for this test's settings.
        RegistryCloseStore();
        env = std::make_unique<ScopedEnv>("QOR_REGISTRY_PATH", folder.File("registry.sqlite3"));
        settings = std::make_unique<COptions>(L"Software\\Qor Systems\\Kestra Reelforge\\40");
        SetOptions(settings.get());
        SetTempFolder(folder.File("temp"));
        // The content is not real media; for the converter it is enough that the files exist. The
        // name gone.mp4 is left out on purpose, as the tests use it for media that is missing.
        for (const char* name : {"a.mp4", "b.mp4", "c.mp4", "song.wav", "voice.MP3"})
            Touch(name);
    }
    void TearDown() override {
        // The global pointer is cleared before the options it points to are destroyed.
        SetOptions(nullptr);
        settings.reset();
        RegistryCloseStore();
        env.reset();
        SetMultiLanguage(nullptr);
    }
    // Replaces the folder under which converted projects are written. It works on the fixture's
    // settings, so they must have been created already; a test may call it again to override the
    // choice made in SetUp.
    void SetTempFolder(const std::string& path) {
        LockedHolderGuard<CAdvancedOptions> guard(settings->GetAdvancedOptions());
        guard.LockOptionsGroup()->tempFolder = Utf8ToWide(path);
    }
    // Creates a small file in the test folder and returns its full path. The unnamed stream closes
    // at the end of its statement, so the file is complete on return.
    std::string Touch(const std::string& name) {
        std::ofstream(folder.File(name)) << "media";
        return folder.File(name);
    }
    // Writes the spec as an archive and reads it with the shared converter. The reset comes first
    // because some tests call this in a loop, and tracks or media of the previous case would
    // otherwise mix with the new ones.
    int Read(const LegacyProjectSpec& spec) {
        const std::string path = folder.File("project.rfpj");
        std::ofstream(path, std::ios::binary) << WriteLegacyProject(spec);
        converter.Reset();
        return converter.ReadLegacyProject(Utf8ToWide(path));
    }
    // Reads, writes and parses the converted file back.
    Json::Value Convert(const LegacyProjectSpec& spec) {
        // EXPECT is used here because the ASSERT macros return without a value, which does not
        // compile in a function that returns one.
        EXPECT_EQ(Read(spec), kLegacyProjectRead);
        CString out;
        EXPECT_TRUE(converter.WriteCurrentProject(out));
        std::ifstream file(out.ToUtf8());
        Json::Value root;
        Json::CharReaderBuilder builder;
        std::string errors;
        EXPECT_TRUE(Json::parseFromStream(builder, file, &root, &errors)) << errors;
        return root;
    }
    // The lookup is on a const value, so a missing member reads as null and is not added. The
    // result refers into root, which must therefore outlive it.
    static const Json::Value& Track(const Json::Value& root, int index) {
        return root["timeline"]["tracks"][index];
    }
    // A video clip of a file in the test folder. The in- and out-points stay at the spec's 0 and 1
    // second unless the test sets them.
    LegacyClipSpec Video(float begin, float end, const char* name = "a.mp4") {
        LegacyClipSpec clip;
        clip.kind = 1;
        clip.begin = begin;
        clip.end = end;
        clip.path = folder.File(name);
        return clip;
    }

    // Declared first and so destroyed last, after the converter, the settings and the environment
    // override that use paths inside it.
    TempFolder folder;
    std::unique_ptr<ScopedEnv> env;
    std::unique_ptr<COptions> settings;
    CLegacyProjectConverter converter;
};

// The archive body is the same in each case, so the version text alone decides the result. Version
// 1 has a result of its own, apart from the one for unknown versions.
TEST_F(LegacyProjectTest, VersionKeys) {
    struct Case {
        const char* version;
        int result;
    };
    for (const Case c : {Case{"2.0", kLegacyProjectRead}, Case{"2.0.3.100", kLegacyProjectRead},
                         Case{"20.1", kLegacyUnknownVersion}, Case{"1.0.0", kLegacyVersion1},
                         Case{"2", kLegacyUnknownVersion}, Case{"", kLegacyUnknownVersion}}) {
        SCOPED_TRACE(c.version);
        LegacyProjectSpec spec;
        spec.version = c.version;
        EXPECT_EQ(Read(spec), c.result);
    }
    EXPECT_EQ(MakeLegacyVersionKey(L"20.1"), CString(L"20.1"));
    EXPECT_EQ(MakeLegacyVersionKey(L"20.1.7"), CString(L"20.1."));
    EXPECT_EQ(MakeLegacyVersionKey(L"207"), CString());
    EXPECT_EQ(MakeLegacyVersionKey(L"2.0.1.5"), CString(L"2.0"));
}

TEST_F(LegacyProjectTest, AUtf16VersionTextIsRead) {
    LegacyArchiveWriter w;
    w.UnicodeText(u"2.0.1");
    const std::string path = folder.File("unicode.rfpj");
    // The version alone: the body is missing, so reading fails after the version passed.
    std::ofstream(path, std::ios::binary) << w.bytes;
    // A version that was not recognised would give kLegacyUnknownVersion, so this result also
    // tells that the UTF-16 text was decoded.
    EXPECT_EQ(converter.ReadLegacyProject(Utf8ToWide(path)), kLegacyReadFailed);
    LegacyProjectSpec spec;
    spec.version = "1.0.2";
    EXPECT_EQ(Read(spec), kLegacyVersion1);
}

TEST_F(LegacyProjectTest, AMissingFileFailsAndLeavesTheModel) {
    converter.Reset();
    EXPECT_EQ(converter.ReadLegacyProject(Utf8ToWide(folder.File("none.rfpj"))), kLegacyReadFailed);
    EXPECT_TRUE(converter.GetTracks().empty());
}

// The archive holds four tracks, and the converter puts a virtual one of kind 0 in front. Archive
// track i is therefore found at index i + 1, and with the default spec a track's index equals its
// kind.
TEST_F(LegacyProjectTest, FiveTracksTheFirstVirtual) {
    ASSERT_EQ(Read(LegacyProjectSpec{}), kLegacyProjectRead);
    ASSERT_EQ(converter.GetTracks().size(), 5u);
    EXPECT_EQ(converter.GetTracks()[0]->kind, 0);
    EXPECT_TRUE(converter.GetTracks()[0]->clips.empty());
    EXPECT_EQ(converter.GetTracks()[4]->kind, 4);
}

// Two of the four items stay. Neither picture exists on disk, but neither does gone.mp4, which is
// kept, so it is the extension that drops them and sets the unsupported flag. The upper-case MP3
// shows that the comparison ignores case.
TEST_F(LegacyProjectTest, MediaBinItemsByExtension) {
    LegacyProjectSpec spec;
    spec.media = {{2, 10, 3.0, folder.File("voice.MP3"), 0, 0},
                  {1, 20, 4.0, folder.File("photo.jpg"), 10, 10},
                  {1, 30, 5.0, folder.File("gone.mp4"), 320, 240},
                  {1, 40, 6.0, folder.File("other.png"), 10, 10}};
    ASSERT_EQ(Read(spec), kLegacyProjectRead);
    ASSERT_EQ(converter.GetMediaItems().size(), 2u);
    EXPECT_TRUE(converter.HasUnsupportedMedia());
    const auto& voice = *converter.GetMediaItems()[0];
    EXPECT_EQ(voice.videoFlag, 0);
    EXPECT_NE(voice.lastModification, 0);
    const auto& gone = *converter.GetMediaItems()[1];
    // A bin item whose file is missing stays, with a modification time of 0 and the size and
    // dimensions from the archive. Clips differ: one whose media is missing is dropped.
    EXPECT_EQ(gone.lastModification, 0);
    EXPECT_EQ(gone.width, 320);
    EXPECT_EQ(gone.fileSize, 30);
}

// Four clips go in and three come out. The separated sound lands on track 3 even though its kind
// field is 2, the caption on track 4, and the second video is dropped because gone.mp4 does not
// exist.
TEST_F(LegacyProjectTest, ClipsGoToTheirTracksAndMissingMediaIsDropped) {
    LegacyProjectSpec spec;
    LegacyClipSpec separated;
    separated.kind = 2;
    separated.separated = 1;
    separated.path = folder.File("a.mp4");
    LegacyClipSpec missing = Video(2, 3, "gone.mp4");
    LegacyClipSpec caption;
    caption.kind = 4;
    caption.text = "Hi";
    caption.weights = {400, 700};
    caption.italics = {0, 0};
    caption.underlines = {0, 1};
    spec.clips = {Video(0, 2), separated, missing, caption};
    ASSERT_EQ(Read(spec), kLegacyProjectRead);
    const auto& tracks = converter.GetTracks();
    EXPECT_EQ(tracks[1]->clips.size(), 1u);
    EXPECT_EQ(tracks[2]->clips.size(), 0u);
    ASSERT_EQ(tracks[3]->clips.size(), 1u);
    EXPECT_EQ(tracks[3]->clips[0]->typeName, CString(L"AUDIO"));
    ASSERT_EQ(tracks[4]->clips.size(), 1u);
    EXPECT_EQ(tracks[4]->clips[0]->text, CString(L"Hi"));
    // A caption has no media file, so the check for missing media must not drop it.
    EXPECT_EQ(tracks[4]->clips[0]->mediaFlag, 0);
}

// The archive stores a transition with the first clip only. When the next clip begins in the frame
// where the first one ends, the converter splits the transition into an end half and a begin half.
TEST_F(LegacyProjectTest, TransitionsPairAtFramePrecision) {
    struct Case {
        float nextBegin;
        bool pairs;
    };
    // 4.5 s is frame 135; 4.52 s is still frame 15 of second 4; 4.6 s is frame 17 (float 4.6
    // is just below it, 4.5999999).
    for (const Case c : {Case{4.5f, true}, Case{4.52f, true}, Case{4.6f, false}}) {
        SCOPED_TRACE(c.nextBegin);
        LegacyProjectSpec spec;
        LegacyClipSpec first = Video(1.0f, 4.5f);
        first.transition = LegacyTransitionSpec{3, 1.0};
        spec.clips = {first, Video(c.nextBegin, 8.0f, "b.mp4")};
        ASSERT_EQ(Read(spec), kLegacyProjectRead);
        const auto& clips = converter.GetTracks()[1]->clips;
        auto* a = dynamic_cast<CSimpleVideoElement20*>(clips[0].get());
        auto* b = dynamic_cast<CSimpleVideoElement20*>(clips[1].get());
        ASSERT_TRUE(a->endTransition);
        if (!c.pairs) {
            EXPECT_FALSE(b->beginTransition);
            // Without a partner the transition keeps its full second and gets no key.
            EXPECT_EQ(a->endTransition->duration, 1.0);
            EXPECT_TRUE(a->endTransition->connectionKey.IsEmpty());
            continue;
        }
        ASSERT_TRUE(b->beginTransition);
        // The key is the frame of the cut, 4 * 30 + 15 = 135. It is the same on both halves, and
        // each takes half of the one second.
        EXPECT_EQ(a->endTransition->connectionKey, CString(L"135"));
        EXPECT_EQ(b->beginTransition->connectionKey, CString(L"135"));
        EXPECT_EQ(a->endTransition->duration, 0.5);
        EXPECT_EQ(b->beginTransition->duration, 0.5);
        EXPECT_EQ(b->beginTransition->direction, 0);
        // The begin half must belong to the second clip, not to the first, with which the archive
        // stored the transition.
        EXPECT_EQ(b->beginTransition->owner, b);
    }
}

// The archive stores an index into a list of sizes. Index 5 gives 14, which is also the reset
// size, so it is the cases 0 and 15 that prove the list is used.
TEST_F(LegacyProjectTest, CaptionFontSizeIndex) {
    struct Case {
        std::int32_t index;
        std::int32_t size;
    };
    // Outside 0-15 the size stays the reset one.
    for (const Case c : {Case{0, 8}, Case{5, 14}, Case{15, 72}, Case{16, 14}, Case{-1, 14},
                         Case{0x7FFFFFFF, 14}}) {
        SCOPED_TRACE(c.index);
        LegacyProjectSpec spec;
        spec.fontSizeIndex = c.index;
        ASSERT_EQ(Read(spec), kLegacyProjectRead);
        EXPECT_EQ(converter.GetCaptionFontSize(), c.size);
        // The archive names Tahoma, yet the caption font stays Arial: the stored name is not taken
        // over.
        EXPECT_EQ(converter.GetCaptionFontName(), CString(L"Arial"));
    }
}

// The spec has a media item, a transition, audio points and caption lists, so the cuts also fall
// inside the optional parts and the counted lists.
TEST_F(LegacyProjectTest, BadArchivesFailCleanly) {
    LegacyProjectSpec spec;
    spec.media = {{1, 30, 5.0, folder.File("a.mp4"), 320, 240}};
    LegacyClipSpec sound;
    sound.kind = 2;
    sound.path = folder.File("song.wav");
    sound.points = {{0.0, 0}, {1.0, -20}};
    LegacyClipSpec caption;
    caption.kind = 4;
    caption.weights = caption.italics = caption.underlines = {400, 400};
    LegacyClipSpec video = Video(0, 4);
    video.transition = LegacyTransitionSpec{};
    spec.clips = {video, sound, caption};
    const std::string whole = WriteLegacyProject(spec);
    const std::string path = folder.File("cut.rfpj");
    // Every truncation ends in result 0; the whole file reads.
    for (std::size_t length = 0; length < whole.size(); ++length) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << whole.substr(0, length);
        converter.Reset();
        // ASSERT stops at the first length that fails; the message names it, which points to the
        // field where the cut fell.
        ASSERT_EQ(converter.ReadLegacyProject(Utf8ToWide(path)), kLegacyReadFailed)
            << "length " << length;
    }
    // Reads the same spec uncut, so the failures above come from the truncation and not from the
    // records themselves.
    EXPECT_EQ(Read(spec), kLegacyProjectRead);
}

TEST_F(LegacyProjectTest, HugeCountsAndUnknownKindsAreRefused) {
    LegacyProjectSpec unknown;
    LegacyClipSpec odd = Video(0, 1);
    // The known kinds are 1 to 4. A clip of another kind fails the whole read and is not just
    // skipped.
    odd.kind = 9;
    unknown.clips = {odd};
    EXPECT_EQ(Read(unknown), kLegacyReadFailed);

    // A media count of two billion and a clip count of two billion over a few bytes.
    LegacyArchiveWriter media;
    // Five texts, the version and four more, stand before the media count, so the huge count is
    // the last thing in this archive.
    media.Text("2.0").Text("").Text("").Text("").Text("").Int(0x7FFFFFFF);
    LegacyProjectSpec one;
    LegacyClipSpec sound;
    sound.kind = 2;
    sound.path = folder.File("song.wav");
    one.clips = {sound};
    std::string bytes = WriteLegacyProject(one);
    // The point count sits right after the in- and out-points of the only clip.
    const std::size_t countAt = bytes.size() - 4 /* "end" text */ - 4;
    // Little-endian 0x7FFFFFFF. The clip has no points, so the count replaced here was 0 and only
    // the four bytes of the closing text follow it.
    std::memcpy(&bytes[countAt], "\xFF\xFF\xFF\x7F", 4);
    for (const std::string& archive : {media.bytes, bytes}) {
        const std::string path = folder.File("huge.rfpj");
        std::ofstream(path, std::ios::binary | std::ios::trunc) << archive;
        converter.Reset();
        EXPECT_EQ(converter.ReadLegacyProject(Utf8ToWide(path)), kLegacyReadFailed);
    }
}

// The fraction is cut off, not rounded: 0.0333 s is 0.999 of a frame and counts as 0. Negative
// times are cut toward zero, so -1.5 s gives -30 - 15 = -45. A value too large is held at INT_MAX,
// and NaN counts as 0.
TEST_F(LegacyProjectTest, FrameCounts) {
    struct Case {
        double seconds;
        std::int64_t frames;
    };
    // trunc(x) * 30 + trunc(fraction * 30): 4.25 s is 4 * 30 + 7 = 127.
    for (const Case c : {Case{0, 0}, Case{1.5, 45}, Case{4.25, 127}, Case{0.0333, 0},
                         Case{-1.5, -45}, Case{1e300, INT_MAX}, Case{NAN, 0}})
        EXPECT_EQ(LegacyFrames(c.seconds), c.frames) << c.seconds;
}

// Follows one video clip on a locked track into the JSON, with the names and the flags of the five
// tracks around it.
TEST_F(LegacyProjectTest, ConvertedDocumentKeys) {
    LegacyProjectSpec spec;
    spec.tracks[0].locked = 1;
    spec.clips = {Video(1.5f, 4.25f)};
    spec.clips[0].in = 0.5;
    spec.clips[0].out = 3.25;
    const Json::Value root = Convert(spec);
    EXPECT_EQ(root["appclient"]["version"].asString(), "4.0.0.933");
    EXPECT_EQ(root["canvassetting"]["scale"]["scaletext"].asString(), "100%");
    EXPECT_EQ(root["globalcaptionattributes"]["fontsize"].asInt(), 14);
    // Empty lists must be written as arrays and not as null, here and for the elements of an empty
    // track.
    EXPECT_TRUE(root["mediabin"].isArray());
    EXPECT_EQ(root["mediabin"].size(), 0u);
    EXPECT_EQ(root["timeline"]["trackcount"].asInt(), 5);
    // Names run against the index: track i is called "Track " and 5 - i, and the virtual one has
    // no name.
    const char* names[] = {"", "Track 4", "Track 3", "Track 2", "Track 1"};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Track(root, i)["name"].asString(), names[i]);
        EXPECT_EQ(Track(root, i)["defaultname"].asString(), names[i]);
        EXPECT_EQ(Track(root, i)["isvirtual"].asInt(), i == 0 ? 1 : 0);
        EXPECT_EQ(Track(root, i)["height"].asInt(), 55);
        EXPECT_EQ(Track(root, i)["index"].asInt(), i);
    }
    // The lock was set on archive track 0, which is index 1 behind the virtual track.
    EXPECT_EQ(Track(root, 1)["islock"].asInt(), 1);
    EXPECT_EQ(Track(root, 2)["count"].asInt(), 0);
    EXPECT_TRUE(Track(root, 2)["telements"].isArray());
    const Json::Value& clip = Track(root, 1)["telements"][0];
    EXPECT_EQ(clip["_type"].asString(), "VIDEO");
    EXPECT_EQ(clip["begintimestamp"].asInt(), 45);
    EXPECT_EQ(clip["duration"].asInt(), 82); // 127 - 45
    // The in-point of 0.5 s is frame 15 and the out-point of 3.25 s is frame 97, which gives the
    // internal duration of 97 - 15 = 82.
    EXPECT_EQ(clip["internalbegintimestamp"].asInt(), 15);
    EXPECT_EQ(clip["internalduration"].asInt(), 82);
    // isNull holds for a null member and for an absent one; the transitions below are checked with
    // isMember because that key must not be there at all.
    EXPECT_TRUE(clip["attributesLayers"].isNull());
    EXPECT_EQ(clip["attributesMediaFile"]["filename"].asString(), folder.File("a.mp4"));
    EXPECT_EQ(clip["audioEnable"].asInt(), 1);
    EXPECT_FALSE(clip.isMember("attributesTransitions"));
}

TEST_F(LegacyProjectTest, ConvertedMediaItems) {
    LegacyProjectSpec spec;
    spec.media = {{2, 10, 3.5, folder.File("voice.MP3"), 9, 9},
                  {1, 5000000000LL, 2.0, folder.File("gone.mp4"), 320, 240}};
    const Json::Value root = Convert(spec);
    ASSERT_EQ(root["mediabin"].size(), 2u);
    const Json::Value& audio = root["mediabin"][0];
    EXPECT_EQ(audio["type"].asInt(), 2);
    // The archive says 9 for the sound's width, but a sound item is written with 0.
    EXPECT_EQ(audio["width"].asInt(), 0);
    EXPECT_EQ(audio["duration"].asInt(), 105);
    const Json::Value& video = root["mediabin"][1];
    EXPECT_EQ(video["type"].asInt(), 1);
    // Five thousand million bytes do not fit 32 bits, so the size must stay a 64-bit number from
    // the archive to the JSON.
    EXPECT_EQ(video["size"].asInt64(), 5000000000LL);
    EXPECT_EQ(video["width"].asInt(), 320);
    // The file is missing, so its time of 0 is formatted like any other time.
    EXPECT_EQ(video["lastmodification"].asString(), FormatModifiedTime(0).ToUtf8());
}

// Covers a plain sound with volume points, a sound separated from a video, and what the separation
// does to that video.
TEST_F(LegacyProjectTest, ConvertedSoundClips) {
    LegacyProjectSpec spec;
    LegacyClipSpec wav;
    wav.kind = 2;
    wav.path = folder.File("song.wav");
    wav.points = {{0.02, -100}, {0.04, 20}};
    LegacyClipSpec fromVideo;
    fromVideo.kind = 2;
    fromVideo.separated = 1;
    fromVideo.begin = 5;
    fromVideo.end = 9;
    fromVideo.path = folder.File("b.mp4");
    spec.clips = {wav, fromVideo, Video(5, 9, "b.mp4"), Video(10, 12, "c.mp4")};
    const Json::Value root = Convert(spec);
    const Json::Value& sound = Track(root, 2)["telements"][0];
    EXPECT_EQ(sound["seperatedFlag"].asInt(), 0);
    const Json::Value& points = sound["attributesAudioControlPoints"];
    ASSERT_EQ(points.size(), 2u);
    // The archive stores the volume as an offset from 100 percent: -100 becomes 0 and 20 becomes
    // 120.
    EXPECT_EQ(points[0]["percent"].asInt(), 0);
    EXPECT_EQ(points[0]["timestamp"].asInt(), 0);
    EXPECT_EQ(points[0]["default"].asInt(), 1);
    EXPECT_EQ(points[1]["percent"].asInt(), 120);
    // 0.04 s is 1.2 frames and becomes 1, while the 0.02 s of the first point is 0.6 of a frame
    // and becomes 0. The first point is marked as the default, the second is not.
    EXPECT_EQ(points[1]["timestamp"].asInt(), 1);
    EXPECT_EQ(points[1]["default"].asInt(), 0);
    const Json::Value& separated = Track(root, 3)["telements"][0];
    EXPECT_EQ(separated["seperatedFlag"].asInt(), 1);
    // With no points in the archive this is null, not an empty array.
    EXPECT_TRUE(separated["attributesAudioControlPoints"].isNull());
    // The video whose sound is the separated clip keeps it off; the other keeps its own.
    EXPECT_EQ(Track(root, 1)["telements"][0]["audioEnable"].asInt(), 0);
    EXPECT_EQ(Track(root, 1)["telements"][1]["audioEnable"].asInt(), 1);
}

// The archive has one value per character; the JSON has runs with a name, a first and a last
// position, counted from 1 and both inclusive.
TEST_F(LegacyProjectTest, ConvertedCaptionRuns) {
    LegacyProjectSpec spec;
    LegacyClipSpec caption;
    caption.kind = 4;
    caption.text = "Hello";
    caption.begin = 0;
    caption.end = 2;
    caption.weights = {400, 700, 700, 400, 700};
    // A 5 does not close a run: the underline run from position 3 meets a 5 at the end and stays
    // open. Nor does the 5 after the closed italic run add a second one to the output.
    caption.italics = {1, 1, 1, 0, 5};
    caption.underlines = {0, 0, 1, 1, 5};
    spec.clips = {caption};
    const Json::Value root = Convert(spec);
    const Json::Value& attributes = Track(root, 4)["telements"][0]["attributes"];
    // The caption's single paragraph gets a line break at its end, which the archive does not
    // have.
    EXPECT_EQ(attributes["text"].asString(), "Hello\r\n");
    const Json::Value& runs = attributes["textAttribute"];
    // Bold 2-3 and 5-5, italic 1-3; the underline run is still open at the end: not written.
    ASSERT_EQ(runs.size(), 3u);
    const int expected[3][3] = {{1, 2, 3}, {1, 5, 5}, {2, 1, 3}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(runs[i]["name"].asInt(), expected[i][0]);
        EXPECT_EQ(runs[i]["rangeStart"].asInt(), expected[i][1]);
        EXPECT_EQ(runs[i]["rangeEnd"].asInt(), expected[i][2]);
    }
    // The caption lasts two seconds on the timeline, but with no media behind it the internal
    // duration is 0.
    EXPECT_EQ(Track(root, 4)["telements"][0]["internalduration"].asInt(), 0);
}

// Begin and end times of a transition are frames counted from the start of its own clip, not from
// the start of the timeline. The key is a timeline frame, which is how the two halves of one cut
// share it.
TEST_F(LegacyProjectTest, ConvertedTransitionHalves) {
    LegacyProjectSpec spec;
    LegacyClipSpec first = Video(0, 4);
    first.transition = LegacyTransitionSpec{1, 1.0};
    LegacyClipSpec last = Video(10, 12, "c.mp4");
    last.transition = LegacyTransitionSpec{12, 1.0};
    spec.clips = {first, Video(4, 10, "b.mp4"), last};
    const Json::Value root = Convert(spec);
    const Json::Value& clips = Track(root, 1)["telements"];
    const Json::Value& endHalf = clips[0]["attributesTransitions"][0];
    EXPECT_EQ(endHalf["type"].asInt(), 0); // type 1 becomes 0
    EXPECT_EQ(endHalf["direction"].asInt(), 1);
    EXPECT_EQ(endHalf["begintimestamp"].asInt(), 105); // 120 - 0 - 15
    EXPECT_EQ(endHalf["endtimestamp"].asInt(), 120);
    EXPECT_EQ(endHalf["connectionkey"].asString(), "120");
    const Json::Value& beginHalf = clips[1]["attributesTransitions"][0];
    EXPECT_EQ(beginHalf["direction"].asInt(), 0);
    EXPECT_EQ(beginHalf["begintimestamp"].asInt(), 0);
    // Half of the one second, 15 frames, from the start of the second clip.
    EXPECT_EQ(beginHalf["endtimestamp"].asInt(), 15);
    EXPECT_EQ(beginHalf["connectionkey"].asString(), "120");
    // Unpaired: the whole second, no key.
    const Json::Value& lone = clips[2]["attributesTransitions"][0];
    EXPECT_EQ(lone["type"].asInt(), 12);
    // The clip runs from 10 to 12 s and is 60 frames long, so its unpaired transition covers the
    // last 30 of them.
    EXPECT_EQ(lone["begintimestamp"].asInt(), 30);
    EXPECT_EQ(lone["endtimestamp"].asInt(), 60);
    EXPECT_FALSE(lone.isMember("connectionkey"));
}

// One read serves several writes, since writing leaves the model in place. Each write tries the
// numbers from 1 upwards: temp2 already exists, so the names are temp1, then temp3.
TEST_F(LegacyProjectTest, TemporaryNamesTakeTheFirstFreeNumber) {
    const std::string target = folder.File("temp/20ToHigher");
    std::filesystem::create_directories(target);
    ASSERT_EQ(Read(LegacyProjectSpec{}), kLegacyProjectRead);
    CString out;
    std::ofstream(target + "/temp2.rfpjx") << "x";
    ASSERT_TRUE(converter.WriteCurrentProject(out));
    EXPECT_EQ(out.ToUtf8(), target + "/temp1.rfpjx");
    ASSERT_TRUE(converter.WriteCurrentProject(out));
    EXPECT_EQ(out.ToUtf8(), target + "/temp3.rfpjx");
    // The struct keyword is needed because stat is also the name of the function.
    struct stat info {};
    ASSERT_EQ(::stat(out.ToUtf8().c_str(), &info), 0);
    // Read and write for the owner, nothing for the group or others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // A link planted under the next name is neither followed nor overwritten.
    const std::string victim = folder.File("victim");
    std::ofstream(victim) << "keep";
    std::filesystem::create_symlink(victim, target + "/temp4.rfpjx");
    ASSERT_TRUE(converter.WriteCurrentProject(out));
    // The link counts as a taken name, so the number moves on to 5.
    EXPECT_EQ(out.ToUtf8(), target + "/temp5.rfpjx");
    std::ifstream kept(victim);
    std::string text;
    kept >> text;
    EXPECT_EQ(text, "keep");
}

// A plain file stands where the folder should be, so no folder can be made below it. This fails
// for root too, which taking away permissions would not ensure.
TEST_F(LegacyProjectTest, AFolderThatCannotBeMadeFailsTheWrite) {
    std::ofstream(folder.File("blocker")) << "a file";
    SetTempFolder(folder.File("blocker"));
    ASSERT_EQ(Read(LegacyProjectSpec{}), kLegacyProjectRead);
    CString out = L"previous";
    EXPECT_FALSE(converter.WriteCurrentProject(out));
    // The path held a value before the call; a failed write must clear it, so that a caller cannot
    // go on with an old name.
    EXPECT_TRUE(out.IsEmpty());
}

// Every file probes as 20 seconds with sound, videos at 640 x 360.
class LegacyMediaProber : public IMediaProber {
public:
    // Answers in place of a real probe, which could not get a duration or a size out of files that
    // hold just the word "media".
    bool Probe(const CMediaInfo&, CMediaProbeResult& out) override {
        out.duration = 20.0;
        out.width = 640;
        out.height = 360;
        out.hasAudio = true;
        out.sound.duration = 20.0;
        return true;
    }
};

// Runs the whole way from archive to converted file to loaded document, with two paired videos, a
// sound, a separated sound and a caption.
TEST_F(LegacyProjectTest, AConvertedProjectOfEveryClipKindLoadsThroughTheDocument) {
    rf::mfc::test::EnsureApplication(); // captions look their font up
    LegacyProjectSpec spec;
    spec.media = {{1, 5, 20.0, folder.File("a.mp4"), 640, 360},
                  {1, 5, 20.0, folder.File("b.mp4"), 640, 360},
                  {2, 5, 20.0, folder.File("song.wav"), 0, 0}};
    LegacyClipSpec first = Video(0, 4);
    first.transition = LegacyTransitionSpec{5, 1.0};
    LegacyClipSpec second = Video(4, 10, "b.mp4");
    LegacyClipSpec wav;
    wav.kind = 2;
    wav.begin = 1;
    wav.end = 3;
    wav.path = folder.File("song.wav");
    wav.points = {{0.0, 0}, {1.0, -50}};
    LegacyClipSpec sound;
    sound.kind = 2;
    sound.separated = 1;
    sound.begin = 4;
    sound.end = 10;
    sound.path = folder.File("b.mp4");
    LegacyClipSpec caption;
    caption.kind = 4;
    caption.text = "Hi there";
    caption.begin = 2;
    caption.end = 5;
    caption.weights = std::vector<std::int32_t>(8, 700);
    caption.italics = caption.underlines = std::vector<std::int32_t>(8, 0);
    spec.clips = {first, second, wav, sound, caption};
    ASSERT_EQ(Read(spec), kLegacyProjectRead);
    CString out;
    ASSERT_TRUE(converter.WriteCurrentProject(out));
    std::ifstream file(out.ToUtf8());
    const std::string text((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());

    // A copy of the current services, with which the last line of the test restores them.
    const CMediaBinServices original = GetDefaultMediaBinServices();
    CMediaBinServices services = original;
    services.prober = std::make_shared<LegacyMediaProber>();
    SetDefaultMediaBinServices(services);
    InstallElementFactories();
    {
        // The document lives in its own block, so it is destroyed before the factory and the
        // services are put back.
        CTDocument document;
        ASSERT_EQ(LoadProjectText(text, document, nullptr, nullptr, out),
                  ProjectLoadResult::kLoaded);
        ASSERT_EQ(document.GetChildCount(), 5);
        const auto clipsOf = [&](int index) {
            auto* track = dynamic_cast<CTTrack*>(document.GetChildAt(index).get());
            // -1 tells a child that is not a track from a track without clips.
            return track ? track->GetChildCount() : -1;
        };
        EXPECT_EQ(clipsOf(0), 0);
        // The counts are asserted, not just expected, because the lookups below index into these
        // tracks.
        ASSERT_EQ(clipsOf(1), 2);
        ASSERT_EQ(clipsOf(2), 1);
        ASSERT_EQ(clipsOf(3), 1);
        ASSERT_EQ(clipsOf(4), 1);
        const auto clip = [&](int track, int index) {
            return dynamic_cast<CTTrack*>(document.GetChildAt(track).get())->GetChildAt(index);
        };
        auto a = std::dynamic_pointer_cast<CTVideo>(clip(1, 0));
        auto b = std::dynamic_pointer_cast<CTVideo>(clip(1, 1));
        ASSERT_TRUE(a && b);
        EXPECT_EQ(a->GetBegin(), CTimeStamp(0, 0));
        EXPECT_EQ(a->GetEnd(), CTimeStamp(4, 0));
        EXPECT_EQ(b->GetBegin(), CTimeStamp(4, 0));
        // a keeps its own sound; b's sound is the separated clip at its begin.
        EXPECT_NE(a->GetAudioProperty(), nullptr);
        // The separated clip uses the same file and begins at 4 s like b, so b must load without
        // sound of its own, or it would be heard twice.
        EXPECT_EQ(b->GetAudioProperty(), nullptr);
        // Slot 1 holds the transition at the clip's end and slot 0 the one at its begin, like the
        // direction values in the file.
        const auto endHalf = a->GetPropertyController()->GetTransitionAt(1);
        const auto beginHalf = b->GetPropertyController()->GetTransitionAt(0);
        ASSERT_TRUE(endHalf && beginHalf);
        ASSERT_TRUE(endHalf->GetConnectionKey() && beginHalf->GetConnectionKey());
        EXPECT_EQ(endHalf->GetConnectionKey()->m_text, CString(L"120"));
        EXPECT_EQ(beginHalf->GetConnectionKey()->m_text, CString(L"120"));
        // Half a second each side of the cut at 4 s.
        EXPECT_EQ(endHalf->m_begin, CTimeStamp(3, 15));
        // A loaded transition is in timeline time: the file has the half end 15 frames after the
        // clip's start, which here is 4 s and 15 frames.
        EXPECT_EQ(beginHalf->m_end, CTimeStamp(4, 15));
        auto wavClip = std::dynamic_pointer_cast<CTAudio>(clip(2, 0));
        ASSERT_TRUE(wavClip);
        EXPECT_EQ(wavClip->IsSeparated(), 0);
        EXPECT_EQ(wavClip->GetBegin(), CTimeStamp(1, 0));
        ASSERT_NE(wavClip->GetAudioProperty(), nullptr);
        auto separated = std::dynamic_pointer_cast<CTAudio>(clip(3, 0));
        ASSERT_TRUE(separated);
        EXPECT_EQ(separated->IsSeparated(), 1);
        auto title = std::dynamic_pointer_cast<CTCaption>(clip(4, 0));
        ASSERT_TRUE(title);
        EXPECT_EQ(title->GetTextInfo().GetTextWithBreaks(), CString(L"Hi there\r\n"));
        // Paragraphs count from 1, and the count of 8 covers the letters and the space but not the
        // line break.
        EXPECT_EQ(title->GetTextInfo().ParagraphAt(1)->GetCount(), 8);
        std::vector<int> bold;
        title->GetTextInfo().CollectBoldPositions(bold);
        // All eight characters had weight 700, so the single run in the file must come back as
        // eight bold positions.
        EXPECT_EQ(bold.size(), 8u);
        EXPECT_EQ(title->GetEnd(), CTimeStamp(5, 0));
        // Called while the document still exists, before the end of the block destroys it.
        document.StopWatchers();
    }
    SetTrackElementFactory(nullptr);
    SetDefaultMediaBinServices(original);
}

} // namespace
