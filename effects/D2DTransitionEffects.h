// The custom effects that draw the editor's transitions: one class each, declared from the table
// below through the common effect base. Every class has the one input 'Source' and float
// properties clamped to [0, 1]; "Left" is the direction where a class has one.
#pragma once

#include "effects/D2DCustomEffect.h"

// The description as registered: the system properties, the one input and the property
// elements. Several classes carry the display name and description of another effect; they
// are registered exactly so.
#define RF_TX_XML(display, description, comment, properties)                                       \
    L"<?xml version = '1.0'?> <Effect> <!--System Properties--> <Property name = 'DisplayName' "   \
    L"type = 'string' value = '" display L"'/> <Property name = 'Author' type = 'string' value "   \
    L"= 'Microsoft Corporation'/> <Property name = 'Category' type = 'string' value = "            \
    L"'Stylize'/> <Property name = 'Description' type = 'string' value = "                         \
    L"'" description L"'/> <Inputs> <Input name = 'Source'/> </Inputs>" comment                    \
        properties L" </Effect>"
// The leading space is part of the registered text. It separates the comment from the closing
// Inputs tag, just as each property element below begins with its own space, so that pieces can be
// joined in any number.
#define RF_TX_COMMENT L" <!--Custom Properties go here-->"
// Fills the comment argument of RF_TX_XML for the classes whose description is registered without
// that XML comment.
#define RF_TX_NO_COMMENT L""
// A float property element with all of 'DisplayName', 'Min', 'Max' and 'Default'.
#define RF_TX_PROPERTY(name, display, min, max, def)                                               \
    L" <Property name = '" name L"' type = 'float'> <Property name = 'DisplayName' type = "        \
    L"'string' value = '" display L"'/> <Property name = 'Min' type = 'float' value = "            \
                                  L"'" min L"'/> <Property name = 'Max' type = 'float' value = "   \
                                           L"'" max L"'/> <Property name = "                       \
    L"'Default' type = 'float' value = '" def L"'/> </Property>"
// One without 'Min' and 'Max'.
#define RF_TX_PROPERTY_DEFAULT(name, display, def)                                                 \
    L" <Property name = '" name L"' type = 'float'> <Property name = 'DisplayName' type = "        \
    L"'string' value = "                                                                           \
    L"'" display L"'/> <Property name = 'Default' type = 'float' value = '" def L"'/> </Property>"

// The binding tables: the constant-block layouts the kernels declare.
#define RF_TX_SLOTS_ONE(name)                                                                      \
    {                                                                                              \
        { L"" name, 0 }                                                                            \
    }
// Each entry pairs a property name with its place in the constant block. Here Progress is float 0
// and Left is float 1, so both the property order and the block order are the same. The names have
// to match those in the class's XML.
#define RF_TX_SLOTS_PROGRESS_FIRST                                                                 \
    {                                                                                              \
        {L"Progress", 0}, {                                                                        \
            L"Left", 1                                                                             \
        }                                                                                          \
    }
// The entries still list Progress first, as the XML does, because the transition classes set
// Progress as property 0 and Left as property 1. Only the places in the constant block are
// swapped: Left is float 0 and Progress is float 1. Cube is the one class that uses this layout;
// giving it the other table would make its kernel take the direction for the progress.
#define RF_TX_SLOTS_LEFT_FIRST                                                                     \
    {                                                                                              \
        {L"Progress", 1}, {                                                                        \
            L"Left", 0                                                                             \
        }                                                                                          \
    }

// Makes one effect class from a table row. Name is used three ways: it completes the class name,
// picks the RF_TX_MOVES_ line and forms the shader file name, so Fade gives CD2DEffectFade,
// RF_TX_MOVES_Fade and D2DEffectFade.cso. A row without its RF_TX_MOVES_ line does not compile.
// The slots argument has to be passed as one of the RF_TX_SLOTS_ macros, because braces do not
// shield commas from the preprocessor and a table written out in the row would be split into
// several arguments.
#define RF_TX_EFFECT(Name, classId, shaderId, reader, xml, slots)                                  \
    class CD2DEffect##Name final : public CD2DCustomEffect<CD2DEffect##Name> {                     \
    public:                                                                                        \
        static constexpr bool kReadsWholeInput = RF_TX_MOVES_##Name;                               \
        static constexpr CLSID kClassId = MakeGuid(classId);                                       \
        static constexpr GUID kShaderId = MakeGuid(shaderId);                                      \
        static constexpr const wchar_t* kShaderFile = L"D2DEffect" #Name L".cso";                  \
        static constexpr const wchar_t* kXml = xml;                                                \
        static constexpr D2DEffectSlot kSlots[] = slots;                                           \
        static constexpr D2DShaderReader kReader = D2DShaderReader::reader;                        \
    };

