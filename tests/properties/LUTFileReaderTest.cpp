/*
 * Checks LoadLUTFile on .cube and .3dl colour tables, together with ReadFileToString,
 * CMissingLUTCollector and the dialog for missing files. The fixture writes a file to a temporary
 * folder, loads it into its own output members and compares table, dimensions and title. A file
 * that cannot be read takes one of three paths: an active collector records it, a load off the
 * main thread just fails, and otherwise the main thread shows a modal dialog whose answer goes to
 * removeFromList. Dialog tests must queue their callback before the load, because the load does
 * not return until the dialog closes.
 */
#include "properties/LUTFileReader.h"

#include "platform/mfc/ModalAnswers.h"
#include "platform/mfc/TaskDialog.h"
#include "platform/mfc/TestSupport.h"
#include "platform/mfc/WinControls.h"
#include "platform/win/TextConversion.h"
#include "tests/platform/win/TempFolder.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

// Holds the output arguments of LoadLUTFile as members. They start with recognisable values (one
// 9.0f, sizes of 7, title "old"), so a test can tell outputs left alone from outputs that were
// cleared.
class LUTFileTest : public ::testing::Test {
protected:
    std::wstring Write(const std::string& name, const std::string& bytes) {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before its path is handed out. Binary mode keeps CR LF bytes as given.
        std::ofstream(folder.File(name), std::ios::binary) << bytes;
        return Utf8ToWide(folder.File(name));
    }
    bool Load(const std::wstring& path) {
        return LoadLUTFile(path, table, dimensions, title, removeFromList);
    }

    TempFolder folder;
    std::vector<float> table{9.0f};
    LutDimensions dimensions{7, 7, 7};
    CString title = L"old";
    std::int32_t removeFromList = 0;
};

std::string CubeWithSize(int n, const std::string& body) {
    return "TITLE \"Warm look\"\nLUT_3D_SIZE " + std::to_string(n) + "\n" + body;
}

// The corners of a grid of two points a side in .cube order, red changing fastest. Each colour
// equals its own grid position, so a misplaced entry shows up.
const char kEightEntries[] = "0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";

TEST_F(LUTFileTest, CubeEntriesAreReorderedBlueFastest) {
    // For example, the second line of the file, 1 0 0, belongs at entry (1 * 2 + 0) * 2 + 0 = 4,
    // which is floats 12 to 14 of the table.
    ASSERT_TRUE(Load(Write("two.cube", CubeWithSize(2, kEightEntries))));
    // File order has red fastest; table entry (r, g, b) sits at (r * 2 + g) * 2 + b.
    const std::vector<float> expected = {0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 1,
                                         1, 0, 0, 1, 0, 1, 1, 1, 0, 1, 1, 1};
    EXPECT_EQ(table, expected);
    EXPECT_EQ(dimensions.red, 2);
    EXPECT_EQ(dimensions.green, 2);
    EXPECT_EQ(dimensions.blue, 2);
    EXPECT_EQ(title, CString(L"Warm look"));
}

TEST_F(LUTFileTest, ExtensionIsComparedWithoutCase) {
    EXPECT_TRUE(Load(Write("mixed.Cube", CubeWithSize(2, kEightEntries))));
    EXPECT_EQ(table.size(), 24u);
}

TEST_F(LUTFileTest, OtherExtensionsFailWithoutTouchingTheOutputs) {
    rf::mfc::test::ClearAnswers();
    EXPECT_FALSE(Load(Write("look.lut", CubeWithSize(2, kEightEntries))));
    // The extension decides before anything else shows: a missing .lut file also leaves the
    // outputs as they were, whereas refused .cube contents clear them.
    EXPECT_FALSE(Load(Utf8ToWide(folder.File("missing.lut"))));
    EXPECT_EQ(table, std::vector<float>{9.0f});
    EXPECT_EQ(dimensions.red, 7);
    EXPECT_EQ(title, CString(L"old"));
}

