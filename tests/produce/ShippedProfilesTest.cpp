// The output profiles the program ships: every format at every screen scale loads with usable
// lists and the defaults the first production relies on, and a short production with each
// format's defaults writes a file of that container whose streams probe back as chosen.
#include "controls/DpiScale.h"
#include "engine_api/ComPtr.h"
#include "engine_api/Engine.h"
#include "platform/win/TextConversion.h"
#include "produce/ProduceSettings.h"
#include "produce/ProfileManager.h"
#include "tests/playback/ProducedDocumentFixture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

// The order matters: ReadCategories must list the types in just this order, and the tests below
// pick a type by its index here.
const wchar_t* const kTypes[] = {L"IDS_GENERAL_PC_FORMAT", L"IDS_SHARE_TO_YOUTUBE",
                                 L"IDS_SHARE_TO_VIMEO"};

// Uses at so that a default index outside the list throws instead of reading past it; -1 turns
// into the largest size_t and is caught the same way. The reference points into the list and lives
// no longer than that.
const CString& Default(const CProfileParamList& list) {
    return list.values.at(static_cast<size_t>(list.defaultIndex));
}

class ShippedProfiles : public testing::Test {
protected:
    // The screen DPI is a static setting that outlasts a test, so it goes back to 96, the value
    // for 100 percent.
    void TearDown() override { CDpiScale::SetScreenDpi(96, 96); }
};

TEST_F(ShippedProfiles, EveryFormatAtEveryScaleLoadsWithUsableLists) {
    // With 96 as 100 percent, these are the scales of 100, 125, 150 and 200 percent.
    for (int dpi : {96, 120, 144, 192}) {
        SCOPED_TRACE(dpi);
        // Set before the profiles are loaded, because the icon paths checked below must name the
        // folder of this scale.
        CDpiScale::SetScreenDpi(dpi, dpi);
        CProfileManager profiles(CString(RF_TEST_PROGRAM_DIR));
        ASSERT_TRUE(profiles.Load());
        std::vector<CString> types, typeIcons;
        profiles.ReadCategories(types, typeIcons);
        ASSERT_EQ(types, std::vector<CString>(std::begin(kTypes), std::end(kTypes)));
        // The folder name comes from the manager's own function, so the check below is that the
        // icon paths agree with the current scale, not what the folder is called.
        const CString scale = CProfileManager::ScaleFolderName(CDpiScale::GetSteppedDpiY());
        for (size_t t = 0; t < types.size(); ++t) {
            SCOPED_TRACE(types[t].ToUtf8());
            EXPECT_NE(typeIcons[t].Find(L"Profiles/" + scale + L"/"), -1);
            // Icon paths are relative to the program folder, which is therefore put in front
            // before looking on the disk.
            EXPECT_TRUE(std::filesystem::is_regular_file(std::string(RF_TEST_PROGRAM_DIR) + "/" +
                                                         typeIcons[t].ToUtf8()));
            std::vector<CString> formats, names, icons;
            profiles.ReadCategoryProfiles(types[t], formats, names, icons);
            ASSERT_FALSE(formats.empty());
            // The definition file belongs to the type, so one lookup serves all its formats in the
            // loop below.
            const CString definition = profiles.GetCategoryDefinitionFile(types[t]);
            // names and icons run in parallel: names[f] is the key for LoadProfile and icons[f]
            // the picture of the same format.
            for (size_t f = 0; f < names.size(); ++f) {
                SCOPED_TRACE(names[f].ToUtf8());
                EXPECT_TRUE(std::filesystem::is_regular_file(std::string(RF_TEST_PROGRAM_DIR) +
                                                             "/" + icons[f].ToUtf8()));
                CProfileParams p;
                ASSERT_TRUE(profiles.LoadProfile(names[f], definition, p));
                EXPECT_FALSE(p.fileExt.IsEmpty());
                // These two formats lack one kind of stream, and their lists say so differently:
                // an mp3 has N/A as its frame size, a GIF an empty audio codec.
                const bool sound = p.fileExt == L"mp3";
                const bool gif = p.fileExt == L"gif";
                for (const CProfileParamList* list :
                     {&p.audioCodecs, &p.audioChannels, &p.audioBitrates, &p.audioSampleRates,
                      &p.videoCodecs, &p.videoBitrates, &p.frameRates, &p.frameSizes}) {
                    ASSERT_FALSE(list->values.empty());
                    // Default needs an index within these bounds when it is called further down.
                    EXPECT_GE(list->defaultIndex, 0);
                    EXPECT_LT(list->defaultIndex, static_cast<int>(list->values.size()));
                    // The pointers lead to the members of p themselves, so comparing addresses
                    // tells which list this is.
                    const bool audio = list == &p.audioCodecs || list == &p.audioChannels ||
                                       list == &p.audioBitrates || list == &p.audioSampleRates;
                    // Empty entries pass for the four audio lists of a GIF alone; the video lists
                    // of an mp3 must still hold some text.
                    if (!(gif && audio)) {
                        for (const CString& value : list->values)
                            EXPECT_FALSE(value.IsEmpty()) << "no empty entries";
                    }
                }
                // Comparing two booleans fails in both directions: for an mp3 with a real frame
                // size and for any other format with N/A.
                EXPECT_EQ(Default(p.frameSizes) == L"N/A", sound);
                EXPECT_EQ(Default(p.audioCodecs).IsEmpty(), gif) << "a GIF carries no sound";
                // The option group's first-run texts would win over the defaults.
                for (const CString& v : p.videoBitrates.values)
                    EXPECT_NE(v, CString(L"30000"));
                // The whole list is searched, not just its default entry.
                for (const CString& v : p.frameRates.values)
                    EXPECT_NE(v, CString(L"29.97"));
                for (const CString& v : p.audioSampleRates.values)
                    EXPECT_NE(v, CString(L"48000"));
                for (const CString& v : p.audioBitrates.values)
                    EXPECT_NE(v, CString(L"128"));
            }
        }
    }
}

