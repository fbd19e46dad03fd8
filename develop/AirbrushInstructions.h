// CAirbrushInstructions: the drawing instruction of one brush stroke: its points, its brush
// values and an invert marker, with the one-line text that stroke texts of the local-adjustment
// lists have. The repair-tool instruction derives from it and has a text form of its own.
#pragma once

#include "develop/DrawingInstruction.h"
#include "platform/win/Rect.h"

#include <cstdint>
#include <vector>

// The tokens of a stroke text: the maximal runs of characters other than the comma (commas in a
// row give no empty token; blanks stay inside a token). After the last token one empty token is
// given, then no more.
class StrokeTextTokens {
public:
    explicit StrokeTextTokens(CString text) : m_text(std::move(text)) {}
    // False once the text and its one trailing empty token are used up.
    bool Next(CString& token);
    // The next token as a 32-bit decimal integer, leading blanks skipped, 0 when not numeric.
    bool NextInt(int32_t& value);
    bool NextUnsigned(uint32_t& value);
    // The next token as a decimal number narrowed to a float.
    bool NextFloat(float& value);

private:
    CString m_text;
    int m_position = 0;
    bool m_endGiven = false;
};

class CAirbrushInstructions : public DrawingInstruction {
public:
    // Tool name "Airbrush", display name string 8211, kind 0, the brush defaults below.
    CAirbrushInstructions();
    CAirbrushInstructions(const CAirbrushInstructions& other) = default;
    CAirbrushInstructions& operator=(const CAirbrushInstructions& other) = default;
    ~CAirbrushInstructions() override = default;

    // "Invert" for an invert marker, else the count, the points and the brush values
    // ("1, 0.250000000000,0.500000000000, 1.000000000000, 0.000000000000, 0, 0, 0, 15, 3,
    // 0,100,4,30").
    CString ToText() const override;
    // Reads the text form in the same order; false when the text ends before the last value,
    // with the values not reached left as they were.
    bool FromText(CString text) override;
    std::shared_ptr<DrawingInstruction> Clone() const override;

    // Positions in order, as fractions of the develop image's width and height.
    std::vector<POINTF> Points;
    float Size = 1.0f;
    float Feather = 0.0f;
    uint32_t Param1 = 0;
    int32_t Param2 = 0;
    // 11 heals, anything else clones.
    int32_t ToolMode = 15;
    int32_t Param3 = 3;
    int32_t Param4 = 0;
    int32_t Param5 = 0;
    int32_t Param6 = 100;
    int32_t BrushMode = 4;
    int32_t Param7 = 30;
    // Stands for the bare word "Invert" instead of a stroke.
    int32_t Invert = 0;
};
