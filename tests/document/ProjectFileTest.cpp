/*
 * Saves, loads and refuses editor projects as JSON text, and checks the resulting document tree,
 * the written bytes and the log. The fixture creates real files in a scratch folder, builds
 * documents from them, and passes text to LoadProjectText with a project path in that folder,
 * against which bare media names resolve. Most tests then compare the loaded document, or the JSON
 * written from it, with the source. Media sort order, time zone, timeline zoom and the language
 * object are shared by the process, so the fixture or the test that changes them sets them again.
 */
#include "document/ProjectFile.h"

#include "MediaTestSupport.h"
#include "document/ElementFactories.h"
#include "document/MediaInfoManager.h"
#include "document/TTrack.h"
#include "document/Timeline.h"
#include "document/TimelineItems.h"
#include "platform/win/DebugOutput.h"
#include "platform/win/TextConversion.h"
#include "shell/MultiLanguage.h"
#include "tests/document/JsonTestSupport.h"

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <json/reader.h>
#include <json/writer.h>
#include <utime.h>

namespace {

// Records the progress callbacks of a load in order. Report is static because the loader takes a
// plain function with a context pointer; Load passes the log itself as that context, so the cast
// gets back the type that went in.
struct ProgressLog {
    std::vector<std::pair<std::wstring, int>> steps;
    static void Report(void* context, const CString& text, int percent) {
        static_cast<ProgressLog*>(context)->steps.emplace_back(text.GetString(), percent);
    }
};

// Owns the documents a test creates and offers the steps to fill them: Import puts a media file in
// the bin, Place puts a clip on a track, Load reads project text.
class ProjectFileTest : public MediaTest {
protected:
    void SetUp() override {
        MediaTest::SetUp();
        // The sort order is static, and the descending test near the end changes it. Setting it
        // here keeps the result of a test independent of the one before.
        CMediaInfoManager::ResetSortOrder(kMediaSortByName, 0);
        // Modification times are written as text without a zone. With TZ fixed to UTC the file
        // date set in MediaFile gives the same text on every machine; tzset makes the C library
        // take up the new value.
        setenv("TZ", "UTC", 1);
        tzset();
    }
    void TearDown() override {
        // Documents hold media items and clips, so they go before the base class takes down what
        // it set up.
        documents.clear();
        MediaTest::TearDown();
    }
    CTDocument& NewDocument() {
        // The vector holds pointers, not documents, so a reference returned earlier stays valid
        // when a second document is added and the vector grows.
        documents.push_back(std::make_unique<CTDocument>());
        return *documents.back();
    }
    // A file of the scratch folder, dated 2024-03-05 06:07:08 UTC.
    CString MediaFile(const std::string& name) {
        // The 100 is the file's size in bytes and comes back as "size" : 100 in the golden
        // project.
        const CString path = folder.File(name, 100);
        const std::string narrow = folder.path + "/" + name;
        utimbuf times{1709618828, 1709618828};
        // The date is set after the file is written, because writing would move it to the present.
        utime(narrow.c_str(), &times);
        return path;
    }
    CTTrack& Track(CTDocument& document, int index) {
        // The cast is unchecked, so the index must be in range and name a track. In a document
        // filled by CTDocument::NewDocument, index 0 is the virtual track and the first ordinary
        // one is at 1.
        return *std::static_pointer_cast<CTTrack>(document.GetChildAt(index));
    }
    std::shared_ptr<CMediaInfo> Import(CTDocument& document, const std::string& name) {
        CMediaInfoManager::ItemList items;
        std::vector<CString> rejected;
        document.GetMediaInfoManager()->CreateItemsForFiles({MediaFile(name)}, 0, items, rejected);
        EXPECT_EQ(items.size(), 1u);
        // The item is probed here, with the fixture's prober, before it joins the bin, so its size
        // and duration are known by the time a clip is made from it.
        items[0]->ProbeWith(*prober);
        document.GetMediaInfoManager()->AddItems(items);
        return items[0];
    }
    template <typename Clip>
    std::shared_ptr<Clip> Place(CTTrack& track, std::shared_ptr<Clip> clip, CTimeStamp begin,
                                CTimeStamp end) {
        // Both times are set before AddChild, so the track receives the clip with its final span.
        // The clip is returned for settings that only some callers need, such as the in point.
        clip->SetBegin(begin);
        clip->SetEnd(end);
        track.AddChild(clip);
        return clip;
    }
    ProjectLoadResult Load(CTDocument& document, const std::string& text,
                           ProgressLog* log = nullptr) {
        // The project file named here need not exist: the text comes from memory and the path
        // gives the folder for relative media names and the name shown in log lines. Without a log
        // the loader gets a null callback.
        return LoadProjectText(text, document, log ? &ProgressLog::Report : nullptr, log,
                               CString((folder.path + "/project.rfpjx").c_str()));
    }
    // Three tracks with clips of every kind, one track locked and disabled.
    CTDocument& BuildProject() {
        CTDocument& document = NewDocument();
        // This is the document's own method, not the fixture's: it fills the empty document with
        // the virtual track and one ordinary track. The track added next makes three.
        document.NewDocument();
        document.AddChild(CreateTrack(document));
        // The added track has no default name yet; renumbering gives it one, as the saved project
        // would have.
        document.RenumberDefaultTrackNames();
        auto video = Import(document, "video.mp4");
        auto audio = Import(document, "sound.wav");
        auto still = Import(document, "still.png");
        CTTrack& first = Track(document, 1);
        CTTrack& second = Track(document, 2);
        auto v =
            Place(first, std::make_shared<TestMedia>(&first, &document, video.get(), kElementVideo),
                  {4, 0}, {9, 0});
        // The clip plays seconds 1 to 6 of its source, five seconds, which matches its place from
        // 4 to 9 on the track. An in point other than 0 shows whether a load keeps it apart from
        // the begin.
        v->SetInPoint(CTimeStamp(1, 0));
        v->SetInternalEnd(CTimeStamp(6, 0));
        // Placed after the video but beginning before it, so the order of adding differs from the
        // order in time.
        Place(first, std::make_shared<TestMedia>(&first, &document, still.get(), kElementImage),
              {0, 0}, {4, 0});
        Place(first, std::make_shared<TestKeyedClip>(&first, &document, kElementOverlay, "id", 2),
              {9, 0}, {10, 0});
        Place(second, std::make_shared<TestMedia>(&second, &document, audio.get(), kElementAudio),
              {0, 10}, {3, 0});
        auto separated = Place(second, std::make_shared<CTAudio>(&second, &document, video.get()),
                               {4, 0}, {9, 0});
        // The audio is built from the video item and marked as separated by hand, which leaves its
        // link to a source video unset. The round-trip test relies on that.
        separated->SetSeparated(1);
        Place(second,
              std::make_shared<TestKeyedClip>(&second, &document, kElementCaption, nullptr, 0),
              {3, 0}, {4, 0});
        Place(first,
              std::make_shared<TestKeyedClip>(&first, &document, kElementAnnotation,
                                              "annotationtype", 5),
              {10, 0}, {12, 0});
        // The flags are set once the clips are in place. They are stored per track, and the first
        // test checks that a load passes them on to the clips.
        second.SetLocked(1);
        second.SetEnabled(0);
        second.SetName(L"Voice");
        document.MoveTo(CTimeStamp());
        return document;
    }
    static std::shared_ptr<CTTrack> CreateTrack(CTDocument& document) {
        auto track = std::make_shared<CTTrack>(&document);
        // A track made directly gets its height here, since the height is part of the saved JSON
        // and is compared.
        track->SetHeight(track->GetDefaultHeight());
        return track;
    }
    // The project without the times that a load puts back to 0.
    static Json::Value Comparable(const CTDocument& document) {
        // The two flags end up in "projectsetting": the first as "iszip", the second as
        // "isautosave". Both are 0 here, so two documents differ in their content alone.
        Json::Value root = BuildProjectJson(document, 0, 0);
        for (const char* key : {"leftselection", "rightselection", "playhead"})
            root["timeline"].removeMember(key);
        return root;
    }
    std::vector<std::unique_ptr<CTDocument>> documents;
};

// Compares the loaded tree with the original through the JSON both write, then looks directly at
// what such a comparison could miss because it would be absent from both sides.
TEST_F(ProjectFileTest, WritesAndReadsBackTheWholeTree) {
    CTDocument& original = BuildProject();
    // Values other than the defaults of 1920 and black, so a load that skipped the canvas could
    // not pass.
    original.GetCanvasSettings().width = 1280;
    original.GetCanvasSettings().backgroundColor = RGB(10, 20, 30);
    const std::string text = WriteProjectText(original, 0, 0);

    CTDocument& loaded = NewDocument();
    ASSERT_EQ(Load(loaded, text), ProjectLoadResult::kLoaded);
    EXPECT_EQ(Comparable(loaded), Comparable(original));

    ASSERT_EQ(loaded.GetChildCount(), 3);
    const CTTrack& locked = Track(loaded, 2);
    // The second track in order of begin: sound at 0:10, caption at 3:0, separated audio at 4:0.
    // That is why the separated clip is fetched at index 2 below.
    ASSERT_EQ(locked.GetChildCount(), 3);
    for (const auto& clip : locked.GetChildren()) {
        SCOPED_TRACE(clip->GetTypeName().GetString());
        EXPECT_EQ(clip->IsLocked(), 1);
        EXPECT_EQ(clip->IsEnabled(), 0);
    }
    const std::shared_ptr<CTAudio> separated = CTAudio::Narrow(locked.GetChildAt(2));
    ASSERT_NE(separated, nullptr);
    EXPECT_EQ(separated->IsSeparated(), 1);
    EXPECT_EQ(separated->GetSourceVideo(), nullptr) << "only the separate-audio operation sets it";
    EXPECT_EQ(loaded.GetCanvasSettings().width, 1280);
    EXPECT_EQ(loaded.GetCanvasSettings().backgroundColor, RGB(10, 20, 30));
    // Video, sound and still. The separated audio shares the video's item and adds none.
    EXPECT_EQ(loaded.GetMediaInfoManager()->GetCount(), 3);
}

// The golden project below as the file holds it, with "\n" for each CR LF.
constexpr const char* kGoldenText = R"({
   "appclient" : {
      "name" : "Kestra Reelforge",
      "platform" : "Windows",
      "version" : "4.0.0.933"
   },
   "canvassetting" : {
      "backgroundcolor" : {
         "b" : 0,
         "g" : 0,
         "r" : 0
      },
      "editrate" : 30,
      "height" : 1080,
      "lockratio" : 0,
      "scale" : {
         "scalefitchecked" : 1,
         "scaletext" : "100%",
         "scaletype" : 8,
         "scalevalue" : 100
      },
      "width" : 1920
   },
   "globalcaptionattributes" : {
      "alignment" : 2,
      "backgroundcolor" : {
         "b" : 0,
         "g" : 0,
         "r" : 0
      },
      "fontname" : "Tahoma",
      "fontsize" : 64,
      "foregroundcolor" : {
         "b" : 255,
         "g" : 255,
         "r" : 255
      },
      "opacity" : 100,
      "position" : 0
   },
   "mediabin" : [
      {
         "duration" : 315,
         "height" : 1080,
         "lastmodification" : "2024-03-05 06:07:08",
         "size" : 100,
         "src" : "clip.mp4",
         "type" : 1,
         "width" : 1920
      }
   ],
   "projectsetting" : {
      "isautosave" : 0,
      "iszip" : 1
   },
   "timeline" : {
      "duration" : 300,
      "leftselection" : 0,
      "playhead" : 75,
      "rightselection" : 0,
      "trackcount" : 2,
      "tracks" : [
         {
            "count" : 0,
            "defaultname" : "",
            "height" : 55,
            "index" : 0,
            "isdisable" : false,
            "islock" : 0,
            "isvirtual" : 1,
            "name" : "",
            "telements" : []
         },
         {
            "count" : 1,
            "defaultname" : "Track 1",
            "height" : 55,
            "index" : 1,
            "isdisable" : false,
            "islock" : 0,
            "isvirtual" : 0,
            "name" : "Track 1",
            "telements" : [
               {
                  "_type" : "VIDEO",
                  "attributesMediaFile" : {
                     "filename" : "clip.mp4",
                     "lastmodification" : "2024-03-05 06:07:08",
                     "size" : 100
                  },
                  "begintimestamp" : 0,
                  "duration" : 300,
                  "internalbegintimestamp" : 0,
                  "internalduration" : 300
               }
            ]
         }
      ]
   }
}
)";