TEST_F(LUTFileTest, CubeContentsThatAreRefused) {
    struct Case {
        const char* name;
        std::string text;
    };
    // Apart from the 1D and huge-size cases, each text carries a title, so the empty title checked
    // below shows that a refused file leaves no partial result. The last size, about 1e20, does
    // not even fit in 64 bits.
    const std::vector<Case> cases = {
        {"negative value", CubeWithSize(2, "0 0 0\n1 0 0\n0 -1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n"
                                           "1 1 1\n")},
        {"too few entries", CubeWithSize(2, "0 0 0\n1 0 0\n0 1 0\n")},
        {"one-dimensional size", std::string("LUT_1D_SIZE 2\n") + kEightEntries},
        {"keyword between entries",
         CubeWithSize(2, "0 0 0\n1 0 0\nDOMAIN_MIN 0 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n"
                         "1 1 1\n")},
        {"comment between entries",
         CubeWithSize(2, "0 0 0\n1 0 0\n# halfway\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n")},
        {"malformed number", CubeWithSize(2, "0 0 0\n1 0 0\n0 1x 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n"
                                             "1 1 1\n")},
        {"no data line", CubeWithSize(2, "")},
        {"grid above the limit", CubeWithSize(257, kEightEntries)},
        {"grid of billions", std::string("LUT_3D_SIZE 99999999999999999999\n") + kEightEntries},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Refilled for each case, so that an empty table proves this load cleared it and not an
        // earlier one.
        table = {9.0f};
        EXPECT_FALSE(Load(Write("bad.cube", c.text)));
        EXPECT_TRUE(table.empty());
        EXPECT_EQ(dimensions.red, 0);
        EXPECT_TRUE(title.IsEmpty());
    }
}

TEST_F(LUTFileTest, DomainLinesAndDecimalsAreAccepted) {
    const std::string text = "DOMAIN_MIN 0 0 0\nDOMAIN_MAX 1 1 1\nLUT_3D_SIZE 2\n"
                             "0.5 0.25 1\n1.0e-1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n"
                             "1 1 1\nextra text after the table\n";
    // The eight entries complete the grid of two points a side, so the text that follows them is
    // not read as data.
    ASSERT_TRUE(Load(Write("domain.cube", text)));
    EXPECT_FLOAT_EQ(table[0], 0.5f);
    EXPECT_FLOAT_EQ(table[1], 0.25f);
    EXPECT_FLOAT_EQ(table[2], 1.0f);
    // Past the first data line numbers are read as a stream reads them, exponents included;
    // file entry 1 is (r 1, g 0, b 0), table entry (1 * 2 + 0) * 2 + 0 = 4.
    EXPECT_FLOAT_EQ(table[12], 0.1f);
    // Without a TITLE line the former "old" is replaced by an empty title.
    EXPECT_TRUE(title.IsEmpty());
}

TEST_F(LUTFileTest, CubeReadsWindowsLineEndsAndLatinTitles) {
    // The single byte E9 is not valid UTF-8 before a quote mark, yet it has to come out as the
    // Latin-1 letter U+00E9.
    std::string text = "TITLE \"Caf\xE9\"\r\nLUT_3D_SIZE 2\r\n";
    for (const char* line :
         {"0 0 0", "1 0 0", "0 1 0", "1 1 0", "0 0 1", "1 0 1", "0 1 1", "1 1 1"})
        text += std::string(line) + "\r\n";
    ASSERT_TRUE(Load(Write("crlf.cube", text)));
    EXPECT_EQ(title, CString(L"Caf\u00e9"));
    EXPECT_EQ(table.size(), 24u);
}