TEST_F(ShippedProfiles, TheFirstFileFormatIsMp4WithTheDefaultsTheBenchmarkMatches) {
    CProfileManager profiles(CString(RF_TEST_PROGRAM_DIR));
    ASSERT_TRUE(profiles.Load());
    std::vector<CString> formats, names, icons;
    profiles.ReadCategoryProfiles(kTypes[0], formats, names, icons);
    ASSERT_FALSE(names.empty());
    // The production test at the end of the file picks formats by index, and this order is what
    // its 0 to 3 refer to.
    EXPECT_EQ(formats, (std::vector<CString>{L"IDS_FORMAT_MP4", L"IDS_FORMAT_WEBM",
                                             L"IDS_FORMAT_GIF", L"IDS_FORMAT_MP3"}));
    CProfileParams p;
    ASSERT_TRUE(profiles.LoadProfile(names[0], profiles.GetCategoryDefinitionFile(kTypes[0]), p));
    EXPECT_EQ(p.fileExt, CString(L"mp4"));
    EXPECT_EQ(Default(p.videoCodecs), CString(L"H264"));
    EXPECT_EQ(Default(p.videoBitrates), CString(L"8000"));
    EXPECT_EQ(Default(p.frameRates), CString(L"30"));
    EXPECT_EQ(Default(p.frameSizes), CString(L"1920x1080"));
    EXPECT_EQ(Default(p.audioCodecs), CString(L"AAC"));
    EXPECT_EQ(Default(p.audioBitrates), CString(L"192"));
    EXPECT_EQ(Default(p.audioChannels), CString(L"2"));
    EXPECT_EQ(Default(p.audioSampleRates), CString(L"44100"));
    // Besides the default, the list must offer each of these rates, written exactly so: the
    // entries are compared as text, and 30.00 would not match 30.
    for (const wchar_t* rate : {L"24", L"25", L"30", L"50", L"60"})
        EXPECT_NE(std::find(p.frameRates.values.begin(), p.frameRates.values.end(), CString(rate)),
                  p.frameRates.values.end())
            << CString(rate).ToUtf8();
}

// --- one production per format ------------------------------------------------------------

using QorVE::kAdopt;

// Lets the job run to its end and keeps the final status, leaving the progress aside.
class Callback : public QorVE::QorVETranscoderCallback {
public:
    void Progress(double, double) override {}
    void Finished(int s) override { status = s; }
    bool Continue() override { return true; }
    // Remains -1 if Finished is not called, so a job that ended without a report does not look
    // finished.
    int status = -1;
};

// Returns twelve bytes whatever the file holds: a short or missing file leaves zeros in the places
// not read. That keeps the substr in the production test within range, whose furthest mark ends at
// byte 8.
std::string Magic(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes(12, '\0');
    in.read(bytes.data(), 12);
    return bytes;
}

// What the wizard would hand the produce job for the profile's defaults, at its smallest size.
CProduceSettings SettingsFor(const CProfileParams& p, const CString& path) {
    CProduceSettings s;
    s.container = p.fileExt;
    s.outputPath = path;
    // The profiles write names such as H264 in capitals, while the job's settings and the probed
    // names are in lower case. MakeLower changes its string in place, so it works on a copy and
    // not on the profile's own entry.
    s.videoCodec = CString(Default(p.videoCodecs)).MakeLower();
    s.audioCodec = CString(Default(p.audioCodecs)).MakeLower();
    s.frameRate = Default(p.frameRates);
    // A text without a leading number gives 0 from atoi, as an empty audio entry of a GIF does
    // here and in the lines below.
    s.videoBitrate = std::atoi(Default(p.videoBitrates).ToUtf8().c_str());
    s.audioBitrate = std::atoi(Default(p.audioBitrates).ToUtf8().c_str());
    s.audioSampleRate = std::atoi(Default(p.audioSampleRates).ToUtf8().c_str());
    const CString channels = Default(p.audioChannels);
    // 5.1 stands for five channels and one for the low frequencies, six in all; atoi alone would
    // stop at the point and give 5.
    s.audioChannels = channels == L"5.1" ? 6 : std::atoi(channels.ToUtf8().c_str());
    // Takes the first size in the list, not the default, and so relies on the profiles listing the
    // smallest first. A text such as 1920x1080 gives 1920 and 1080; N/A matches nothing and leaves
    // both members as they were constructed.
    std::swscanf(p.frameSizes.values.front().GetString(), L"%dx%d", &s.width, &s.height);
    return s;
}

