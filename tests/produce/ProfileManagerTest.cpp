// The output profile reader on Profiles trees the tests write: the index and its categories,
// the definition files and their choice lists, and the scale folder for the screen's DPI.
#include "produce/ProfileManager.h"

#include "controls/DpiScale.h"
#include "tests/platform/win/TempFolder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

// Both the index and the definition files are written through this wrapper, so the reader has to
// descend through the same four nested elements before it meets the content under test.
std::string Envelope(const std::string& inside) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Envelope><Body><SendRequestResponse>"
           "<SendRequestResult>" +
           inside + "</SendRequestResult></SendRequestResponse></Body></Envelope>";
}

// The screen DPI is static state of CDpiScale, shared by every test in the process. It is put to
// 96 before and after each test, so a test that changes it cannot alter which scale folder a later
// one reads, even if it stops at a failed ASSERT.
class ProfileTree : public testing::Test {
protected:
    void SetUp() override { CDpiScale::SetScreenDpi(96, 96); }
    void TearDown() override { CDpiScale::SetScreenDpi(96, 96); }

    // Missing parent folders are created first because an ofstream doesn't create them. An
    // existing file is replaced, which lets one test write the same path repeatedly. The stream is
    // a temporary, so it is flushed and closed at the end of the statement, before a reader opens
    // the file.
    void Write(const std::string& relative, const std::string& text) {
        const std::filesystem::path path = folder.File("Profiles/" + relative);
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }
    // The scale is the name of the folder under Profiles. Its default, "100", is the one read at
    // the 96 DPI that SetUp selects.
    void WriteIndex(const std::string& library, const std::string& scale = "100") {
        Write(scale + "/index.xml", Envelope(library));
    }
    // A definition file holding one profile "P" with the given inside of its "Parameter".
    void WriteDefinition(const std::string& parameter, const std::string& file = "Def.xml") {
        Write(file, Envelope("<P><Parameter FileExt=\"mp4\">" + parameter + "</Parameter></P>"));
    }
    // Reads one profile into a fresh record and leaves the outcome in the member "loaded", which
    // callers check afterwards. Lists are reset first, so a default index seen in the result comes
    // from the file or is 0, never from an earlier call. Tests about values surviving a load must
    // therefore call LoadProfile themselves.
    CProfileParams Load(const std::string& file = "Def.xml", const std::string& name = "P") {
        // No index is needed to read a definition file.
        CProfileManager manager(CString(folder.Path().c_str()));
        CProfileParams params;
        params.ResetLists();
        loaded = manager.LoadProfile(CString(name.c_str()), CString(file.c_str()), params);
        return params;
    }

    TempFolder folder;
    // Outcome of the latest Load call; each further call overwrites it.
    bool loaded = false;
};

// Turns the strings into standard wide strings, so expected lists can be written as plain
// literals.
std::vector<std::wstring> Texts(const std::vector<CString>& values) {
    std::vector<std::wstring> texts;
    for (const CString& v : values)
        texts.push_back(v.str());
    return texts;
}