TEST_F(LUTFileTest, LargeCubeLoadsLineByLine) {
    // 65 points a side: 274625 entries, far past what one regular expression over the whole
    // text could take.
    const int n = 65;
    // Each entry stores its own grid indices as its colour, so any table position can be checked
    // by its value. Values above 1 are accepted.
    std::string text = "LUT_3D_SIZE 65\n";
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r)
                text +=
                    std::to_string(r) + " " + std::to_string(g) + " " + std::to_string(b) + "\n";
    ASSERT_TRUE(Load(Write("big.cube", text)));
    // Three floats for each of the 274625 entries, 823875 in all.
    ASSERT_EQ(table.size(), std::size_t(3 * n * n * n));
    // Entry (r=1, g=2, b=3) at (1 * 65 + 2) * 65 + 3.
    const std::size_t at = ((1 * 65 + 2) * 65 + 3) * 3;
    // The entry number is 67 * 65 + 3 = 4358, so its red value is float 13074.
    EXPECT_EQ(table[at], 1.0f);
    EXPECT_EQ(table[at + 1], 2.0f);
    EXPECT_EQ(table[at + 2], 3.0f);
}

// Builds a .3dl text: the header, one line of rangeValues multiples of 64, then identical data
// lines. Three range values give "0 64 128"; the last value ends the line instead of being
// followed by a space.
std::string ThreeDl(int rangeValues, int entries, const std::string& header = "") {
    std::string text = header;
    for (int i = 0; i < rangeValues; ++i)
        text += std::to_string(i * 64) + (i + 1 < rangeValues ? " " : "\n");
    for (int i = 0; i < entries; ++i)
        text += "4095 1023 0\n";
    return text;
}

TEST_F(LUTFileTest, ThreeDlScalesTwelveBitValues) {
    // 17 range values need 17^3 = 4913 data lines.
    ASSERT_TRUE(Load(Write("look.3dl", ThreeDl(17, 4913))));
    EXPECT_EQ(dimensions.red, 17);
    EXPECT_EQ(table.size(), 3u * 4913u);
    // The range line stops at 16 * 64 = 1024, but 4095 maps to 1, so the divisor is not the last
    // range value.
    EXPECT_EQ(table[0], 1.0f);
    EXPECT_NEAR(table[1], 0.2498f, 1e-4); // 1023 / 4095
    EXPECT_EQ(table[2], 0.0f);
    // One data line short of 17^3 fails the load and clears the table filled just before.
    EXPECT_FALSE(Load(Write("short.3dl", ThreeDl(17, 4912))));
    EXPECT_TRUE(table.empty());
}

TEST_F(LUTFileTest, ThreeDlRangeLineSizes) {
    struct Case {
        int values;
        bool loads;
    };
    // 513 values are more than the header may hold; 257 to 512 exceed the grid limit.
    for (const Case c :
         {Case{2, true}, Case{3, false}, Case{257, false}, Case{512, false}, Case{513, false}}) {
        SCOPED_TRACE(c.values);
        // Two range values get their 2^3 = 8 data lines. Three would need 27 and get none. The
        // larger sizes are written without data too, since 257^3 is almost 17 million lines.
        const int entries = c.values <= 2 ? 8 : 0;
        EXPECT_EQ(Load(Write("range.3dl", ThreeDl(c.values, entries))), c.loads);
    }
}

TEST_F(LUTFileTest, ThreeDlHeaderOnlyGivesAnEmptyTable) {
    for (const char* text : {"", "# only a comment\n3DMESH\nMesh 4 12\n\n"}) {
        SCOPED_TRACE(text);
        // Success does not imply a usable table: a .3dl file without range or data lines returns
        // true with zero dimensions. An empty .cube file, by contrast, fails to load.
        EXPECT_TRUE(Load(Write("empty.3dl", text)));
        EXPECT_TRUE(table.empty());
        EXPECT_EQ(dimensions.red, 0);
    }
}

TEST_F(LUTFileTest, TheLastDescriptionGivesTheTitle) {
    // The description may be indented, and the blanks around its text are trimmed from the title.
    const std::string header = "#Description: first\n  # Description:  Second look \t\n"
                               "3DMESH\nMesh 1 12\n";
    ASSERT_TRUE(Load(Write("titled.3dl", ThreeDl(2, 8, header))));
    EXPECT_EQ(title, CString(L"Second look"));
}

