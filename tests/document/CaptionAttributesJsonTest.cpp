/*
 * These tests check that the global caption settings travel through the project JSON in both
 * directions. The fixture publishes its own COptions through SetOptions, and writing and loading
 * both reach the caption group through that global pointer, so a test sets the group, writes or
 * loads, and then looks at the same group again. The loaded document itself is thrown away. The
 * last test runs without the fixture, to cover writing when no options are set.
 */
#include "MediaTestSupport.h"
#include "document/ProjectFile.h"
#include "platform/mfc/TestSupport.h"
#include "settings/Options.h"
#include "tests/platform/win/TempFolder.h"

#include <json/reader.h>

namespace {

constexpr const wchar_t* kCaptionProductKey = L"Software\\Qor Systems\\Kestra Reelforge\\40";

class CaptionAttributesJsonTest : public MediaTest {
protected:
    void SetUp() override {
        MediaTest::SetUp();
        rf::mfc::test::EnsureApplication();
        // The store is closed before the path changes, and the variable is set before COptions is
        // built, so the settings open in the temporary folder instead of a store left open
        // earlier.
        RegistryCloseStore();
        env = std::make_unique<ScopedEnv>("QOR_REGISTRY_PATH", registry.File("registry.sqlite3"));
        settings = std::make_unique<COptions>(kCaptionProductKey);
        handle = settings->GetCaptionOptions();
        SetOptions(settings.get());
    }
    void TearDown() override {
        // Undoes SetUp in reverse: the global pointer is cleared before its object dies, and the
        // store is closed while the variable still names the temporary file.
        SetOptions(nullptr);
        handle.reset();
        settings.reset();
        RegistryCloseStore();
        env.reset();
        MediaTest::TearDown();
    }
    // The caption group, for a test that runs alone on the main thread.
    CCaptionOptions& Captions() {
        // The lock ends when this returns, but the reference stays in use, hence the single-thread
        // condition.
        LockedHolderGuard<CCaptionOptions> guard(handle);
        return *guard.LockOptionsGroup();
    }
    ProjectLoadResult Load(const std::string& text) {
        CTDocument document;
        return LoadProjectText(text, document, nullptr, nullptr, folder.Path("p.rfpjx"));
    }
    // A version-4 project with only the attributes object given.
    static std::string ProjectWith(const std::string& attributes) {
        // The argument is pasted in as raw JSON, so a caller can also pass an array, a string or
        // null.
        return R"({"appclient": {"version": "4.0.0.933"}, "globalcaptionattributes": )" +
               attributes + "}";
    }
    CString AnInstalledFamily() {
        const std::vector<CString>& fonts = Captions().InstalledFonts;
        // Tahoma is skipped because it is the reset font: a round trip with it could not tell a
        // loaded name from a default. With no other family the result is empty, which the caller
        // must check.
        for (const CString& font : fonts)
            if (font.CompareNoCase(L"Tahoma") != 0)
                return font;
        return CString();
    }
    TempFolder registry;
    std::unique_ptr<ScopedEnv> env;
    std::unique_ptr<COptions> settings;
    LockedHolderHandle handle;
};

TEST_F(CaptionAttributesJsonTest, WritesTheGroupAndReadsItBackIntoTheGroup) {
    const CString family = AnInstalledFamily();
    ASSERT_FALSE(family.IsEmpty());
    CCaptionOptions& captions = Captions();
    captions.fontType = family;
    captions.fontSize = 50;
    captions.alignmentPreset = 1;
    captions.position = 3;
    captions.opacity = 60;
    captions.bkgColor = RGB(255, 0, 0);
    captions.textColor = RGB(1, 2, 3);
    // Copies the attributes by value, since captions refers to the live group that the reset and
    // the load below change.
    const CCaptionAttributes written = captions;
    CTDocument document;
    document.NewDocument();
    const std::string text = WriteProjectText(document, 0, 0);

    // Without this reset the checks would pass even if loading did nothing.
    captions.ResetToDefaults();
    ASSERT_EQ(Load(text), ProjectLoadResult::kLoaded);
    EXPECT_EQ(captions.fontType, written.fontType);
    EXPECT_EQ(captions.fontSize, 50);
    EXPECT_EQ(captions.alignmentPreset, 1);
    EXPECT_EQ(captions.position, 3);
    EXPECT_EQ(captions.opacity, 60);
    EXPECT_EQ(captions.bkgColor, RGB(255, 0, 0));
    EXPECT_EQ(captions.textColor, RGB(1, 2, 3));
}

TEST_F(CaptionAttributesJsonTest, WritesColoursAsPartsAndReadsPartsCutToEightBits) {
    Captions().bkgColor = RGB(255, 0, 0);
    Captions().textColor = RGB(0x12, 0x34, 0x56);
    CTDocument document;
    const Json::Value attributes = BuildProjectJson(document, 0, 0)["globalcaptionattributes"];
    EXPECT_EQ(attributes["backgroundcolor"]["r"].asInt(), 255);
    EXPECT_EQ(attributes["backgroundcolor"]["g"].asInt(), 0);
    EXPECT_EQ(attributes["foregroundcolor"]["b"].asInt(), 0x56);
    // 256 + 1 cut to 8 bits is 1; 0x1FF is 0xFF: 0x01 | 0xFF << 16.
    ASSERT_EQ(Load(ProjectWith(R"({"backgroundcolor": {"r": 257, "g": 0, "b": 511}})")),
              ProjectLoadResult::kLoaded);
    EXPECT_EQ(Captions().bkgColor, 0xFF0001u);
}

TEST_F(CaptionAttributesJsonTest, AFontThatIsNotInstalledIsIgnoredWhileTheRestIsTaken) {
    Captions().fontType = L"Tahoma";
    ASSERT_EQ(Load(ProjectWith(R"({"fontname": "No Such Family 1234", "fontsize": 40,
                                    "opacity": 80})")),
              ProjectLoadResult::kLoaded);
    EXPECT_EQ(Captions().fontType, L"Tahoma");
    EXPECT_EQ(Captions().fontSize, 40);
    EXPECT_EQ(Captions().opacity, 80);
}

TEST_F(CaptionAttributesJsonTest, MissingOrMistypedAttributesKeepTheGroupsValues) {
    // The first two cases replace the whole object with another JSON type; the third keeps the
    // object but mistypes its members.
    const struct {
        const char* attributes;
    } cases[] = {{"[1, 2]"}, {"\"text\""}, {R"({"fontsize": "big", "opacity": [],
                                                 "backgroundcolor": 7})"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attributes);
        Captions().ResetToDefaults();
        // A colour set after the reset shows that loading keeps the current value and does not
        // merely fall back to a default.
        Captions().bkgColor = RGB(9, 9, 9);
        ASSERT_EQ(Load(ProjectWith(c.attributes)), ProjectLoadResult::kLoaded);
        EXPECT_EQ(Captions().fontSize, 64);
        EXPECT_EQ(Captions().opacity, 100);
        EXPECT_EQ(Captions().bkgColor, RGB(9, 9, 9));
        EXPECT_EQ(Captions().textColor, 0xFFFFFFu);
    }
    // A null member makes the whole file invalid, so nothing reaches the group.
    Captions().fontSize = 50;
    EXPECT_EQ(Load(ProjectWith("null")), ProjectLoadResult::kNotJson);
    EXPECT_EQ(Captions().fontSize, 50);
}

TEST(CaptionAttributesWithoutSettings, AreWrittenAtTheResetValues) {
    // With no options there is no group to read, so the writer has to supply these values itself.
    SetOptions(nullptr);
    CTDocument document;
    const Json::Value attributes = BuildProjectJson(document, 0, 0)["globalcaptionattributes"];
    EXPECT_EQ(attributes["fontname"].asString(), "Tahoma");
    EXPECT_EQ(attributes["fontsize"].asInt(), 64);
    EXPECT_EQ(attributes["alignment"].asInt(), 2);
    EXPECT_EQ(attributes["opacity"].asInt(), 100);
}

} // namespace
