/*
 * Checks the input page of the option dialog, where a frame rate, an audio format and an audio
 * property are chosen. The audio lists are filled from Index_sc.xml, and the numbers behind a
 * property come from Data_sc.xml through a shared LangID. Tests store list positions, open the
 * dialog so that the page selects them, and call ApplyToOptions, which writes the frame rate
 * position and the channels, bits and sample rate of the selected property. The profile files and
 * the stored choices must therefore be in place before the dialog is created.
 */
#include "tests/recorder/OptionDialogFixture.h"

#include <fstream>

namespace {

using recorder::CInputDlg;

class InputDlgTest : public OptionDialogTest {
protected:
    CInputDlg& Page() { return dialog->InputPage(); }
    // The dialog with the input page reading the profiles of the folder.
    void OpenWith(const CString& profiles) {
        dialog = std::make_unique<recorder::COptionDlg>();
        // The folder is set between construction and Create, so that the page already knows it
        // when it fills its lists.
        dialog->InputPage().SetProfileFolder(profiles);
        ASSERT_TRUE(dialog->Create(recorder::COptionDlg::IDD, nullptr));
        dialog->ShowWindow(SW_SHOW);
        rf::mfc::test::PumpMessages();
    }
    // A profile folder of the test's own with the two files given.
    CString Profiles(const std::string& index, const std::string& data) {
        const std::string place = folder.File("profiles");
        std::filesystem::create_directories(place);
        // An empty text writes no file, but it does not remove one left by an earlier call either;
        // a test that reuses the folder has to clear it first.
        if (!index.empty())
            std::ofstream(place + "/Index_sc.xml") << index;
        if (!data.empty())
            std::ofstream(place + "/Data_sc.xml") << data;
        return CString(Utf8ToWide(place).c_str());
    }
    // All three arguments are positions in the lists, not values: frame rate 2 means the third
    // entry, 30 fps.
    void StoreChoices(int frameRate, int format, int property) {
        With<recorder::CInputOptions>(&recorder::COptions::GetInputOptions,
                                      [&](recorder::CInputOptions& g) {
                                          g.SetVideoFrameRateSel(frameRate);
                                          g.SetAudioFormatSel(format);
                                          g.SetAudioPropertySel(property);
                                      });
    }
    std::array<int, 3> StoredAudio() {
        // The order is channels, bits per sample, samples per second, and the expected arrays in
        // the tests follow it.
        std::array<int, 3> values{};
        With<recorder::CInputOptions>(&recorder::COptions::GetInputOptions, [&](recorder::
                                                                                    CInputOptions&
                                                                                        g) {
            values = {g.GetAudioChannel(), g.GetAudioBitPerSample(), g.GetAudioSamplePerSecond()};
        });
        return values;
    }
    static std::vector<CString> Entries(CComboBox& list) {
        std::vector<CString> entries(static_cast<size_t>(list.GetCount()));
        for (int i = 0; i < list.GetCount(); ++i)
            list.GetLBText(i, entries[static_cast<size_t>(i)]);
        return entries;
    }
};

TEST_F(InputDlgTest, TheShippedProfilesListPcmAndTheDefaultPropertyIs44100MonoSixteenBits) {
    Open();
    EXPECT_EQ(
        Entries(Page().FrameRateList()),
        (std::vector<CString>{L"120 fps", L"60 fps", L"30 fps", L"15 fps", L"10 fps", L"1 fps"}));
    EXPECT_EQ(Page().FrameRateList().GetCurSel(), 2);
    EXPECT_EQ(Entries(Page().FormatList()), std::vector<CString>{L"PCM"});
    ASSERT_EQ(Page().PropertyList().GetCount(), 36);
    EXPECT_EQ(Page().PropertyList().GetCurSel(), 35);
    dialog->ShowPage(recorder::COptionDlg::kInputPage);
    EXPECT_TRUE(Page().VideoGroup().IsWindowVisible());
    EXPECT_TRUE(Page().FrameRateLabel().IsWindowVisible());
    // The audio controls are filled but stay hidden even when the page is shown, so the tests read
    // them without expecting them to be visible.
    EXPECT_FALSE(Page().AudioGroup().IsWindowVisible());
    EXPECT_FALSE(Page().FormatList().IsWindowVisible());
    EXPECT_FALSE(Page().PropertyList().IsWindowVisible());
    // Another stored property gives its own numbers.
    StoreChoices(2, 0, 9);
    dialog->DestroyWindow();
    Open();
    Page().ApplyToOptions();
    // Position 9 of the property list stands for one channel, 8 bits and 8000 samples per second.
    EXPECT_EQ(StoredAudio(), (std::array<int, 3>{1, 8, 8000}));
}

TEST_F(InputDlgTest, ProfilesAreReadElementByElementAndNumbersAsWtoiReadsThem) {
    // Only the Audio element with Id 0 and the SubProperty named PCM count. Positions without a
    // ProfID are skipped, which leaves three formats and three properties; the other entries are
    // there to show up in the lists if the reading were too generous.
    const std::string index = R"(<?xml version="1.0"?>
<Input>
  <Audio Id="1"><Control Name="Format"><Position ProfID="9"/></Control></Audio>
  <Audio Id="0">
    <Control Name="Format">
      <Position ProfID="0" LangID="x"/><Position LangID="no profile id"/>
      <Position ProfID="1"/><Position ProfID="2"/>
    </Control>
    <Control Name="Property">
      <SubProperty Name="Other"><Position ProfID="0" LangID="NOT_THIS"/></SubProperty>
      <SubProperty Name="PCM">
        <Position ProfID="0" LangID="IDS_TWO_CH"/>
        <Position LangID="IDS_SKIPPED"/>
        <Position ProfID="1" LangID="IDS_SIGNED"/>
        <Position ProfID="2" LangID="IDS_EMPTY"/>
      </SubProperty>
    </Control>
  </Audio>
</Input>
)";
    // Ids are compared as text, so "00" is not "0" and its Channel 9 is ignored. Among entries
    // with the same LangID the first wins: IDS_TWO_CH gives 2 and not 7, IDS_SIGNED gives 1 and
    // not 5.
    const std::string data = R"(<?xml version="1.0"?>
<DATA>
  <Audio Id="00"><Control Name="PCM"><Position LangID="IDS_TWO_CH" Channel="9"/></Control></Audio>
  <Audio Id="0">
    <Control Name="PCM">
      <Position LangID="IDS_TWO_CH" Channel="2ch" SamplesPerSeconds="48000"/>
      <Position LangID="IDS_TWO_CH" Channel="7"/>
      <Position LangID="IDS_SIGNED" Channel="  +1" BitsPerSample="-16bit" SamplesPerSeconds=" 22050 Hz"/>
      <Position LangID="IDS_EMPTY" Channel="" BitsPerSample="bits" SamplesPerSeconds="x1"/>
    </Control>
    <Control Name="PCM"><Position LangID="IDS_SIGNED" Channel="5"/></Control>
  </Audio>
</DATA>
)";
    const CString profiles = Profiles(index, data);
    // Numbers are read after leading blanks and an optional sign, up to the first other character:
    // "2ch" gives 2, "-16bit" gives -16 and " 22050 Hz" gives 22050. A missing attribute, an empty
    // one or one starting with a letter gives 0.
    const struct {
        int property;
        std::array<int, 3> stored;
    } cases[] = {{0, {2, 0, 48000}}, {1, {1, -16, 22050}}, {2, {0, 0, 0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.property);
        // The format stays at the last of its three entries while the property varies, so the
        // stored numbers are seen to follow the property.
        StoreChoices(2, 2, c.property);
        OpenWith(profiles);
        EXPECT_EQ(Entries(Page().FormatList()), (std::vector<CString>{L"PCM", L"PCM", L"PCM"}));
        EXPECT_EQ(Page().FormatList().GetCurSel(), 2);
        // Without a language key a property is labelled with its identifier.
        EXPECT_EQ(Entries(Page().PropertyList()),
                  (std::vector<CString>{L"IDS_TWO_CH", L"IDS_SIGNED", L"IDS_EMPTY"}));
        Page().ApplyToOptions();
        EXPECT_EQ(StoredAudio(), c.stored);
        dialog->DestroyWindow();
    }
}

