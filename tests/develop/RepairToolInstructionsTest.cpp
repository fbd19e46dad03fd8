/*
 * Pins down the text form of a repair stroke in both directions, along with its defaults and
 * clones. ToText writes the point count, the points, size, feather, mode, source, target and
 * Param6, and FromText reads them back in that order. FromText writes into the object as it goes:
 * points are appended to those already there, and a failed read keeps what it had set by then. The
 * last test repeats the exchange under a locale with a decimal comma.
 */
#include "develop/RepairToolInstructions.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace {

// Numbers have six decimals; the two halves of a point are joined by a bare comma, while a blank
// follows the commas between the other fields. With a count of 0 the size comes straight after it.
constexpr const wchar_t* kFresh =
    L"0, 1.000000, 0.000000, 9, 0.000000,0.000000, 0.000000,0.000000, 100";
constexpr const wchar_t* kOnePoint = L"1, 0.500000,0.250000, 0.020000, 0.500000, 11, "
                                     L"0.600000,0.300000, 0.500000,0.250000, 100";

CRepairToolInstructions OnePointStroke() {
    CRepairToolInstructions stroke;
    stroke.Points = {{0.5f, 0.25f}};
    stroke.Size = 0.02f;
    stroke.Feather = 0.5f;
    stroke.ToolMode = 11;
    stroke.SourcePoint = {0.6f, 0.3f};
    stroke.TargetPoint = {0.5f, 0.25f};
    return stroke;
}

// Compares floats exactly. That holds because the values used have at most six decimals; a size of
// one third would be written as 0.333333 and come back as another float. Param3, Param4 and Invert
// have no place in the text and are not compared.
void ExpectSameFields(const CRepairToolInstructions& a, const CRepairToolInstructions& b) {
    // A failed assertion returns from this helper only, which is enough to keep the loop from
    // reading past the shorter list.
    ASSERT_EQ(a.Points.size(), b.Points.size());
    for (std::size_t i = 0; i < a.Points.size(); ++i) {
        EXPECT_EQ(a.Points[i].x, b.Points[i].x) << i;
        EXPECT_EQ(a.Points[i].y, b.Points[i].y) << i;
    }
    EXPECT_EQ(a.Size, b.Size);
    EXPECT_EQ(a.Feather, b.Feather);
    EXPECT_EQ(a.ToolMode, b.ToolMode);
    EXPECT_EQ(a.SourcePoint.x, b.SourcePoint.x);
    EXPECT_EQ(a.SourcePoint.y, b.SourcePoint.y);
    EXPECT_EQ(a.TargetPoint.x, b.TargetPoint.x);
    EXPECT_EQ(a.TargetPoint.y, b.TargetPoint.y);
    EXPECT_EQ(a.Param6, b.Param6);
}

TEST(RepairToolInstructionsTest, DefaultsAndNames) {
    const CRepairToolInstructions stroke;
    EXPECT_EQ(stroke.GetToolName(), L"Repair");
    EXPECT_EQ(stroke.GetDisplayName(), L"Repair"); // string 8828 of our resources
    EXPECT_EQ(stroke.ToolMode, 9);
    EXPECT_EQ(stroke.Size, 1.0f);
    EXPECT_EQ(stroke.Feather, 0.0f);
    EXPECT_EQ(stroke.Param6, 100);
    EXPECT_EQ(stroke.Param3, 4);
    EXPECT_EQ(stroke.Param4, 2);
    EXPECT_EQ(stroke.Invert, 0);
    EXPECT_TRUE(stroke.Points.empty());
}

TEST(RepairToolInstructionsTest, ExactTexts) {
    EXPECT_EQ(CRepairToolInstructions().ToText(), kFresh);
    EXPECT_EQ(OnePointStroke().ToText(), kOnePoint);
    CRepairToolInstructions two = OnePointStroke();
    two.Points.push_back({1.0f, 0.0f});
    two.Param6 = 40;
    EXPECT_EQ(two.ToText(), L"2, 0.500000,0.250000, 1.000000,0.000000, 0.020000, 0.500000, 11, "
                            L"0.600000,0.300000, 0.500000,0.250000, 40");
}