// Checks the written project twice, first as parsed values and then byte by byte. A wrong value
// fails both checks, a change in layout or line ends just the second.
TEST_F(ProjectFileTest, WritesTheGoldenFormOfASmallPackedProject) {
    CTDocument& document = NewDocument();
    document.NewDocument();
    auto video = Import(document, "clip.mp4");
    CTTrack& track = Track(document, 1);
    // The clip uses 10 seconds, 300 frames at 30 per second, of a source whose "duration" in the
    // bin is 315. The two numbers differ so that one written in place of the other shows up.
    Place(track, std::make_shared<TestMedia>(&track, &document, video.get(), kElementVideo), {0, 0},
          {10, 0})
        ->SetInternalEnd(CTimeStamp(10, 0));
    document.MoveTo(CTimeStamp());
    // With the coupling off, the playhead moves to frame 75 (2 * 30 + 15) while both selection
    // marks are still written as 0.
    document.SetPlayheadCoupling(0);
    document.GetPlayhead()->SetTime(CTimeStamp(2, 15));
    const Json::Value golden = ParseJsonText(R"({
      "appclient": {"name": "Kestra Reelforge", "platform": "Windows", "version": "4.0.0.933"},
      "projectsetting": {"iszip": 1, "isautosave": 0},
      "canvassetting": {"width": 1920, "height": 1080, "editrate": 30, "lockratio": 0,
                        "backgroundcolor": {"r": 0, "g": 0, "b": 0},
                        "scale": {"scalefitchecked": 1, "scaletype": 8, "scalevalue": 100,
                                  "scaletext": "100%"}},
      "globalcaptionattributes": {"fontname": "Tahoma", "fontsize": 64, "alignment": 2,
                                  "position": 0, "opacity": 100,
                                  "backgroundcolor": {"r": 0, "g": 0, "b": 0},
                                  "foregroundcolor": {"r": 255, "g": 255, "b": 255}},
      "mediabin": [{"type": 1, "src": "clip.mp4", "width": 1920, "height": 1080, "size": 100,
                    "lastmodification": "2024-03-05 06:07:08", "duration": 315}],
      "timeline": {
        "duration": 300, "leftselection": 0, "rightselection": 0, "playhead": 75,
        "trackcount": 2,
        "tracks": [
          {"count": 0, "index": 0, "name": "", "defaultname": "", "islock": 0,
           "isdisable": false, "isvirtual": 1, "height": 55, "telements": []},
          {"count": 1, "index": 1, "name": "Track 1", "defaultname": "Track 1", "islock": 0,
           "isdisable": false, "isvirtual": 0, "height": 55,
           "telements": [{"_type": "VIDEO", "begintimestamp": 0, "duration": 300,
                          "internalbegintimestamp": 0, "internalduration": 300,
                          "attributesMediaFile": {"filename": "clip.mp4", "size": 100,
                                                  "lastmodification": "2024-03-05 06:07:08"}}]}
        ]
      }
    })");
    // The written text is added to the failure message, since a difference between two parsed
    // trees is hard to read.
    EXPECT_EQ(ParseJsonText(WriteProjectText(document, 1, 0)), golden)
        << WriteProjectText(document, 1, 0);
    // The file's own bytes: the styled layout, CR LF after every line, no byte-order mark.
    std::string bytes;
    // A string_view of the literal stops at its terminating zero, so that character is not copied.
    // Each line feed becomes CR LF, and the comparison below then also proves that nothing stands
    // before the first brace.
    for (const char c : std::string_view(kGoldenText))
        bytes += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(WriteProjectText(document, 1, 0), bytes);
}