// The display name is a parameter because some classes show the property as 'Frequency'. The
// property itself is still named Progress, and that is the name the slot tables bind, so the
// display text can differ without any effect on the binding.
#define RF_TX_P1(display) RF_TX_PROPERTY(L"Progress", display, L"0.0", L"1.0", L"0.0")
// Used by Cube and Flip. The maximum of 100 is a statement in the description, not a scale: the
// transition classes pass their progress on as it is, so halfway is sent as 0.5 and not as 50.
#define RF_TX_P100 RF_TX_PROPERTY(L"Progress", L"Progress", L"0.0", L"100.0", L"0.0")
// The same element with a declared maximum of 1000, used by the classes that are described through
// RF_TX_RIPPLE. Here too the progress is sent unscaled.
#define RF_TX_P1000 RF_TX_PROPERTY(L"Progress", L"Progress", L"0.0", L"1000.0", L"0.0")
// The direction is a float like the rest, since the constant block holds floats; the transition
// classes send 1 for a nonzero direction and 0 otherwise. It must follow Progress in the XML,
// because it is set by index 1. Cube declares its Left without limits and so does not use this
// macro.
#define RF_TX_LEFT RF_TX_PROPERTY(L"Left", L"Left", L"0.0", L"1.0", L"0.0")
// Gives a class the display name 'Ripple' whatever it draws: Barn, Fade, Fold, Pixelate and others
// use it. The Ripple class itself does not; it passes its own, slightly different description to
// RF_TX_XML. An edit here therefore changes the registered text of many effects but not that of
// Ripple.
#define RF_TX_RIPPLE(properties)                                                                   \
    RF_TX_XML(L"Ripple", L"Adds a ripple effect that can be animated", RF_TX_COMMENT, properties)

// The transitions whose kernels move the picture read all of it for every band they draw.
#define RF_TX_MOVES_Insert true
// The part after RF_TX_MOVES_ has to be spelled exactly as the Name in the RF_TX_EFFECT row, since
// the two are joined by token pasting. The value ends up in the class as kReadsWholeInput, a
// compile-time constant.
#define RF_TX_MOVES_DepositUp true
#define RF_TX_MOVES_Fold true
#define RF_TX_MOVES_Flip true
#define RF_TX_MOVES_Cube true
#define RF_TX_MOVES_Skew true
#define RF_TX_MOVES_RoundZoom true
#define RF_TX_MOVES_Ripple true
#define RF_TX_MOVES_PuzzleIn true
#define RF_TX_MOVES_PuzzleOut true
#define RF_TX_MOVES_Stretch true
#define RF_TX_MOVES_CircleStretch true
// From here on the classes are declared as not needing the whole input. When a kernel is changed
// so that it fetches pixels from somewhere other than the place it writes, its line has to go to
// true, or a band could be drawn without the source rows it needs.
#define RF_TX_MOVES_Barn false
#define RF_TX_MOVES_Blinds false
#define RF_TX_MOVES_Checkerboard false
#define RF_TX_MOVES_Fade false
#define RF_TX_MOVES_FadeThroughBlack false
#define RF_TX_MOVES_FadeThroughWhite false
#define RF_TX_MOVES_GradientWipe false
#define RF_TX_MOVES_Iris false
#define RF_TX_MOVES_RadialWipe false
#define RF_TX_MOVES_Spiral false
#define RF_TX_MOVES_Strips false
#define RF_TX_MOVES_Wheel false
// Pixelate has no line in this list because its class is written out below instead of being made
// by RF_TX_EFFECT; it states its input needs through its own rectangle mappings.
#define RF_TX_MOVES_ZigZag false

// clang-format off
RF_TX_EFFECT(CircleStretch, "8AE7E773-B52A-42D4-8AC9-B67329DA5C26", "E244EDA8-2929-427B-B98C-64777C06F7B6", Silent,
             RF_TX_XML(L"Circle Stretch", L"Adds a circle stretch effect ", RF_TX_NO_COMMENT, RF_TX_P1(L"Frequency") RF_TX_LEFT),
             RF_TX_SLOTS_PROGRESS_FIRST)