TEST_F(InputDlgTest, TheIndexIsReadAsGb2312WhateverItDeclares) {
    // "中文" in GB2312 bytes, in a file that calls itself UTF-8.
    const std::string index = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Input><Audio Id=\"0\">"
                              "<Control Name=\"Format\"><Position ProfID=\"0\"/></Control>"
                              "<Control Name=\"Property\"><SubProperty Name=\"PCM\">"
                              "<Position ProfID=\"0\" LangID=\"\xD6\xD0\xCE\xC4\"/>"
                              "</SubProperty></Control></Audio></Input>";
    StoreChoices(2, 0, 0);
    // No data file is written; the labels come from the index alone.
    OpenWith(Profiles(index, ""));
    // The bytes D6 D0 become U+4E2D and CE C4 become U+6587. They are not valid UTF-8, so
    // following the declared encoding could not produce this label.
    EXPECT_EQ(Entries(Page().PropertyList()), std::vector<CString>{L"\u4E2D\u6587"});
}

TEST_F(InputDlgTest, AStoredFrameRateOutOfRangeShowsAndStoresTheFirstEntry) {
    // The list has six entries, so 6 is the first position past its end; 99 lies far beyond it and
    // -1 below it.
    for (const int stored : {6, 99, -1}) {
        SCOPED_TRACE(stored);
        StoreChoices(stored, 0, 35);
        Open();
        EXPECT_EQ(Page().FrameRateList().GetCurSel(), 0);
        // Applying writes the entry that is shown, so the bad stored position is replaced by 0.
        Page().ApplyToOptions();
        EXPECT_EQ(StoredFrameRate(), 0);
        dialog->DestroyWindow();
    }
}

TEST_F(InputDlgTest, MissingOrForeignFilesLeaveTheAudioListsEmptyAndTheAudioValuesAlone) {
    const struct {
        const char* name;
        std::string index;
        std::string data;
    } cases[] = {
        {"no files", "", ""},
        {"other roots", "<Profiles><Audio Id=\"0\"/></Profiles>", "<Data><Audio Id=\"0\"/></Data>"},
        {"not XML", "not a profile", "\x01\x02"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Profiles only adds or overwrites files, so the folder is removed first to keep one
        // case's files out of the next.
        std::filesystem::remove_all(folder.File("profiles"));
        // Storing 2 again makes the choice of entry 3 below a real change in every round.
        StoreChoices(2, 0, 35);
        OpenWith(Profiles(c.index, c.data));
        EXPECT_EQ(Page().FormatList().GetCount(), 0);
        EXPECT_EQ(Page().PropertyList().GetCount(), 0);
        Choose(Page().FrameRateList(), 3);
        Page().ApplyToOptions();
        EXPECT_EQ(StoredFrameRate(), 3) << "the frame rate is written all the same";
        // With no property selected there are no numbers to look up, so the earlier values stay
        // instead of being overwritten with zeros.
        EXPECT_EQ(StoredAudio(), (std::array<int, 3>{1, 16, 44100}));
        dialog->DestroyWindow();
    }
}

} // namespace