TEST(RepairToolInstructionsTest, RoundTripsAndClones) {
    for (const CRepairToolInstructions& original : {CRepairToolInstructions(), OnePointStroke()}) {
        CRepairToolInstructions read;
        ASSERT_TRUE(read.FromText(original.ToText()));
        ExpectSameFields(read, original);
        EXPECT_EQ(read.ToText(), original.ToText());
        // The clone arrives as a pointer to the base class, so the cast checks that the full type
        // was copied and not just its base part.
        const std::shared_ptr<DrawingInstruction> copy = original.Clone();
        ASSERT_TRUE(dynamic_cast<CRepairToolInstructions*>(copy.get()));
        EXPECT_EQ(copy->ToText(), original.ToText());
        EXPECT_EQ(copy->GetToolName(), L"Repair");
    }
}

TEST(RepairToolInstructionsTest, TheParseCases) {
    // In failing rows the last three columns describe what is left behind: "2, 0.1,0.2, 0.3" has
    // made both points but never reached the size, which stays at its default 1. Empty fields are
    // skipped and do not count as zero.
    const struct {
        const wchar_t* text;
        bool ok;
        int points;
        float size;
        int percent;
    } cases[] = {
        // Stops after the target point: percent 100.
        {L"1, 0.5,0.25, 0.02, 0.5, 11, 0.6,0.3, 0.5,0.25", true, 1, 0.02f, 100},
        {L"1, 0.5,0.25, 0.02, 0.5, 11, 0.6,0.3, 0.5,0.25, 55", true, 1, 0.02f, 55},
        // Doubled commas and blanks around fields change nothing.
        {L"1,, 0.5 ,0.25,,, 0.02,  0.5, 11 ,0.6,0.3,,0.5,0.25,100", true, 1, 0.02f, 100},
        {L",1, 0.5,0.25, 0.02, 0.5, 11, 0.6,0.3, 0.5,0.25, 100,", true, 1, 0.02f, 100},
        {L"2, 0.1,0.2, 0.3", false, 2, 1.0f, 100},
        {L"", false, 0, 1.0f, 100},
        {L"1, 0.5,0.25, 0.02", false, 1, 0.02f, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::wstring(c.text).size());
        CRepairToolInstructions stroke;
        EXPECT_EQ(stroke.FromText(c.text), c.ok);
        EXPECT_EQ(int(stroke.Points.size()), c.points);
        EXPECT_FLOAT_EQ(stroke.Size, c.size);
        EXPECT_EQ(stroke.Param6, c.percent);
    }
    CRepairToolInstructions shortOne;
    // The count of 2 is believed before the data runs out, so the second point exists with x from
    // the text and y still 0.
    ASSERT_FALSE(shortOne.FromText(L"2, 0.1,0.2, 0.3"));
    ASSERT_EQ(shortOne.Points.size(), 2u);
    EXPECT_FLOAT_EQ(shortOne.Points[1].x, 0.3f);
    EXPECT_FLOAT_EQ(shortOne.Points[1].y, 0.0f);
    EXPECT_EQ(shortOne.ToolMode, 9) << "fields not reached keep their values";
    CRepairToolInstructions appended = OnePointStroke();
    ASSERT_TRUE(appended.FromText(kOnePoint));
    EXPECT_EQ(appended.Points.size(), 2u) << "the list is not emptied first";
}