RF_TX_EFFECT(Cube, "3B73409F-30DE-49BD-80EA-C2FB4A3B14D2", "41B6CFA0-3ACB-4BF8-BB85-30DA6C536C45", Loud,
             RF_TX_XML(L"Cube", L"Adds a cube effect that can be animated", RF_TX_COMMENT,
                       RF_TX_P100 RF_TX_PROPERTY_DEFAULT(L"Left", L"Left", L"0.0")),
             RF_TX_SLOTS_LEFT_FIRST)
RF_TX_EFFECT(FadeThroughBlack, "B12B90F5-3F4A-4C06-990A-4AAD9B1B9455", "CEDE9770-1B4B-477C-A790-5B9BFABEB219", Silent,
             RF_TX_XML(L"Offset", L"Adds a offset effect ", RF_TX_NO_COMMENT, RF_TX_P1(L"Frequency")),
             RF_TX_SLOTS_ONE("Progress"))
RF_TX_EFFECT(FadeThroughWhite, "A4B98EC7-3523-4DD1-8860-FD930E4BDA04", "76573140-0504-434A-8D53-DC7A11FD7B0F", Silent,
             RF_TX_XML(L"Fade Through White", L"Adds a fade through white effect that animated ", RF_TX_NO_COMMENT, RF_TX_P1(L"Frequency")),
             RF_TX_SLOTS_ONE("Progress"))
RF_TX_EFFECT(Flip, "9C43D6BE-596B-4F6D-A204-5473C67CDAB3", "6C81EA98-A6BE-4B7D-AEE5-8E4667257624", Loud,
             RF_TX_XML(L"Flip", L"Adds a flip effect that can be animated", RF_TX_COMMENT, RF_TX_P100),
             RF_TX_SLOTS_ONE("Progress"))
RF_TX_EFFECT(GradientWipe, "0751796D-23EB-4CDB-A9DA-F44C6E6BF6C5", "B8789F17-39B1-4965-8ABB-BEE25A7B03C7", Silent,
             RF_TX_XML(L"Gradient Wipe", L"Adds a gradient wipe effect that animated", RF_TX_NO_COMMENT, RF_TX_P1(L"Frequency") RF_TX_LEFT),
             RF_TX_SLOTS_PROGRESS_FIRST)
RF_TX_EFFECT(Iris, "16C38181-1540-4A32-9A01-E666B9ABDDFE", "4A928412-9AE7-4B46-B4ED-F5EC64E3AB0F", Silent,
             RF_TX_XML(L"Offset", L"Adds a offset effect ", RF_TX_COMMENT, RF_TX_P1(L"Progress")),
             RF_TX_SLOTS_ONE("Progress"))
RF_TX_EFFECT(PuzzleIn, "9BC53DAC-2418-44E1-8E26-DDE79475AACE", "F9BA2D6C-FD2D-4F15-A58F-635EA09DE317", Silent,
             RF_TX_XML(L"PuzzleIn", L"Adds a puzzle in effect that can be animated", RF_TX_COMMENT, RF_TX_P1(L"Progress") RF_TX_LEFT),
             RF_TX_SLOTS_PROGRESS_FIRST)
RF_TX_EFFECT(PuzzleOut, "9393F8FA-08A5-4ECC-801A-74D4856FAFA0", "0D92B423-F4E8-4342-B908-5CD3F89BD775", Silent,
             RF_TX_XML(L"PuzzleOut", L"Adds a puzzle out effect that can be animated", RF_TX_COMMENT, RF_TX_P1(L"Progress")),
             RF_TX_SLOTS_ONE("Progress"))
RF_TX_EFFECT(RadialWipe, "3BC61D5F-291F-4FF0-927D-4A6EC75FE44C", "D923918E-0C87-4542-8544-0A1F9C129BFC", Silent,
             RF_TX_XML(L"RadialWipe", L"Adds a radial wipe effect that can be animated", RF_TX_COMMENT, RF_TX_P1(L"Progress")),
             RF_TX_SLOTS_ONE("Progress"))