// The project leaves out members a current one has, such as the media's size and date, and refers
// to its media by file name alone. The fixture's folder supplies the rest of the path.
TEST_F(ProjectFileTest, ReadsAHandWrittenVersionThreeProjectWithBareMediaNames) {
    // The file must exist before the load, or the video clip would be left out as missing media.
    MediaFile("intro.mp4");
    const std::string text = R"({
      "appclient": {"version": "3.2.0.100"},
      "canvassetting": {"width": 640, "height": 360, "backgroundcolor": {"r": 255, "g": 0, "b": 0}},
      "mediabin": [{"src": "intro.mp4"}],
      "timeline": {"duration": 150, "playhead": 20, "tracks": [
        {"isvirtual": 1, "count": 0, "telements": []},
        {"count": 3, "name": "Main", "defaultname": "Track 1", "height": 80, "islock": 1,
         "telements": [
           {"_type": "VIDEO", "begintimestamp": 30, "duration": 90,
            "internalbegintimestamp": 15, "internalduration": 90,
            "attributesMediaFile": {"filename": "intro.mp4"}},
           {"_type": "OVERLAY", "id": 1, "begintimestamp": 0, "duration": 30},
           {"_type": "CAPTION", "begintimestamp": 0, "duration": 30}]}]}
    })";
    CTDocument& document = NewDocument();
    ASSERT_EQ(Load(document, text), ProjectLoadResult::kLoaded);
    EXPECT_EQ(document.IsVersion3(), 1);
    EXPECT_EQ(document.GetCanvasSettings().width, 640);
    // RGB keeps red in the lowest byte, so r 255 with g and b 0 is the number 255.
    EXPECT_EQ(document.GetCanvasSettings().backgroundColor, 255u);
    // The text stores a playhead of 20, which the load does not take over.
    EXPECT_EQ(document.GetPlayhead()->GetTime(), CTimeStamp()) << "a load starts at 0";
    ASSERT_EQ(document.GetChildCount(), 2);
    const CTTrack& main = Track(document, 1);
    EXPECT_EQ(main.GetName(), CString(L"Main"));
    EXPECT_EQ(main.GetHeight(), 80);
    ASSERT_EQ(main.GetChildCount(), 2) << "version 3 knows no overlays";
    // The caption comes last in the file but begins at 0, ahead of the video at frame 30, so it
    // has index 0 after the load.
    EXPECT_EQ(main.GetChildAt(0)->GetType(), kElementCaption);
    const auto& video = *main.GetChildAt(1);
    // The bare name in the file has become the full path in the scratch folder.
    EXPECT_EQ(video.GetName(), folder.Path("intro.mp4"));
    EXPECT_EQ(video.GetBegin(), CTimeStamp(1, 0));
    EXPECT_EQ(video.GetInPoint(), CTimeStamp(0, 15));
    // The lock is stored on the track ("islock" : 1) and shows here on the clip.
    EXPECT_EQ(video.IsLocked(), 1);
    // The end comes from the clips: the video begins at frame 30 and lasts 90, so it ends at 120,
    // which is 4 seconds. The stored timeline duration of 150 does not count.
    EXPECT_EQ(document.GetEnd(), CTimeStamp(4, 0));
}