class ShippedProduction : public ProducedDocumentTest {
protected:
    void SetUp() override {
        ProducedDocumentTest::SetUp();
        // A skip or fatal failure in the base SetUp returns from that function but not from this
        // one, so it has to be asked for before the document is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        AddVideo(1, CTimeStamp(), CTimeStamp(1, 0), CTimeStamp());
        // The range has the same two time stamps as the video just added, which keeps each
        // production short.
        document->SetSavedRange(CTimeStamp(), CTimeStamp(1, 0));
    }
};

TEST_F(ShippedProduction, EachFormatsDefaultsProduceAFileThatProbesBack) {
    CProfileManager profiles(CString(RF_TEST_PROGRAM_DIR));
    ASSERT_TRUE(profiles.Load());
    const struct {
        const wchar_t* type;
        // Index into the formats read for the type.
        int format;
        // Null leaves the check out, as for the mp3, whose first bytes are not fixed: it can begin
        // with a tag or directly with a frame.
        const char* magic; // at the offset given
        // An MP4 file opens with the four-byte size of its first box, so its mark stands at offset
        // 4.
        size_t offset;
        const wchar_t* video; // the probed codec; null: no picture
        const wchar_t* audio; // null: no sound
    } cases[] = {
        {kTypes[0], 0, "ftyp", 4, L"h264", L"aac"},
        {kTypes[0], 1, "\x1A\x45\xDF\xA3", 0, L"vp8", L"vorbis"},
        {kTypes[0], 2, "GIF89a", 0, L"gif", nullptr},
        {kTypes[0], 3, nullptr, 0, nullptr, L"mp3"},
        {kTypes[1], 0, "ftyp", 4, L"h264", L"aac"},
        {kTypes[2], 0, "ftyp", 4, L"h264", L"aac"},
    };
    for (const auto& c : cases) {
        std::vector<CString> formats, names, icons;
        profiles.ReadCategoryProfiles(c.type, formats, names, icons);
        // Has to stop the test on failure, since names is indexed with this value next.
        ASSERT_LT(c.format, static_cast<int>(names.size()));
        SCOPED_TRACE(names[c.format].ToUtf8());
        CProfileParams p;
        ASSERT_TRUE(
            profiles.LoadProfile(names[c.format], profiles.GetCategoryDefinitionFile(c.type), p));
        // Formats with the same extension write to the same path, so each file is examined before
        // the next case produces its own.
        const std::string path = folder.File("out." + p.fileExt.ToUtf8());
        const CProduceSettings out = SettingsFor(p, CString(Utf8ToWide(path).c_str()));
        Callback callback;
        // The status is read as soon as this returns, so the test relies on the job having run to
        // its end inside the call.
        ASSERT_TRUE(document->BuildProduceGraph(out, &callback));
        EXPECT_EQ(callback.status, QorVE::kJobDone);
        if (c.magic) {
            EXPECT_EQ(Magic(path).substr(c.offset, std::strlen(c.magic)), c.magic);
        }
        QorVE::ComPtr<QorVE::QorVEMediaInfo> info(
            QorVE::GetQorVedioEngine(QorVE::kEngineModelMain)
                ->OpenMediaInfo(out.outputPath.GetString(), 0),
            kAdopt);
        ASSERT_TRUE(info);
        // A null stream is how the probe shows that the file has no picture or no sound.
        const auto* video = info->GetVideoStreamInfo();
        const auto* audio = info->GetAudioStreamInfo();
        if (c.video) {
            ASSERT_NE(video, nullptr);
            EXPECT_EQ(CString(video->GetFormatName()), CString(c.video));
            EXPECT_EQ(video->GetWidth(), out.width);
            EXPECT_EQ(video->GetHeight(), out.height);
            // The probed rate is a floating-point number and the setting a text such as 30, hence
            // a tolerance instead of equality.
            EXPECT_NEAR(video->GetFrameRate(), std::atof(out.frameRate.ToUtf8().c_str()), 0.01);
        } else {
            EXPECT_EQ(video, nullptr);
        }
        if (c.audio) {
            ASSERT_NE(audio, nullptr);
            EXPECT_EQ(CString(audio->GetFormatName()), CString(c.audio));
            EXPECT_EQ(audio->GetSampleRate(), out.audioSampleRate);
            EXPECT_EQ(audio->GetChannels(), out.audioChannels);
        } else {
            EXPECT_EQ(audio, nullptr);
        }
    }
}

} // namespace