TEST_F(LUTFileTest, ThreeDlDataLinesMustHoldThreeIntegers) {
    EXPECT_FALSE(Load(Write("bad.3dl", "0 2048\n# fine\n1 2 3\n1 2\n")));
    EXPECT_TRUE(table.empty());
    // Text after the third integer is ignored and leading blanks are allowed. The first data line
    // and the seven after it make up the 2^3 = 8 entries that two range values call for.
    EXPECT_TRUE(Load(Write("ok.3dl", "0 2048\n1 2 3 ignored\n" + std::string(7, ' ') +
                                         "1 2 3\n1 2 3\n1 2 3\n1 2 3\n1 2 3\n1 2 3\n1 2 3\n")));
}

TEST_F(LUTFileTest, OnlyRegularFilesAreRead) {
    const std::string fifo = folder.File("pipe.cube");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Has to exist before the load, so that the unavailable pipe is recorded here instead of
    // leading to a dialog.
    CMissingLUTCollector collector;
    // A pipe with no writer would block an ordinary open; it counts as unavailable.
    EXPECT_FALSE(Load(Utf8ToWide(fifo)));
    // Reading the pipe directly must also return at once, with no text.
    EXPECT_EQ(ReadFileToString(Utf8ToWide(fifo)), std::string());
    EXPECT_EQ(collector.GetPaths().size(), 1u);
}

TEST_F(LUTFileTest, ReadFileToStringTurnsCrLfIntoLf) {
    // Only the pair CR LF is turned into LF; the lone CR between b and c stays.
    EXPECT_EQ(ReadFileToString(Write("text.txt", "a\r\nb\rc\n\r\n")), "a\nb\rc\n\n");
    // A missing file gives the same result as an empty one, so callers cannot tell the two apart
    // by it.
    EXPECT_EQ(ReadFileToString(Utf8ToWide(folder.File("none"))), "");
}

TEST_F(LUTFileTest, MissingFilesAreCollectedWhileACollectorIsActive) {
    CMissingLUTCollector outer;
    const std::wstring missing = Utf8ToWide(folder.File("moved.cube"));
    const std::wstring empty = Write("empty.cube", "");
    {
        // While the inner collector lives it takes all the failures, and the outer one gets
        // nothing.
        CMissingLUTCollector inner;
        EXPECT_FALSE(Load(missing));
        EXPECT_FALSE(Load(missing));
        EXPECT_FALSE(Load(empty));
        // Paths are kept in the order they first failed, each once although one was loaded twice.
        // An existing but empty .cube file counts as unavailable.
        EXPECT_EQ(inner.GetPaths(), (std::vector<std::wstring>{missing, empty}));
    }
    EXPECT_TRUE(outer.GetPaths().empty());
    // With the inner collector gone, the outer one receives failures again.
    EXPECT_FALSE(Load(Utf8ToWide(folder.File("gone.3dl"))));
    EXPECT_EQ(outer.GetPaths().size(), 1u);
    EXPECT_EQ(removeFromList, 0);
}

TEST_F(LUTFileTest, NoDialogOffTheMainThread) {
    rf::mfc::test::EnsureApplication();
    // Starts as true, so a false result shows that the thread really ran the load.
    bool loaded = true;
    std::thread loader([&] { loaded = Load(Utf8ToWide(folder.File("moved.cube"))); });
    // Joining first is what allows the results written by the thread to be read here.
    loader.join();
    EXPECT_FALSE(loaded);
    EXPECT_EQ(removeFromList, 0);
}

// The dialog's texts and box, read from inside its modal loop.
struct DialogSeen {
    // The texts are copied into strings because the dialog's windows are gone once the load
    // returns.
    std::wstring caption;
    std::wstring content;
    std::wstring box;
    UINT checked = 0;
};

// A missing control yields an empty text, so the comparison fails instead of the test crashing on
// a null pointer.
std::wstring TextOf(CWnd* wnd) {
    CString text;
    if (wnd)
        wnd->GetWindowText(text);
    return text.str();
}