TEST(RepairToolInstructionsTest, StrokesNoOneCanPaintAreRefused) {
    // The size must be above 0 and at most 1, the feather from 0 to 1. 1e39 fits a double but not
    // a float, whose largest value is about 3.4e38. The hexadecimal text would be 0.125, a valid
    // size, if it were parsed as such; it has to fail by reading as 0.
    const wchar_t* refused[] = {
        L"-1, 0.02, 0.5, 11, 0.6,0.3, 0.5,0.25, 100",            // negative count
        L"1, 0.5,0.25, 0, 0.5, 11, 0.6,0.3, 0.5,0.25, 100",      // size 0
        L"1, 0.5,0.25, 1.5, 0.5, 11, 0.6,0.3, 0.5,0.25, 100",    // size above 1
        L"1, 0.5,0.25, -0.1, 0.5, 11, 0.6,0.3, 0.5,0.25, 100",   // negative size
        L"1, 0.5,0.25, 0.02, 1.01, 11, 0.6,0.3, 0.5,0.25, 100",  // feather above 1
        L"1, 0.5,0.25, 0.02, -0.5, 11, 0.6,0.3, 0.5,0.25, 100",  // negative feather
        L"1, 0.5,1e39, 0.02, 0.5, 11, 0.6,0.3, 0.5,0.25, 100",   // a point past a float
        L"1, 0.5,0.25, 0.02, 0.5, 11, 1e40,0.3, 0.5,0.25, 100",  // a source past a float
        L"1, 0.5,0.25, inf, 0.5, 11, 0.6,0.3, 0.5,0.25, 100",    // "inf" reads as 0
        L"1, 0.5,0.25, nan, 0.5, 11, 0.6,0.3, 0.5,0.25, 100",    // "nan" reads as 0
        L"1, 0.5,0.25, 0x1p-3, 0.5, 11, 0.6,0.3, 0.5,0.25, 100", // hexadecimal reads as 0
    };
    for (const wchar_t* text : refused) {
        SCOPED_TRACE(std::wstring(text).substr(0, 20).size());
        CRepairToolInstructions stroke;
        EXPECT_FALSE(stroke.FromText(text));
    }
    CRepairToolInstructions edges;
    EXPECT_TRUE(edges.FromText(L"1, 0.5,0.25, 1, 1, 11, 0.6,0.3, 0.5,0.25, 100"))
        << "size 1 and feather 1 are allowed";
    CRepairToolInstructions inf;
    EXPECT_FALSE(inf.FromText(L"1, 0.5,0.25, inf, 0.5, 11, 0.6,0.3, 0.5,0.25, 100"));
    // The default size is 1, so the 0 shows that the parsed value is stored before the stroke is
    // refused.
    EXPECT_EQ(inf.Size, 0.0f) << "the word is no number";
}

// LC_NUMERIC of a locale with a decimal comma, compiled into a temporary folder when the
// system has it only as a source; empty when neither works.
std::string UseDecimalCommaLocale() {
    // setlocale returns null and changes nothing when a name is unknown, so the names can be tried
    // in turn.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"})
        if (std::setlocale(LC_NUMERIC, name))
            return name;
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "rf_j3_locales";
    std::filesystem::create_directories(folder);
    // The search path is set before the next attempt, so a locale compiled by an earlier run is
    // found without calling localedef again.
    setenv("LOCPATH", folder.c_str(), 1);
    if (const char* made = std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        return made;
    const std::string command =
        "localedef -i de_DE -f UTF-8 '" + (folder / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    // A missing tool or locale source ends here with an empty name, which makes the test skip
    // instead of fail.
    if (std::system(command.c_str()) != 0)
        return {};
    const char* made = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    return made ? made : std::string();
}

TEST(RepairToolInstructionsTest, TextsDoNotDependOnTheLocale) {
    // Copied into a string at once, because later setlocale calls may overwrite the buffer that
    // the returned pointer refers to.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    const std::string german = UseDecimalCommaLocale();
    if (german.empty())
        GTEST_SKIP() << "no locale with a decimal comma";
    char probe[16];
    // Without this check the test could pass with the locale not in force, and so prove nothing.
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    EXPECT_STREQ(probe, "0,5") << "the locale is in force";
    EXPECT_EQ(OnePointStroke().ToText(), kOnePoint);
    CRepairToolInstructions read;
    EXPECT_TRUE(read.FromText(kOnePoint));
    ExpectSameFields(read, OnePointStroke());
    // The locale belongs to the whole process, so later tests would otherwise format and parse
    // numbers with a comma.
    std::setlocale(LC_NUMERIC, saved.c_str());
    unsetenv("LOCPATH");
}

} // namespace