TEST_F(ProfileTree, CategoriesInDocumentOrderSkippingThoseWithoutLangId) {
    // The index holds a full category A, one without LangID, a bare B and a second A. Three of the
    // four are expected back: a repeated identifier is listed again, while a missing one drops the
    // category.
    WriteIndex("<ProfileLib>"
               "<Category LangID=\"A\" Icon=\"a.png\" DefID=\"a.xml\">"
               "<ProfileID ProfID=\"P1\" LangID=\"F1\" Icon=\"f1.png\"/>"
               "<ProfileID ProfID=\"P2\" LangID=\"F2\"/>"
               "<ProfileID LangID=\"F3\" Icon=\"f3.png\"/></Category>"
               "<Category Icon=\"lost.png\" DefID=\"lost.xml\"/>"
               "<Category LangID=\"B\"/>"
               "<Category LangID=\"A\" DefID=\"second.xml\"><ProfileID ProfID=\"X\"/></Category>"
               "</ProfileLib>");
    CProfileManager manager(CString(folder.Path().c_str()));
    ASSERT_TRUE(manager.Load());
    // The stale entry shows that the output vectors are replaced and not appended to.
    std::vector<CString> ids{L"stale"}, icons;
    EXPECT_TRUE(manager.ReadCategories(ids, icons));
    EXPECT_EQ(Texts(ids), (std::vector<std::wstring>{L"A", L"B", L"A"}));
    // A category without an Icon still adds an empty string, so the same position in both vectors
    // means the same category.
    EXPECT_EQ(Texts(icons), (std::vector<std::wstring>{L"a.png", L"", L""}));

    std::vector<CString> formats, names, formatIcons;
    // A lookup by identifier stops at the first match: the profile X of the second A must not
    // appear.
    EXPECT_TRUE(manager.ReadCategoryProfiles(L"A", formats, names, formatIcons));
    EXPECT_EQ(Texts(formats), (std::vector<std::wstring>{L"F1", L"F2", L"F3"}));
    // The third entry has no ProfID but is kept with an empty name, so the three vectors stay
    // parallel. LoadProfile refuses such an empty name.
    EXPECT_EQ(Texts(names), (std::vector<std::wstring>{L"P1", L"P2", L""}));
    EXPECT_EQ(Texts(formatIcons), (std::vector<std::wstring>{L"f1.png", L"", L"f3.png"}));
    // An unknown identifier is not a failure. The call returns true and empties the vectors, which
    // still held three entries from the call before.
    EXPECT_TRUE(manager.ReadCategoryProfiles(L"C", formats, names, formatIcons));
    EXPECT_TRUE(formats.empty() && names.empty() && formatIcons.empty());
    EXPECT_TRUE(manager.ReadCategoryProfiles(L"a", formats, names, formatIcons));
    EXPECT_TRUE(formats.empty()) << "identifiers compare with case";

    // The first A wins here too, giving a.xml and not second.xml.
    EXPECT_EQ(manager.GetCategoryDefinitionFile(L"A"), CString(L"a.xml"));
    EXPECT_EQ(manager.GetCategoryDefinitionFile(L"B"), CString()) << "B has no DefID";
    EXPECT_EQ(manager.GetCategoryDefinitionFile(L"C"), CString());
}

TEST_F(ProfileTree, AMissingIndexOrProfileLibOffersNoTypes) {
    CProfileManager none(CString(folder.Path().c_str()));
    EXPECT_FALSE(none.Load());
    std::vector<CString> ids{L"stale"}, icons{L"stale"};
    // The return value is left unchecked; what matters is that the stale entries are gone even
    // though loading failed.
    none.ReadCategories(ids, icons);
    EXPECT_TRUE(ids.empty() && icons.empty());

    WriteIndex("<Other/>");
    CProfileManager bare(CString(folder.Path().c_str()));
    EXPECT_TRUE(bare.Load()) << "an index without ProfileLib still loads";
    bare.ReadCategories(ids, icons);
    EXPECT_TRUE(ids.empty());
    EXPECT_EQ(bare.GetCategoryDefinitionFile(L"A"), CString());

    // This replaces the index from the previous step with a file of zero length, so it exists but
    // has nothing to parse.
    Write("100/index.xml", "");
    CProfileManager empty(CString(folder.Path().c_str()));
    EXPECT_FALSE(empty.Load()) << "a file without a root element";
}

TEST_F(ProfileTree, MalformedMarkupIsRepaired) {
    // The ProfileID is never closed before its Category ends. Only the first category is checked
    // below, so where the repair places B is left open.
    WriteIndex("<ProfileLib><Category LangID=\"A\"><ProfileID ProfID=\"P\"></Category>"
               "<Category LangID=\"B\"/>");
    CProfileManager manager(CString(folder.Path().c_str()));
    ASSERT_TRUE(manager.Load());
    std::vector<CString> ids, icons;
    manager.ReadCategories(ids, icons);
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(ids[0], CString(L"A"));
}