// Loads eight empty tracks and compares the whole list of percentages. They may repeat but must
// not fall, and must stay at 100 when further steps follow.
TEST_F(ProjectFileTest, ReportsEachTrackStepUpToAHundred) {
    std::string tracks;
    for (int i = 0; i < 8; ++i)
        tracks += std::string(i ? "," : "") + R"({"count": 0, "telements": []})";
    ProgressLog log;
    CTDocument& document = NewDocument();
    ASSERT_EQ(Load(document,
                   R"({"appclient": {"version": "4.0"}, "timeline": {"tracks": [)" + tracks + "]}}",
                   &log),
              ProjectLoadResult::kLoaded);
    std::vector<int> percents;
    // Just the numbers are compared in full; of the texts, the first one is enough to show that
    // text and number arrive together.
    for (const auto& step : log.steps)
        percents.push_back(step.second);
    EXPECT_EQ(percents, (std::vector<int>{2, 3, 4, 95, 95, 95, 96, 97, 98, 99, 100, 100, 100}));
    EXPECT_EQ(log.steps[0].first, L"Loading canvas settings...");
}

// Counts the lookups of the default track name: one per renumbering of the track list.
class CountingLanguage : public CMultiLanguage {
public:
    CString GetString(const CString& section, const CString& id,
                      const CString& englishDefault) const override {
        // Other strings are looked up during a load too, so the count is kept to this one id. The
        // base class still provides the text, and names come out as usual.
        if (id == CString(L"IDS_TRACK_NAME"))
            ++trackNameLookups;
        return CMultiLanguage::GetString(section, id, englishDefault);
    }
    // Mutable because GetString is const in the base class and has to count all the same.
    mutable int trackNameLookups = 0;
};

// Builds the same 2000 tracks twice, once with AddChild for each and once by a load, and asks for
// equal names. The lookup count then shows that the load did not renumber after each track.
TEST_F(ProjectFileTest, ManyTracksAreNamedInOnePassWithTheNamesAddingThemOneByOneGives) {
    // Names that follow their default, names of the user's own, and names that match a
    // default the track passes through while the list grows.
    const struct {
        const char* name;
        const char* defaultName;
        bool isVirtual;
    } kinds[] = {
        {"Track 7", "Track 7", false}, {"Voice", "Track 2", false}, {"Track 3", "Old", false},
        {"Track 0", "Old", false},     {"Track 07", "x", false},    {"", "", true},
        {"Track 1999", "y", false},    {"Track 2001", "z", false},
    };
    constexpr int kTracks = 2000;
    Json::Value root;
    root["appclient"]["version"] = "4";
    auto expected = std::make_unique<CTDocument>();
    for (int i = 0; i < kTracks; ++i) {
        // The eight kinds take turns, so track 9 is of kind 1 ("Voice") and each kind occurs 250
        // times. Every sixth of eight tracks is virtual, which mixes them in among the numbered
        // ones.
        const auto& kind = kinds[i % std::size(kinds)];
        Json::Value track;
        track["name"] = kind.name;
        track["defaultname"] = kind.defaultName;
        track["isvirtual"] = kind.isVirtual ? 1 : 0;
        track["count"] = 0;
        track["telements"] = Json::Value(Json::arrayValue);
        root["timeline"]["tracks"].append(track);
        auto one = CreateTrackElement(expected.get(), kind.isVirtual ? 1 : 0);
        one->SetName(CString(Utf8ToWide(kind.name)));
        one->SetDefaultName(CString(Utf8ToWide(kind.defaultName)));
        // The names are set before the track is added, as they would be for a stored track. Each
        // AddChild may then rename those that follow their default.
        expected->AddChild(one);
    }
    // Installed after the expected document is complete, so its own many lookups are not counted.
    // The shared pointer is kept to read the count after the load.
    auto language = std::make_shared<CountingLanguage>();
    SetMultiLanguage(language);
    CTDocument& document = NewDocument();
    ASSERT_EQ(Load(document, Json::writeString(Json::StreamWriterBuilder(), root)),
              ProjectLoadResult::kLoaded);
    // The limit does not depend on the number of tracks. One renumbering per added track would
    // give about 2000 lookups.
    EXPECT_LE(language->trackNameLookups, 2);
    // The language object is global and would go on counting in later tests, so it is taken out
    // before the comparison.
    SetMultiLanguage(nullptr);
    ASSERT_EQ(document.GetChildCount(), kTracks);
    int wrong = 0;
    for (int i = 0; i < kTracks; ++i) {
        const CTTrack& got = Track(document, i);
        const CTTrack& want = *std::static_pointer_cast<CTTrack>(expected->GetChildAt(i));
        if (got.GetName() != want.GetName() || got.GetDefaultName() != want.GetDefaultName()) {
            // Shows the first four differences in full and counts the rest, because one fault in
            // the numbering can affect hundreds of tracks.
            if (++wrong < 5)
                ADD_FAILURE() << "track " << i << ": " << WideToUtf8(got.GetName().str()) << " / "
                              << WideToUtf8(got.GetDefaultName().str()) << ", want "
                              << WideToUtf8(want.GetName().str()) << " / "
                              << WideToUtf8(want.GetDefaultName().str());
        }
    }
    EXPECT_EQ(wrong, 0);
}