RF_TX_EFFECT(Ripple, "AD06840B-0ADD-45EC-A112-1968106C66EE", "78247705-1AE9-4C98-9479-84A8A337FC54", Silent,
             RF_TX_XML(L"Ripple", L"Adds a ripple effect that animated", RF_TX_NO_COMMENT, RF_TX_P1(L"Frequency")),
             RF_TX_SLOTS_ONE("Progress"))
RF_TX_EFFECT(Spiral, "99E9954D-E8E3-4D49-9F74-884451CBFAAF", "6262D375-DEF2-412C-928A-35D6FCD2A176", Silent,
             RF_TX_XML(L"Spiral", L"Adds a spiral effect that animated", RF_TX_COMMENT, RF_TX_P1(L"Progress")),
             RF_TX_SLOTS_ONE("Progress"))
RF_TX_EFFECT(Stretch, "A8ABE7CD-A65E-4309-87EA-745324847BA6", "603DCD31-28E2-45E9-99A4-0D5798645B73", Silent,
             RF_TX_XML(L"Stretch", L"Adds a stretch effect that animated", RF_TX_COMMENT, RF_TX_P1(L"Progress") RF_TX_LEFT),
             RF_TX_SLOTS_PROGRESS_FIRST)
RF_TX_EFFECT(Strips, "2E855848-47CC-440D-B3FE-CA35C2D95BE8", "F97FA7B6-BBA5-4EE2-943E-D86D3CE56F65", Silent,
             RF_TX_XML(L"Strips", L"Adds a strips effect that can be animated", RF_TX_COMMENT, RF_TX_P1(L"Progress")),
             RF_TX_SLOTS_ONE("Progress"))
RF_TX_EFFECT(Wheel, "6C7BDADE-9BE7-46C8-88DD-E4952BFE9CC7", "C169B64E-0E52-4547-92E4-99E30FF78CD0", Silent,
             RF_TX_XML(L"Wheel", L"Adds a wheel effect that can be animated", RF_TX_COMMENT, RF_TX_P1(L"Progress")),
             RF_TX_SLOTS_ONE("Progress"))
RF_TX_EFFECT(Barn, "9C3619C5-1C25-446E-896E-02685BB837A0", "490DC720-213E-4C8F-A72C-CA9AD832C636", Loud,
             RF_TX_RIPPLE(RF_TX_P1000), RF_TX_SLOTS_ONE("Progress"))
RF_TX_EFFECT(Blinds, "E12AD1CE-FE79-4FB4-9726-4A965D2799CE", "95C94CE4-E1AF-4D40-B398-3DAFDB48227A", Loud,
             RF_TX_RIPPLE(RF_TX_P1000), RF_TX_SLOTS_ONE("Progress"))
RF_TX_EFFECT(Checkerboard, "82616FD3-1816-4043-B760-9ABE97783D14", "7B4963E6-21ED-4BB2-A365-FC300207FC34", Loud,
             RF_TX_RIPPLE(RF_TX_P1000), RF_TX_SLOTS_ONE("Progress"))
RF_TX_EFFECT(DepositUp, "01B4E67B-15F9-48F4-8EBC-DE5312F10674", "0D058833-C747-46B0-965C-627A163F527A", Loud,
             RF_TX_RIPPLE(RF_TX_P1000), RF_TX_SLOTS_ONE("Progress"))
RF_TX_EFFECT(Fade, "5B04B14F-7DE4-426A-A723-55C8491966CA", "AF523528-B318-40B1-BDC2-64859DE09FA2", Loud,
             RF_TX_RIPPLE(RF_TX_P1000), RF_TX_SLOTS_ONE("Progress"))
RF_TX_EFFECT(Fold, "E2F982DE-44B5-4896-AB6F-65D4C78EA60A", "69BC8C34-49DD-4926-A10E-03F7D2706FE6", Loud,
             RF_TX_RIPPLE(RF_TX_P1000 RF_TX_LEFT), RF_TX_SLOTS_PROGRESS_FIRST)
RF_TX_EFFECT(Insert, "B5AE9944-301C-4E95-8DA6-D19A9D683490", "725D6300-64CC-4A02-AA3C-0297DF4ABE9A", Loud,
             RF_TX_RIPPLE(RF_TX_P1000), RF_TX_SLOTS_ONE("Progress"))