TEST_F(ProfileTree, TheIndexComesFromTheScaleFolderOfTheSteppedDpi) {
    // Each category is named after the folder its index lies in, so the identifier read back tells
    // which folder was chosen.
    for (const char* scale : {"100", "125", "150", "200"})
        WriteIndex(std::string("<ProfileLib><Category LangID=\"S") + scale + "\"/></ProfileLib>",
                   scale);
    const struct {
        int dpi;
        const wchar_t* type;
    } cases[] = {{96, L"S100"},  {110, L"S100"}, {120, L"S125"}, {143, L"S125"},
                 {144, L"S150"}, {191, L"S150"}, {192, L"S200"}, {288, L"S200"}};
    // The scale is the DPI over 96, taken down to the nearest folder: 143 is about 149 percent and
    // stays at 125, while 144 is exactly 150. Above the last step the highest folder serves, as
    // with 288, which is 300 percent.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dpi);
        // The DPI is set before the manager is made and loaded, so both steps see the new value.
        CDpiScale::SetScreenDpi(c.dpi, c.dpi);
        CProfileManager manager(CString(folder.Path().c_str()));
        ASSERT_TRUE(manager.Load());
        std::vector<CString> ids, icons;
        manager.ReadCategories(ids, icons);
        // This has to stop the test on a wrong size, because the next line reads the first
        // element.
        ASSERT_EQ(ids.size(), 1u);
        EXPECT_EQ(ids[0], CString(c.type));
    }
    // Definition files lie in the Profiles folder itself, whatever the scale.
    CDpiScale::SetScreenDpi(192, 192);
    WriteDefinition("<Videoparam><Size Value=\"1x1\"/></Videoparam>");
    const CProfileParams params = Load();
    EXPECT_TRUE(loaded);
    EXPECT_EQ(params.frameSizes.values, std::vector<CString>{L"1x1"});
}

TEST_F(ProfileTree, ChoiceListsSplitAtEveryCommaAndKeepTheirDefaultInside) {
    // DefID counts from one and the stored index from zero, so "2" gives 1. Results outside the
    // list become 0: "7" gives 6 for three entries, and "0" gives -1. A trailing comma adds an
    // empty last entry, which "3" can select in "a,b,". When Size is repeated, each attribute
    // present replaces the earlier one separately: the Size with only DefID "1" keeps the values a
    // and b but moves the default from 1 to 0.
    const struct {
        const char* element; // inside Videoparam
        std::vector<std::wstring> values;
        int defaultIndex;
    } cases[] = {
        {"<Size Value=\"640x360,1280x720,1920x1080\" DefID=\"2\"/>",
         {L"640x360", L"1280x720", L"1920x1080"},
         1},
        {"<Size Value=\"a,b,c\" DefID=\"7\"/>", {L"a", L"b", L"c"}, 0},
        {"<Size Value=\"a,b,\" DefID=\"3\"/>", {L"a", L"b", L""}, 2},
        {"<Size Value=\"a,,b\" DefID=\"0\"/>", {L"a", L"", L"b"}, 0},
        {"<Size Value=\"a,b\" DefID=\"-3\"/>", {L"a", L"b"}, 0},
        {"<Size Value=\" a , b\" DefID=\"2\"/>", {L" a ", L" b"}, 1},
        {"<Size Value=\"\" DefID=\"1\"/>", {L""}, 0},
        {"<Size DefID=\"1\"/>", {L""}, 0},
        {"<Size Value=\"a,b\" DefID=\"1\"/><Size Value=\"c,d,e\" DefID=\"3\"/>",
         {L"c", L"d", L"e"},
         2},
        {"<Size Value=\"a,b\" DefID=\"2\"/><Other/><Size DefID=\"1\"/>", {L"a", L"b"}, 0},
        {"", {L""}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element);
        WriteDefinition(std::string("<Videoparam>") + c.element + "</Videoparam>");
        const CProfileParams params = Load();
        ASSERT_TRUE(loaded);
        EXPECT_EQ(Texts(params.frameSizes.values), c.values);
        EXPECT_EQ(params.frameSizes.defaultIndex, c.defaultIndex);
        // The current choice starts at the default after each load.
        EXPECT_EQ(params.frameSizes.current, c.defaultIndex);
    }
}