// Gives the loader clips in nearly reversed order, with many equal begins, and checks that the
// track is sorted and that the sort is stable.
TEST_F(ProjectFileTest, TwentyThousandClipsLoadSortedByBeginWithTiesInFileOrder) {
    constexpr int kClips = 20000;
    Json::Value track;
    track["count"] = kClips;
    for (int i = 0; i < kClips; ++i) {
        // The clips are captions because they need no media file and no library item, so none of
        // the 20000 is dropped.
        Json::Value clip;
        clip["_type"] = "CAPTION";
        // Begins descend in runs of four equal ones; the length tells the clips apart.
        clip["begintimestamp"] = 30 * ((kClips - i) / 4);
        // Clip i lasts i + 1 frames, so within a run of equal begins the file order is the order
        // of rising length. Clips 1 to 4, for example, all begin at 30 * 4999 and last 2, 3, 4 and
        // 5 frames.
        clip["duration"] = 1 + i;
        track["telements"].append(clip);
    }
    Json::Value root;
    root["appclient"]["version"] = "4";
    root["timeline"]["tracks"].append(track);
    CTDocument& document = NewDocument();
    ASSERT_EQ(Load(document, Json::writeString(Json::StreamWriterBuilder(), root)),
              ProjectLoadResult::kLoaded);
    // The file lists one track and the load adds no virtual one, so that track is at index 0.
    const CTTrack& loaded = Track(document, 0);
    ASSERT_EQ(loaded.GetChildCount(), kClips);
    int unordered = 0;
    for (int i = 1; i < kClips; ++i) {
        const auto& a = loaded.GetChildAt(i - 1);
        const auto& b = loaded.GetChildAt(i);
        const bool tie = a->GetBegin() == b->GetBegin();
        const auto length = [](const auto& clip) {
            return clip->GetEnd().Minus(clip->GetBegin()).ToFrameCount();
        };
        // A pair is wrong if the later clip begins earlier, or if both begin together and the
        // later one is shorter, which means the tie was turned round.
        if (b->GetBegin().IsBefore(a->GetBegin()) || (tie && length(b) < length(a)))
            ++unordered;
    }
    EXPECT_EQ(unordered, 0);
}

// Of six entries one survives. The others name an overlay or blur that is not in the library,
// media that cannot be read or does not exist, and an unknown type. None of them makes the load
// fail.
TEST_F(ProjectFileTest, SkipsClipsWhoseLibraryItemOrMediaIsMissing) {
    MediaFile("broken.mp4");
    const std::string text = R"({"appclient": {"version": "4.0.0.933"},
      "mediabin": [{"src": "broken.mp4"}],
      "timeline": {"tracks": [{"count": 6, "telements": [
        {"_type": "OVERLAY", "id": 3},
        {"_type": "OVERLAY", "id": 1, "begintimestamp": 30, "duration": 30},
        {"_type": "BLUR", "annotationtype": 9},
        {"_type": "VIDEO", "attributesMediaFile": {"filename": "broken.mp4"}},
        {"_type": "IMAGE", "attributesMediaFile": {"filename": "sub/absent.png"}},
        {"_type": "SOMETHING"}]}]}})";
    CTDocument& document = NewDocument();
    ASSERT_EQ(Load(document, text), ProjectLoadResult::kLoaded);
    ASSERT_EQ(document.GetChildCount(), 1);
    // The good overlay stands second in the file, so this also shows that a skipped entry does not
    // end the reading of the track.
    ASSERT_EQ(Track(document, 0).GetChildCount(), 1);
    EXPECT_EQ(Track(document, 0).GetChildAt(0)->GetType(), kElementOverlay);
}

// A clip whose media is missing is not shown on the track, but its JSON is kept and written out
// again. Opening and saving a project while a drive is absent therefore costs no clips.
TEST_F(ProjectFileTest, ClipsOfMissingMediaAreNamedAndSavedBackAsTheyWere) {
    MediaFile("broken.mp4");
    const std::string text = R"({"appclient": {"version": "4.0.0.933"},
      "mediabin": [{"src": "broken.mp4"}],
      "timeline": {"tracks": [{"count": 4, "telements": [
        {"_type": "OVERLAY", "id": 1, "begintimestamp": 30, "duration": 30},
        {"_type": "VIDEO", "begintimestamp": 90, "attributesMediaFile": {"filename": "broken.mp4"}},
        {"_type": "IMAGE", "attributesMediaFile": {"filename": "sub/absent.png"}, "x": [1, 2]},
        {"_type": "VIDEO", "attributesMediaFile": {"filename": "broken.mp4"}}]}]}})";
    CTDocument& document = NewDocument();
    ASSERT_EQ(Load(document, text), ProjectLoadResult::kLoaded);
    ASSERT_EQ(Track(document, 0).GetChildCount(), 1) << "only the overlay shows";
    const std::string base = folder.path + "/";
    ASSERT_EQ(document.GetMissingMediaPaths().size(), 2u) << "each file once";
    // This file is in the bin, so its resolved path is reported. The picture is not in the bin and
    // is reported by the name the clip stores.
    EXPECT_EQ(document.GetMissingMediaPaths()[0].ToUtf8(), base + "broken.mp4");
    EXPECT_EQ(document.GetMissingMediaPaths()[1].ToUtf8(), "sub/absent.png") << "as stored";

    Json::Value stored;
    Json::Reader().parse(text, stored);
    // Written from the loaded document, so the three kept clips have to come from what the load
    // put aside, not from clips on the track.
    const Json::Value written = BuildProjectJson(document, 0, 0);
    const Json::Value& track = written["timeline"]["tracks"][0];
    // The count covers the overlay on the track and the three kept clips. Had it been 1, the next
    // load would have stopped reading after the overlay.
    EXPECT_EQ(track["count"].asInt(), 4);
    ASSERT_EQ(track["telements"].size(), 4u);
    // Starts at 1 because the overlay is written anew from the live clip. The kept entries must
    // match whole, including the member "x", which means nothing to the loader.
    for (Json::ArrayIndex i = 1; i < 4; ++i)
        EXPECT_EQ(track["telements"][i], stored["timeline"]["tracks"][0]["telements"][i]) << i;

    // Read again, the kept clips are kept again: nothing is lost over saves.
    CTDocument& again = NewDocument();
    // Saves and loads a second time, since entries kept once could still be lost when the kept
    // form itself is read.
    ASSERT_EQ(Load(again, WriteProjectText(document, 0, 0)), ProjectLoadResult::kLoaded);
    EXPECT_EQ(BuildProjectJson(again, 0, 0)["timeline"]["tracks"][0]["telements"].size(), 4u);
    EXPECT_EQ(again.GetMissingMediaPaths().size(), 2u);
}

