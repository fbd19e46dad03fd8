/*
 * Checks how a drawing instruction turns into comma-separated text and is read back. The base type
 * carries names and Kind but has no text form and refuses to parse. An airbrush stroke writes its
 * point count, the points and then its settings in one fixed order, or the single word Invert when
 * that flag is set. ToText and FromText depend on the same order, so a field added to one has to
 * be added at the same place in the other.
 */
#include "develop/DrawingInstruction.h"

#include "develop/AirbrushInstructions.h"

#include <gtest/gtest.h>

namespace {

TEST(DrawingInstructionTest, TheBaseHasUnknownNamesAndNoText) {
    const DrawingInstruction base;
    EXPECT_EQ(base.GetToolName(), L"unknown tool name");
    EXPECT_EQ(base.GetDisplayName(), L"unknown tool name");
    EXPECT_TRUE(base.ToText().IsEmpty());
    DrawingInstruction parsed;
    EXPECT_FALSE(parsed.FromText(L"1, 0.5,0.5"));
    DrawingInstruction named;
    named.ToolName = L"Pen";
    named.Kind = 4;
    const auto copy = named.Clone();
    EXPECT_EQ(copy->GetToolName(), L"Pen");
    EXPECT_EQ(copy->Kind, 4);
}

TEST(AirbrushInstructionsTest, DefaultsAndNames) {
    const CAirbrushInstructions brush;
    EXPECT_EQ(brush.GetToolName(), L"Airbrush");
    EXPECT_EQ(brush.GetDisplayName(), L"Airbrush"); // string 8211 of our resources
    EXPECT_EQ(brush.Kind, 0);
    EXPECT_TRUE(brush.Points.empty());
    EXPECT_EQ(brush.Size, 1.0f);
    EXPECT_EQ(brush.Feather, 0.0f);
    EXPECT_EQ(brush.ToolMode, 15);
    EXPECT_EQ(brush.Param3, 3);
    EXPECT_EQ(brush.Param6, 100);
    EXPECT_EQ(brush.BrushMode, 4);
    EXPECT_EQ(brush.Param7, 30);
    EXPECT_EQ(brush.Invert, 0);
}

TEST(AirbrushInstructionsTest, TextOfADefaultStrokeWithOnePoint) {
    CAirbrushInstructions brush;
    brush.Points.push_back(POINTF{0.25f, 0.5f});
    EXPECT_EQ(brush.ToText(), L"1, 0.250000000000,0.500000000000, 1.000000000000, "
                              L"0.000000000000, 0, 0, 0, 15, 3, 0,100,4,30");
    brush.Param4 = 77; // not part of the text
    // The value is above the signed 32-bit maximum of 2147483647, so it would print as negative if
    // Param1 were written as a signed number; Kind, by contrast, needs its sign.
    brush.Param1 = 4000000000u;
    brush.Kind = -2;
    EXPECT_EQ(brush.ToText(), L"1, 0.250000000000,0.500000000000, 1.000000000000, "
                              L"0.000000000000, 4000000000, 0, -2, 15, 3, 0,100,4,30");
    // The flag replaces the entire text, so the points and settings cannot be recovered from it.
    brush.Invert = 1;
    EXPECT_EQ(brush.ToText(), L"Invert");
}

TEST(AirbrushInstructionsTest, TextReadsBackInTheSameOrder) {
    CAirbrushInstructions source;
    // The coordinates and sizes here are short binary fractions, so the twelve decimals written
    // give back exactly the same floats.
    source.Points = {POINTF{0.125f, 0.75f}, POINTF{0.5f, 0.0625f}};
    source.Size = 0.03125f;
    source.Feather = 0.5f;
    source.Param1 = 7;
    source.Param2 = -3;
    source.Kind = 2;
    source.ToolMode = 11;
    source.Param3 = 9;
    source.Param5 = 5;
    source.Param6 = 60;
    source.BrushMode = 1;
    source.Param7 = 12;
    CAirbrushInstructions read;
    ASSERT_TRUE(read.FromText(source.ToText()));
    EXPECT_EQ(read.ToText(), source.ToText());
    ASSERT_EQ(read.Points.size(), 2u);
    EXPECT_EQ(read.Points[1].y, 0.0625f);
    EXPECT_EQ(read.ToolMode, 11);
    EXPECT_EQ(read.Param7, 12);
}

TEST(AirbrushInstructionsTest, AShortTextFailsAndKeepsWhatItDidNotReach) {
    CAirbrushInstructions brush;
    brush.Param6 = 55;
    brush.Param7 = 66;
    // Count, one point, size, feather, Param1, Param2, Kind, ToolMode, Param3, Param5: the
    // empty token after the last gives Param6 0, and Param7 finds no token at all.
    EXPECT_FALSE(brush.FromText(L"1, 0.5,0.5, 0.2, 0.1, 0, 0, 0, 11, 3, 4"));
    EXPECT_EQ(brush.Param5, 4);
    EXPECT_EQ(brush.Param6, 0);
    // BrushMode gets no value from the short text either and still holds its default of 4.
    EXPECT_EQ(brush.BrushMode, 4);
    EXPECT_EQ(brush.Param7, 66);
    EXPECT_EQ(brush.ToolMode, 11);
    // Commas in a row give no empty token; a token that is not a number reads 0.
    CAirbrushInstructions loose;
    ASSERT_TRUE(loose.FromText(L"1,,0.5,,0.25, x, 0.1, 0, 0, 0, 15, 3, 0,100,4,30"));
    EXPECT_EQ(loose.Points[0].y, 0.25f);
    EXPECT_EQ(loose.Size, 0.0f);
    EXPECT_EQ(loose.Feather, 0.1f);
}

TEST(AirbrushInstructionsTest, TheInvertWordAndCopies) {
    CAirbrushInstructions marker;
    ASSERT_TRUE(marker.FromText(L"Invert"));
    EXPECT_EQ(marker.Invert, 1);
    // Param4 is not in the text, so a copy made through ToText and FromText would lose it, and the
    // point as well.
    marker.Param4 = 8;
    marker.Points.push_back(POINTF{1, 2});
    const CAirbrushInstructions copy(marker);
    EXPECT_EQ(copy.Invert, 1);
    EXPECT_EQ(copy.Param4, 8);
    EXPECT_EQ(copy.Points.size(), 1u);
    const auto cloned = marker.Clone();
    EXPECT_EQ(cloned->ToText(), L"Invert");
    EXPECT_EQ(cloned->GetToolName(), L"Airbrush");
}

} // namespace