TEST_F(ProfileTree, ADefaultThatIsNoNumberInRangeIsRefusedWithTheFileNamed) {
    // Each would overflow or be misread by a plain conversion.
    for (const char* defId :
         {"-2147483648", "2147483648", "99999999999999999999", "2x", "", "0x2", "-1"}) {
        SCOPED_TRACE(defId);
        WriteDefinition(std::string("<Videoparam><Size Value=\"a,b,c\" DefID=\"") + defId +
                        "\"/></Videoparam>");
        // Capturing covers the load alone. It must end before the first ASSERT, since leaving the
        // test with a capture still open would disturb the next one.
        testing::internal::CaptureStderr();
        const CProfileParams params = Load();
        const std::string log = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(loaded);
        // An index of 0 alone proves little for values such as "-1", which would end there by
        // range anyway; the log checks below show that the text was refused. For "2x", a
        // conversion that stops at the x would give 1.
        EXPECT_EQ(params.frameSizes.defaultIndex, 0);
        EXPECT_EQ(params.frameSizes.current, 0);
        EXPECT_NE(log.find("Def.xml"), std::string::npos) << log;
        EXPECT_NE(log.find("DefID"), std::string::npos) << log;
    }
    // The largest number is read, and kept inside the list without a word.
    WriteDefinition("<Videoparam><Size Value=\"a,b,c\" DefID=\"2147483647\"/></Videoparam>");
    // 2147483647 becomes index 2147483646, far beyond three entries, so it falls back to 0. Being
    // a valid number, it must leave the log empty.
    testing::internal::CaptureStderr();
    const CProfileParams params = Load();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(params.frameSizes.defaultIndex, 0);
}

TEST_F(ProfileTree, WithoutAnyDefIdTheListKeepsItsFormerDefault) {
    WriteDefinition("<Videoparam><Size Value=\"a,b,c\"/></Videoparam>");
    CProfileManager manager(CString(folder.Path().c_str()));
    CProfileParams params;
    // The record is built here and not through Load, whose reset would wipe this default before
    // the file is read.
    params.frameSizes.defaultIndex = 2;
    ASSERT_TRUE(manager.LoadProfile(L"P", L"Def.xml", params));
    EXPECT_EQ(params.frameSizes.defaultIndex, 2);
    EXPECT_EQ(params.frameSizes.current, 2);
    // The same record is loaded again, now with a default that three entries cannot hold, so it
    // falls to 0 instead of being kept.
    params.frameSizes.defaultIndex = 5;
    ASSERT_TRUE(manager.LoadProfile(L"P", L"Def.xml", params));
    EXPECT_EQ(params.frameSizes.defaultIndex, 0) << "a kept default outside the list";
}

TEST_F(ProfileTree, AProfileFillsEveryListFromItsElements) {
    // Element names are matched as spelled here, VideoFramRate included; a name the reader doesn't
    // know would leave its list with one empty entry. Defaults are mixed between 1 and 2 so that
    // the indexes checked below are not all alike.
    WriteDefinition("<Videoparam><VideoCodec Value=\"H264,H265\" DefID=\"2\"/>"
                    "<VideoBitrate Value=\"5000,8000\" DefID=\"2\"/>"
                    "<VideoFramRate Value=\"25,30\" DefID=\"2\"/>"
                    "<Size Value=\"1280x720,1920x1080\" DefID=\"1\"/></Videoparam>"
                    "<AudioParam><AudioCodec Value=\"AAC\" DefID=\"1\"/>"
                    "<AudioChannels Value=\"1,2,5.1\" DefID=\"2\"/>"
                    "<AudioBitrate Value=\"128,192\" DefID=\"2\"/>"
                    "<AudioSampleRate Value=\"44100,48000\" DefID=\"1\"/></AudioParam>");
    const CProfileParams p = Load();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(p.fileExt, CString(L"mp4"));
    EXPECT_EQ(Texts(p.videoCodecs.values), (std::vector<std::wstring>{L"H264", L"H265"}));
    EXPECT_EQ(p.videoCodecs.current, 1);
    EXPECT_EQ(Texts(p.videoBitrates.values), (std::vector<std::wstring>{L"5000", L"8000"}));
    EXPECT_EQ(Texts(p.frameRates.values), (std::vector<std::wstring>{L"25", L"30"}));
    EXPECT_EQ(p.frameSizes.current, 0);
    EXPECT_EQ(Texts(p.audioCodecs.values), (std::vector<std::wstring>{L"AAC"}));
    // Values stay text, so "5.1" comes through unchanged.
    EXPECT_EQ(Texts(p.audioChannels.values), (std::vector<std::wstring>{L"1", L"2", L"5.1"}));
    EXPECT_EQ(p.audioBitrates.current, 1);
    EXPECT_EQ(Texts(p.audioSampleRates.values), (std::vector<std::wstring>{L"44100", L"48000"}));
}