// Neither file exists, so there is nothing to measure. The sizes, dates and durations of the
// project must come back out instead of zeros.
TEST_F(ProjectFileTest, AMediaItemThatCannotBeProbedWritesBackTheProjectsValues) {
    const std::string text = R"({"appclient": {"version": "4.0.0.933"},
      "mediabin": [
        {"type": 1, "src": "gone.mp4", "width": 1280, "height": 720, "size": 123456,
         "lastmodification": "2023-01-02 03:04:05", "duration": 317},
        {"type": 3, "src": "gone.png", "width": 640, "height": 480, "size": 999,
         "lastmodification": "2022-06-07 08:09:10", "duration": 0}],
      "timeline": {"tracks": []}})";
    CTDocument& document = NewDocument();
    ASSERT_EQ(Load(document, text), ProjectLoadResult::kLoaded);
    const Json::Value stored = ParseJsonText(text);
    Json::Value written = BuildProjectJson(document, 0, 0)["mediabin"];
    ASSERT_EQ(written.size(), 2u);
    // The bin's order is its sort's; each entry is compared with the one of its file.
    for (const Json::Value& entry : written) {
        const std::string src = entry["src"].asString();
        // Picks the stored entry by the file name inside the written path, because the position in
        // the bin says nothing about the position in the text.
        const Json::Value& own =
            stored["mediabin"][src.find("gone.mp4") != std::string::npos ? 0 : 1];
        Json::Value expected = own;
        expected["src"] = src; // written with its resolved path
        EXPECT_EQ(JsonDifferences(expected, entry), std::vector<std::string>{}) << src;
    }
}

// Tells text that is no usable JSON apart from JSON with an unusable version, and checks that a
// refused text changes nothing in the document.
TEST_F(ProjectFileTest, RefusesTextThatIsNoProjectAndLeavesTheDocumentAlone) {
    CTDocument& original = BuildProject();
    const std::string good = WriteProjectText(original, 0, 0);
    // A hundred thousand open brackets must be refused by the parser's depth limit and not exhaust
    // the stack.
    std::string deep(100000, '[');
    const struct {
        const char* what;
        std::string text;
        ProjectLoadResult result;
    } cases[] = {
        {"truncated", good.substr(0, good.size() / 2), ProjectLoadResult::kNotJson},
        {"cut at the last brace", good.substr(0, good.rfind('}')), ProjectLoadResult::kNotJson},
        {"empty", "", ProjectLoadResult::kNotJson},
        {"an array", "[1, 2]", ProjectLoadResult::kNotJson},
        {"trailing garbage", good + "}", ProjectLoadResult::kNotJson},
        {"deeply nested", deep, ProjectLoadResult::kNotJson},
        {"version 5", R"({"appclient": {"version": "5.0"}, "timeline": {}})",
         ProjectLoadResult::kUnknownVersion},
        {"version not text", R"({"appclient": {"version": 4}})",
         ProjectLoadResult::kUnknownVersion},
        {"an empty object", "{}", ProjectLoadResult::kUnknownVersion},
        {"a null member", R"({"appclient": {"version": "4.0"}, "mediabin": null})",
         ProjectLoadResult::kNotJson},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CTDocument& document = NewDocument();
        EXPECT_EQ(Load(document, c.text), c.result);
        // The fixture's documents start without tracks, and a refused text must not even add the
        // default ones. Bin and element counter are likewise still as in a new document.
        EXPECT_EQ(document.GetChildCount(), 0);
        EXPECT_EQ(document.GetMediaInfoManager()->GetCount(), 0);
        EXPECT_EQ(document.GetElementCounter(), -1);
    }
}

