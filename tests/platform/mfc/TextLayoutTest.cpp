#include "platform/mfc/detail/TextLayout.h"

#include "platform/mfc/WinGdi.h"

#include <gtest/gtest.h>

using namespace rf::mfc::detail;

namespace {

// Every character is 10 pixels wide, a line 16 pixels high: widths are easy to derive.
class FixedMeasurer : public TextMeasurer {
public:
    int Width(std::wstring_view text) const override { return 10 * static_cast<int>(text.size()); }
    int LineHeight() const override { return 16; }
};

const FixedMeasurer kMeasure;

} // namespace

TEST(TextLayout, EllipsisFormsCutAsWindowsDoes) {
    struct Case {
        const wchar_t* text;
        int width;
        UINT format;
        const wchar_t* expected;
    } cases[] = {
        // 10 characters fit 100 px: 7 characters plus "..." (3 x 10 px).
        {L"abcdefghijklmno", 100, DT_END_ELLIPSIS, L"abcdefg..."},
        {L"short", 100, DT_END_ELLIPSIS, L"short"},
        // Words cut at a word end: "one two" + "..." is 100 px exactly.
        {L"one two three", 100, DT_WORD_ELLIPSIS, L"one two..."},
        {L"one twothree", 100, DT_WORD_ELLIPSIS, L"one..."},
        // The last path component stays whole; the head gives way: "C:\d" + "..." + "\file.txt"
        // is 4 + 3 + 9 = 16 characters, 160 px.
        {L"C:\\dir\\sub\\file.txt", 160, DT_PATH_ELLIPSIS, L"C:\\d...\\file.txt"},
        {L"C:\\dir\\sub\\file.txt", 120, DT_PATH_ELLIPSIS, L"...\\file.txt"},
        // 14 characters: "/h" + "..." + "/clip.mp4".
        {L"/home/user/clip.mp4", 140, DT_PATH_ELLIPSIS, L"/h.../clip.mp4"},
        {L"no separators at all", 100, DT_PATH_ELLIPSIS, L"no sepa..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "text " << testing::PrintToString(std::wstring(c.text)));
        const RECT rc{0, 0, c.width, 16};
        const TextLayout layout =
            LayOutText(c.text, rc, DT_SINGLELINE | DT_NOPREFIX | c.format, kMeasure);
        ASSERT_EQ(layout.lines.size(), 1u);
        EXPECT_EQ(layout.lines[0].text, c.expected);
        EXPECT_LE(layout.lines[0].width, c.width);
    }
}

TEST(TextLayout, SingleLinesAreCentredAndPlacedAsTheFlagsSay) {
    struct Case {
        UINT format;
        int x;      // left edge of the 4-character (40 px) line in a 100 x 50 rectangle at (10, 20)
        int y;      // its top edge; the line is 16 px high
        int result; // DrawText's answer
    } cases[] = {
        {DT_SINGLELINE, 10, 20, 16},
        // (10 + 110 - 40) / 2 = 40.
        {DT_SINGLELINE | DT_CENTER, 40, 20, 16},
        {DT_SINGLELINE | DT_RIGHT, 70, 20, 16},
        // (20 + 70 - 16) / 2 = 37; the answer is the text's bottom below the top: 37 + 16 - 20.
        {DT_SINGLELINE | DT_VCENTER, 10, 37, 33},
        {DT_SINGLELINE | DT_BOTTOM | DT_RIGHT, 70, 54, 50},
        // Vertical placement counts only for single lines.
        {DT_VCENTER | DT_CENTER, 40, 20, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const TextLayout layout = LayOutText(L"abcd", RECT{10, 20, 110, 70}, c.format, kMeasure);
        ASSERT_EQ(layout.lines.size(), 1u);
        EXPECT_EQ(layout.lines[0].x, c.x);
        EXPECT_EQ(layout.lines[0].y, c.y);
        EXPECT_EQ(layout.result, c.result);
    }
}

TEST(TextLayout, WordBreakWrapsAtSpacesAndCalcRectMeasures) {
    // 100 px take 10 characters: "one two" (7) fits, "one two three" (13) does not.
    const TextLayout layout = LayOutText(L"one two three four", RECT{0, 0, 100, 100},
                                         DT_WORDBREAK | DT_CALCRECT, kMeasure);
    ASSERT_EQ(layout.lines.size(), 2u);
    EXPECT_EQ(layout.lines[0].text, L"one two");
    EXPECT_EQ(layout.lines[1].text, L"three four");
    // The widest line is 10 characters; two lines of 16 px.
    EXPECT_EQ(CRect(layout.extent), CRect(0, 0, 100, 32));
    EXPECT_EQ(layout.result, 32);

    const TextLayout lines =
        LayOutText(L"first\nsecond\r\nthird", RECT{0, 0, 300, 100}, 0, kMeasure);
    ASSERT_EQ(lines.lines.size(), 3u);
    EXPECT_EQ(lines.lines[2].text, L"third");
    EXPECT_EQ(lines.lines[2].y, 32);
}

TEST(TextLayout, WordBreakBreaksBetweenIdeographsAsBetweenWords) {
    // 100 px take 10 characters: "ab " and seven kana fit, the rest goes on.
    const TextLayout layout =
        LayOutText(L"ab \u3042\u3044\u3046\u3048\u304a\u304b\u304d\u304f\u3051\u3053",
                   RECT{0, 0, 100, 100}, DT_WORDBREAK, kMeasure);
    ASSERT_EQ(layout.lines.size(), 2u);
    EXPECT_EQ(layout.lines[0].text, L"ab \u3042\u3044\u3046\u3048\u304a\u304b\u304d");
    EXPECT_EQ(layout.lines[1].text, L"\u304f\u3051\u3053");
}

TEST(TextLayout, AWordWiderThanTheLineIsCutOnlyForEditControls) {
    const RECT rc{0, 0, 50, 100};
    const TextLayout plain = LayOutText(L"abcdefghij", rc, DT_WORDBREAK, kMeasure);
    ASSERT_EQ(plain.lines.size(), 1u);
    EXPECT_EQ(plain.lines[0].text, L"abcdefghij");
    const TextLayout edit = LayOutText(L"abcdefghij", rc, DT_WORDBREAK | DT_EDITCONTROL, kMeasure);
    ASSERT_EQ(edit.lines.size(), 2u);
    EXPECT_EQ(edit.lines[0].text, L"abcde");
    EXPECT_EQ(edit.lines[1].text, L"fghij");
    // An edit control shows no line that would only partly fit: 40 px hold two 16-px lines.
    const TextLayout clipped =
        LayOutText(L"aa bb cc dd", RECT{0, 0, 20, 40}, DT_WORDBREAK | DT_EDITCONTROL, kMeasure);
    EXPECT_EQ(clipped.lines.size(), 2u);
}

TEST(TextLayout, PrefixesUnderlineUnlessSwitchedOff) {
    struct Case {
        const wchar_t* text;
        UINT format;
        const wchar_t* shown;
        int underline;
    } cases[] = {
        {L"&File", DT_SINGLELINE, L"File", 0},
        {L"Save &As", DT_SINGLELINE, L"Save As", 5},
        {L"Fish && Chips", DT_SINGLELINE, L"Fish & Chips", -1},
        {L"Trailing&", DT_SINGLELINE, L"Trailing", -1},
        {L"&File", DT_SINGLELINE | DT_NOPREFIX, L"&File", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)));
        const TextLayout layout = LayOutText(c.text, RECT{0, 0, 300, 20}, c.format, kMeasure);
        ASSERT_EQ(layout.lines.size(), 1u);
        EXPECT_EQ(layout.lines[0].text, c.shown);
        EXPECT_EQ(layout.lines[0].underline, c.underline);
    }
}

TEST(TextLayout, EllipsisAppliesOnlyWhenTheTextIsTooWide) {
    // 4034: vertical centre, word break, single line, path ellipsis (the tooltip title).
    const UINT title = DT_VCENTER | DT_WORDBREAK | DT_SINGLELINE | DT_PATH_ELLIPSIS;
    const TextLayout fits = LayOutText(L"C:\\a\\b.txt", RECT{0, 0, 100, 16}, title, kMeasure);
    EXPECT_EQ(fits.lines[0].text, L"C:\\a\\b.txt");
    const TextLayout cut = LayOutText(L"C:\\media\\clip.mp4", RECT{0, 0, 150, 16}, title, kMeasure);
    // 15 characters: "C:\m" + "..." + "\clip.mp4" is 4 + 3 + 9 = 16, too many; "C:\" fits.
    EXPECT_EQ(cut.lines[0].text, L"C:\\...\\clip.mp4");
}