TEST_F(ProfileTree, MissingPartsGiveOneEmptyEntryPerList) {
    // One empty string, not an empty vector, is what a list without data holds, so index 0 stays
    // valid.
    const std::vector<std::wstring> empty{L""};
    // No AudioParam: the audio lists are reset, the video lists read normally.
    WriteDefinition("<Videoparam><VideoCodec Value=\"VP8\"/></Videoparam>");
    CProfileParams p = Load();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(p.fileExt, CString(L"mp4"));
    EXPECT_EQ(Texts(p.videoCodecs.values), std::vector<std::wstring>{L"VP8"});
    for (const CProfileParamList* list :
         {&p.audioCodecs, &p.audioChannels, &p.audioBitrates, &p.audioSampleRates}) {
        EXPECT_EQ(Texts(list->values), empty);
        EXPECT_EQ(list->current, 0);
        EXPECT_EQ(list->defaultIndex, 0);
    }
    // An AudioParam without children counts as none.
    WriteDefinition("<Videoparam/><AudioParam></AudioParam>");
    p = Load();
    EXPECT_EQ(Texts(p.audioCodecs.values), empty);
    EXPECT_EQ(Texts(p.videoCodecs.values), empty);

    // No parameter element, or no profile of that name: empty extension, empty video lists.
    Write("NoParameter.xml", Envelope("<P/>"));
    p = Load("NoParameter.xml");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(p.fileExt, CString());
    EXPECT_EQ(Texts(p.frameRates.values), empty);
    WriteDefinition("<Videoparam><Size Value=\"1x1\"/></Videoparam>");
    // The file does hold a size for P, so the empty list shows that an unknown name borrows
    // nothing from another profile. The load still counts as successful, unlike one with a missing
    // file.
    p = Load("Def.xml", "Q");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(p.fileExt, CString());
    EXPECT_EQ(Texts(p.frameSizes.values), empty);
}

TEST_F(ProfileTree, AMissingDefinitionFileOrProfileNameLeavesTheListsAsTheyWere) {
    CProfileManager manager(CString(folder.Path().c_str()));
    // There is no index in this folder, so the result is ignored; LoadProfile doesn't depend on
    // it.
    manager.Load();
    CProfileParams params;
    // Recognisable old values, to tell apart what a failed load clears and what it leaves.
    params.fileExt = L"old";
    params.videoCodecs.values = {L"H264"};
    params.videoCodecs.current = 0;
    EXPECT_FALSE(manager.LoadProfile(L"P", L"Missing.xml", params));
    // A failed load is not free of effects: the extension is emptied, while the lists keep their
    // former entries.
    EXPECT_EQ(params.fileExt, CString());
    EXPECT_EQ(params.videoCodecs.values, std::vector<CString>{L"H264"});

    // A format without a profile name loads nothing either, even from a readable file.
    WriteDefinition("<Videoparam><VideoCodec Value=\"VP8\"/></Videoparam>");
    // Set again because the failed load above cleared it; otherwise the check below would prove
    // nothing.
    params.fileExt = L"old";
    EXPECT_FALSE(manager.LoadProfile(L"", L"Def.xml", params));
    EXPECT_EQ(params.fileExt, CString());
    EXPECT_EQ(params.videoCodecs.values, std::vector<CString>{L"H264"});
}

TEST(ProfileParams, ANewRecordIsEmptyAndResetListsHoldOneEmptyEntry) {
    CProfileParams params;
    EXPECT_TRUE(params.fileExt.IsEmpty());
    // A new record has no entries at all, so index 0 is not usable until the lists are reset or
    // loaded.
    EXPECT_TRUE(params.frameSizes.values.empty());
    EXPECT_EQ(params.loopCount, 0);
    params.ResetLists();
    // The lists are compared one by one, so a list added to the record has to be added here as
    // well to be covered.
    for (const CProfileParamList* list :
         {&params.audioCodecs, &params.audioChannels, &params.audioBitrates,
          &params.audioSampleRates, &params.videoCodecs, &params.videoBitrates, &params.frameRates,
          &params.frameSizes}) {
        EXPECT_EQ(list->values, std::vector<CString>{CString()});
        EXPECT_EQ(list->current, 0);
        EXPECT_EQ(list->defaultIndex, 0);
    }
}

} // namespace