// Each refused text must produce exactly one log line, made of the project path and the reason.
TEST_F(ProjectFileTest, AProjectThatWillNotLoadLogsItsPathAndTheParsersOwnReason) {
    const std::wstring path = Utf8ToWide(folder.path + "/project.rfpjx");
    const struct {
        // The columns count from 1. The truncated text is 15 characters long, so the error is at
        // column 16, just past its end; in "{}}" the surplus brace is the third character.
        const char* what;
        std::string text;
        std::wstring reason; // after "load \"<path>\": "
    } cases[] = {
        // jsoncpp's own text, its lines joined with single spaces.
        {"truncated", R"({"appclient": {)",
         L"* Line 1, Column 16 Missing '}' or object member name"},
        {"trailing garbage", "{}}", L"* Line 1, Column 3 Extra non-whitespace after JSON value."},
        {"too deep", std::string(1000, '['), L"Exceeded stackLimit in readValue()."},
        {"an array", "[1, 2]", L"the text is no JSON object"},
        {"version 5", R"({"appclient": {"version": "5.0"}})", L"unknown project version \"5.0\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Created inside the loop, so it holds the output of one case and the comparison with a
        // single-element list also rules out extra lines.
        CDebugOutputCapture capture;
        Load(NewDocument(), c.text);
        EXPECT_EQ(capture.Texts(), std::vector<std::wstring>{L"document: error: load \"" + path +
                                                             L"\": " + c.reason + L"\n"});
    }
}

// Covers a failure after the text has been accepted: the exception must not leave the loader but
// become kReadFailed, with the exception's message in the log.
TEST_F(ProjectFileTest, AReadThatThrowsPartWayLogsWhatWasThrown) {
    // The project is built and written while the zoom level is still valid, because those steps
    // may need pixel positions too.
    const std::string text = WriteProjectText(BuildProject(), 0, 0);
    // A zoom level outside the timeline's table makes every time-to-pixel step throw.
    CTimeline& timeline = CTimeline::GetInstance();
    const int level = timeline.GetZoomLevel();
    // Levels count from 0, so the number of units is the first level past the end of the table.
    timeline.SetZoomLevel(timeline.GetUnitCount());
    std::string thrown;
    try {
        // Provokes the same exception directly to learn its message, so the expected log line need
        // not repeat the wording.
        timeline.GetCurrentUnit();
    } catch (const std::exception& e) {
        thrown = e.what();
    }
    CDebugOutputCapture capture;
    const ProjectLoadResult result = Load(NewDocument(), text);
    // The timeline is a single shared object. The level is put back before the checks, because a
    // failed ASSERT leaves the test at once.
    timeline.SetZoomLevel(level);
    // An empty message would mean that the bad level did not throw here, and the comparison of the
    // log line would prove little.
    ASSERT_FALSE(thrown.empty());
    EXPECT_EQ(result, ProjectLoadResult::kReadFailed);
    EXPECT_EQ(capture.Texts(),
              std::vector<std::wstring>{Utf8ToWide("document: error: load \"" + folder.path +
                                                   "/project.rfpjx\": " + thrown + "\n")});
}

TEST_F(ProjectFileTest, AProjectThatLoadsLogsNothing) {
    const std::string text = WriteProjectText(BuildProject(), 0, 0);
    // Begins after the project is built and written, so output from those steps cannot fail the
    // test.
    CDebugOutputCapture capture;
    ASSERT_EQ(Load(NewDocument(), text), ProjectLoadResult::kLoaded);
    EXPECT_EQ(capture.Text(), L"");
}

// Valid JSON with members of the wrong kind still loads, each such member falling back to a
// default. This is unlike a null member, which the refusal test expects to be turned down.
TEST_F(ProjectFileTest, LoadsWrongTypesAndHugeCountsWithDefaults) {
    MediaFile("a.mp4");
    // Without a usable list of tracks the document gets the two of a new project. A stored count
    // limits how many entries are read but never reaches past the list: 2000000000 with one entry
    // gives 1 clip, while -5 or the text "9" gives none.
    const struct {
        const char* what;
        std::string text;
        int tracks;
        int clips; // on the last track
    } cases[] = {
        {"tracks as text", R"({"appclient":{"version":"4"},"timeline":{"tracks":"x"}})", 2, 0},
        {"no timeline", R"({"appclient":{"version":"4"}})", 2, 0},
        {"timeline as number", R"({"appclient":{"version":"4"},"timeline":7})", 2, 0},
        {"mediabin as object", R"({"appclient":{"version":"4"},"mediabin":{"src":"a.mp4"}})", 2, 0},
        {"src as number", R"({"appclient":{"version":"4"},"mediabin":[{"src":5}]})", 2, 0},
        {"count as text",
         R"({"appclient":{"version":"4"},"timeline":{"tracks":[{"count":"9","telements":[{"_type":"CAPTION"}]}]}})",
         1, 0},
        {"huge count",
         R"({"appclient":{"version":"4"},"timeline":{"tracks":[{"count":2000000000,"telements":[{"_type":"CAPTION"}]}]}})",
         1, 1},
        {"negative count",
         R"({"appclient":{"version":"4"},"timeline":{"tracks":[{"count":-5,"telements":[{"_type":"CAPTION"}]}]}})",
         1, 0},
        {"telements as object",
         R"({"appclient":{"version":"4"},"timeline":{"tracks":[{"count":3,"telements":{"_type":"CAPTION"}}]}})",
         1, 0},
        {"entries of wrong kinds",
         R"({"appclient":{"version":"4"},"mediabin":[{"src":"a.mp4"}],"timeline":{"tracks":[{"count":4,"height":{},"name":7,"telements":[null,5,{"_type":[]},{"_type":"VIDEO","attributesMediaFile":"a.mp4"}]}]}})",
         1, 0},
        {"canvas of wrong kinds",
         R"({"appclient":{"version":"4"},"canvassetting":{"width":"wide","height":"tall","scale":[1]}})",
         2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CTDocument& document = NewDocument();
        ASSERT_EQ(Load(document, c.text), ProjectLoadResult::kLoaded);
        ASSERT_EQ(document.GetChildCount(), c.tracks);
        // Looks at the last track, which is the ordinary one when the two default tracks were made
        // and the only one otherwise.
        EXPECT_EQ(Track(document, c.tracks - 1).GetChildCount(), c.clips);
        // One case stores an object as the height; the track must still get a height that can be
        // shown.
        EXPECT_GT(Track(document, c.tracks - 1).GetHeight(), 0);
        EXPECT_EQ(document.GetCanvasSettings().width, 1920);
        EXPECT_EQ(document.GetCanvasSettings().height, 1080);
    }
}

// Stored sizes are moved to the nearest limit, 52 below and 4096 above, instead of being refused.
// So 51 reads as 52 and 4097 as 4096, while the limits themselves pass unchanged.
TEST_F(ProjectFileTest, ADisplayAreaSizeIsKeptWithinTheDialogsRange) {
    const struct {
        int stored;
        int read;
    } cases[] = {{0, 52},      {-3, 52},     {51, 52},     {52, 52},
                 {1280, 1280}, {4096, 4096}, {4097, 4096}, {2000000000, 4096}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        CTDocument& document = NewDocument();
        // Width and height get the same number, so one table checks that the limits hold for both.
        const std::string text = R"({"appclient":{"version":"4"},"canvassetting":{"width":)" +
                                 std::to_string(c.stored) + R"(,"height":)" +
                                 std::to_string(c.stored) + "}}";
        ASSERT_EQ(Load(document, text), ProjectLoadResult::kLoaded);
        EXPECT_EQ(document.GetCanvasSettings().width, c.read);
        EXPECT_EQ(document.GetCanvasSettings().height, c.read);
    }
}

// Opening a FIFO for reading waits until something opens it for writing, so a load that tried
// would hang. The kind of file has to be checked first.
TEST_F(ProjectFileTest, LoadsAProjectNamingAFifoWithoutOpeningIt) {
    folder.Fifo("pipe.mp4");
    const std::string text = R"({"appclient":{"version":"4"},"mediabin":[{"src":"pipe.mp4"}],
      "timeline":{"tracks":[{"count":1,"telements":[
        {"_type":"VIDEO","attributesMediaFile":{"filename":"pipe.mp4"}}]}]}})";
    CTDocument& document = NewDocument();
    ASSERT_EQ(Load(document, text), ProjectLoadResult::kLoaded);
    ASSERT_EQ(document.GetMediaInfoManager()->GetCount(), 1);
    // The item stays in the bin, marked unreadable, while the clip that uses it is left off the
    // track.
    EXPECT_EQ(document.GetMediaInfoManager()->GetAt(0)->GetLoadState(), MediaLoadState::Unreadable);
    EXPECT_EQ(Track(document, 0).GetChildCount(), 0);
    // The prober would open the file, so a count of 0 shows that the item was turned away before
    // probing.
    EXPECT_EQ(prober->calls.load(), 0);
}