RF_TX_EFFECT(RoundZoom, "E44D6A1C-C287-4197-BEDD-8040B5685D55", "E1320A85-CE56-4E01-992F-10DA2EA7DBCC", Loud,
             RF_TX_RIPPLE(RF_TX_P1000), RF_TX_SLOTS_ONE("Progress"))
RF_TX_EFFECT(Skew, "CBAB8B37-D7CF-41AB-9FC5-FE9DF4401D54", "1D167C55-CE1A-4F0F-8825-9D052D50D621", Loud,
             RF_TX_RIPPLE(RF_TX_P1000), RF_TX_SLOTS_ONE("Progress"))
RF_TX_EFFECT(ZigZag, "97DF72E9-04B1-4424-B927-1651414DD642", "8269328D-B3C9-44DE-B38A-6CEBA8715AA1", Loud,
             RF_TX_RIPPLE(RF_TX_P1000), RF_TX_SLOTS_ONE("Progress"))
// clang-format on

// Pixelate averages whole blocks: the rows and columns it needs reach past the pixels it
// writes, to the edges of the blocks they lie in.
class CD2DEffectPixelate final : public CD2DCustomEffect<CD2DEffectPixelate> {
public:
    static constexpr CLSID kClassId = MakeGuid("7EB3FB92-FD19-4E87-B58A-003F528B2A72");
    // The shader has an identifier of its own, apart from the class identifier, because Direct2D
    // loads and selects pixel shaders by GUID. Each effect needs a different one, or two effects
    // would name the same shader.
    static constexpr GUID kShaderId = MakeGuid("034A4AA6-698B-499A-A3E2-52FEB8A4708B");
    static constexpr const wchar_t* kShaderFile = L"D2DEffectPixelate.cso";
    // The property is called Width, not Progress, and its name must agree with the slot table
    // below. The declared maximum is 1000, yet the transition sends the result of
    // PixelateWidthForProgress, which stays between 0 and 1 for a progress in that range.
    static constexpr const wchar_t* kXml =
        RF_TX_RIPPLE(RF_TX_PROPERTY(L"Width", L"Width", L"0.0", L"1000.0", L"0.0"));
    // The name is given as a narrow literal; the macro puts an empty wide literal in front of it,
    // and joining the two makes the whole string wide.
    static constexpr D2DEffectSlot kSlots[] = RF_TX_SLOTS_ONE("Width");
    static constexpr D2DShaderReader kReader = D2DShaderReader::Loud;

    // Direct2D asks here which source pixels an output rectangle depends on. With block edges at
    // 0, 10 and 20, output columns 12 to 15 need source columns 10 to 20, since every pixel of a
    // block shows the average of the whole block. Answering with the output rectangle alone would
    // give different averages on the two sides of a band edge.
    HRESULT MapOutputRectToInputRects(const D2D1_RECT_L* outputRect, D2D1_RECT_L* inputRects,
                                      UINT32 inputRectsCount) const override;
    // Unlike the mapping above, this one is not const, so it is the place where Direct2D lets a
    // transform keep state derived from its input rectangles.
    HRESULT MapInputRectsToOutputRect(const D2D1_RECT_L* inputRects, const D2D1_RECT_L* opaque,
                                      UINT32 inputRectCount, D2D1_RECT_L* outputRect,
                                      D2D1_RECT_L* outputOpaqueSubRect) override;

private:
    // Starts as an empty rectangle. The block size depends on the width and height of the picture
    // as a whole, as the parameters of PixelateBlockSize show, so the rectangle of a single band
    // would not do in its place.
    D2D1_RECT_L m_picture{0, 0, 0, 0};
};

// The side of Pixelate's square blocks for a "Width" over a picture of width by height pixels.
LONG PixelateBlockSize(float width, LONG pictureWidth, LONG pictureHeight);

#undef RF_TX_EFFECT
#undef RF_TX_XML
#undef RF_TX_COMMENT
#undef RF_TX_NO_COMMENT
#undef RF_TX_PROPERTY
#undef RF_TX_PROPERTY_DEFAULT
#undef RF_TX_SLOTS_ONE
#undef RF_TX_SLOTS_PROGRESS_FIRST
#undef RF_TX_SLOTS_LEFT_FIRST
#undef RF_TX_P1
#undef RF_TX_P100
#undef RF_TX_P1000
#undef RF_TX_LEFT
#undef RF_TX_RIPPLE