void Click(CWnd* control) {
    CRect rect;
    control->GetWindowRect(&rect);
    // GetWindowRect gives screen coordinates. A point near the left edge, halfway down, falls on
    // the box of a check box and also inside a plain button.
    const POINT centre{rect.left + 4, rect.top + rect.Height() / 2};
    rf::mfc::test::PressMouse(rf::mfc::test::Button::Left, centre);
    rf::mfc::test::ReleaseMouse(rf::mfc::test::Button::Left, centre);
}

TEST_F(LUTFileTest, MissingFileOnTheMainThreadAsksAboutTheList) {
    rf::mfc::test::EnsureApplication();
    for (const bool untick : {false, true}) {
        SCOPED_TRACE(untick);
        DialogSeen seen;
        rf::mfc::test::AnswerNextDialog([&](HWND dialog) {
            CWnd* wnd = CWnd::FromHandle(dialog);
            seen.caption = TextOf(wnd);
            seen.content = TextOf(wnd->GetDlgItem(CTaskDialog::kContentId));
            seen.box = TextOf(wnd->GetDlgItem(CTaskDialog::kVerificationId));
            // Read before any click, so this is the state in which the dialog opens.
            seen.checked = wnd->IsDlgButtonChecked(CTaskDialog::kVerificationId);
            if (untick)
                Click(wnd->GetDlgItem(CTaskDialog::kVerificationId));
            // OK comes last: it ends the modal loop and lets the blocked load return.
            Click(wnd->GetDlgItem(IDOK));
        });
        // A path holding a conversion stays literal text.
        const std::wstring missing = Utf8ToWide(folder.File("100%s.cube"));
        // Neither of the two possible answers, so the check below proves that the load wrote a
        // value.
        removeFromList = 7;
        EXPECT_FALSE(Load(missing));
        EXPECT_EQ(seen.caption, L"Kestra Reelforge 4");
        EXPECT_EQ(seen.content,
                  L"This LUT file is unavailable. It was originally located at " + missing + L".");
        EXPECT_EQ(seen.box, L"Remove LUT file from the list.");
        EXPECT_EQ(seen.checked, UINT(BST_CHECKED));
        // A box left ticked gives 1, an unticked one 0; the load fails in both cases.
        EXPECT_EQ(removeFromList, untick ? 0 : 1);
    }
}

TEST_F(LUTFileTest, TheDialogDrawsItsWarningIcon) {
    rf::mfc::test::EnsureApplication();
    DWORD fill = 0, corner = 0;
    rf::mfc::test::AnswerNextDialog([&](HWND dialog) {
        CWnd* wnd = CWnd::FromHandle(dialog);
        CRect icon(CTaskDialog::kIconLeft, CTaskDialog::kIconTop,
                   CTaskDialog::kIconLeft + CTaskDialog::kIconSize,
                   CTaskDialog::kIconTop + CTaskDialog::kIconSize);
        // The icon constants are in dialog units and must be converted to pixels before the window
        // is sampled.
        dynamic_cast<CDialog*>(wnd)->MapDialogRect(&icon);
        // Inside the triangle beside the mark, and the square's top-left corner outside it.
        fill = rf::mfc::test::WindowPixel(dialog, icon.left + icon.Width() / 2 - icon.Width() / 5,
                                          icon.top + icon.Height() * 3 / 4);
        corner = rf::mfc::test::WindowPixel(dialog, icon.left + 1, icon.top + 1);
        // Closes the dialog, without which the call below would not return.
        wnd->SendMessage(WM_COMMAND, IDOK, 0);
    });
    ShowMissingLUTDialog(L"/nowhere/look.cube");
    // The mask drops the top byte, so only the three colour bytes are compared. A callback that
    // never ran would leave fill at 0 and fail here.
    EXPECT_EQ(fill & 0xFFFFFF, 0xF8C300u);
    EXPECT_NE(corner & 0xFFFFFF, 0xF8C300u);
}

} // namespace