// The file stores a, c, b, which is neither rising nor falling, so the right order cannot come
// about by merely keeping or reversing the list.
TEST_F(ProjectFileTest, KeepsTheMediaBinDescendingWhateverOrderTheFileStored) {
    for (const char* name : {"a.mp4", "c.mp4", "b.mp4"})
        MediaFile(name);
    // Set before the load, since the bin is sorted by the order in force. SetUp puts it back to
    // ascending for the next test.
    CMediaInfoManager::ResetSortOrder(kMediaSortByName, 1);
    CTDocument& document = NewDocument();
    ASSERT_EQ(Load(document, R"({"appclient":{"version":"4"},"mediabin":[
        {"src":"a.mp4"},{"src":"c.mp4"},{"src":"b.mp4"}]})"),
              ProjectLoadResult::kLoaded);
    const CMediaInfoManager& bin = *document.GetMediaInfoManager();
    ASSERT_EQ(bin.GetCount(), 3);
    EXPECT_EQ(bin.GetAt(0)->GetFileName(), CString(L"c.mp4"));
    EXPECT_EQ(bin.GetAt(2)->GetFileName(), CString(L"a.mp4"));
    // The items must also have finished loading, so sorting does not lose or skip one that is
    // still being probed.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(bin.GetAt(i)->GetLoadState(), MediaLoadState::Loaded);
}

} // namespace

// The text must begin with the major version itself: "3" alone is enough, while an empty text or a
// leading space is unknown.
TEST_F(ProjectFileTest, TheVersionTextSetsOneMarkOrNone) {
    const struct {
        const wchar_t* version;
        bool known;
        int version3;
        int version4;
    } cases[] = {
        {L"4.0.0.933", true, 0, 1}, {L"3.2", true, 1, 0}, {L"3", true, 1, 0},
        {L"5.0", false, 0, 0},      {L"", false, 0, 0},   {L" 4.0", false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.version));
        CTDocument& document = NewDocument();
        // Both marks are set first, so the test sees that the call clears the one that does not
        // apply, and clears both for an unknown version.
        document.SetVersion3(1);
        document.SetVersion4(1);
        EXPECT_EQ(ApplyProjectVersion(c.version, document), c.known);
        EXPECT_EQ(document.IsVersion3(), c.version3);
        EXPECT_EQ(document.IsVersion4(), c.version4);
    }
}

// Takes a project written in the current form and changes nothing but its version text, so the
// mark can come from that text alone.
TEST_F(ProjectFileTest, AVersionThreeProjectLoadsWithTheVersionThreeMark) {
    CTDocument& original = BuildProject();
    Json::Value root = BuildProjectJson(original, 0, 0);
    root["appclient"]["version"] = "3.2";
    CTDocument& loaded = NewDocument();
    ASSERT_EQ(Load(loaded, FormatProjectText(root)), ProjectLoadResult::kLoaded);
    EXPECT_EQ(loaded.IsVersion3(), 1);
    EXPECT_EQ(loaded.IsVersion4(), 0);
}

// Reads from disk through ReadProjectJson, which hands back the JSON without filling a document.
// It must refuse what a load would refuse, and also paths that are missing or are no regular file.
TEST_F(ProjectFileTest, ReadsAProjectFileOnlyWhenItIsAValidProject) {
    const std::string good = WriteProjectText(BuildProject(), 0, 0);
    const auto write = [&](const std::string& name, const std::string& bytes) {
        // The stream is a temporary and closes at the end of the statement, so the file is
        // complete when its path is returned. Binary mode keeps the CR LF and 0xFF bytes as given.
        std::ofstream(folder.path + "/" + name, std::ios::binary) << bytes;
        return CString((folder.path + "/" + name).c_str());
    };
    std::filesystem::create_directory(folder.path + "/folder.rfpjx");
    // The files are written while this table is built, before the first case runs. In
    // "\xFFgarbage" the escape ends at FF because g is no hex digit.
    const struct {
        const char* what;
        CString path;
        bool read;
    } cases[] = {
        {"a saved project", write("good.rfpjx", good), true},
        {"anything after a 0xFF byte is not read", write("tail.rfpjx", good + "\xFFgarbage"), true},
        {"a 0xFF byte inside the text cuts it", write("cut.rfpjx", good.substr(0, 40) + "\xFF"),
         false},
        {"a null member", write("null.rfpjx", R"({"appclient":{"version":"4"},"timeline":null})"),
         false},
        {"an unknown version", write("five.rfpjx", R"({"appclient":{"version":"5"}})"), false},
        {"an array", write("array.rfpjx", "[]"), false},
        {"an empty file", write("empty.rfpjx", ""), false},
        {"a missing file", CString((folder.path + "/missing.rfpjx").c_str()), false},
        {"a folder", CString((folder.path + "/folder.rfpjx").c_str()), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Json::Value root;
        EXPECT_EQ(ReadProjectJson(c.path, root), c.read);
        if (c.read) {
            // The root is compared for accepted files alone. For the one with bytes after 0xFF it
            // must equal the project without that tail.
            EXPECT_EQ(root, ParseJsonText(good));
        }
    }
}
