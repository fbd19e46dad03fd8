/*
 * Checks the lookup of translated texts in an INI file and the formatting of elapsed seconds. The
 * first test writes a small file and looks up one key per case, with the English text passed in as
 * the fallback; a key that is present but empty counts as found and gives an empty text. Both
 * tests run a table of cases through a single call.
 */
#include "recorder/LangText.h"

#include "platform/win/TextConversion.h"
#include "tests/platform/win/TempFolder.h"

#include <fstream>
#include <gtest/gtest.h>

using namespace recorder;

namespace {

TEST(LangText, LookupsFallBackToTheEnglishTextWhereTheFileSaysNothing) {
    TempFolder folder;
    const std::string file = folder.File("reelcapture.ini");
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the first lookup opens the file.
    std::ofstream(file) << "[MessageBox]\n"
                           "IDS_STATIC_MESSAGE_OK=\n"
                           "ids_static_message_cancel=Abbrechen\n"
                           "IDS_STATIC_MESSAGE_YES=\"Ja bitte\"\n"
                           "IDS_LONG=" +
                               std::string(700, 'x') + "\n";
    const CString path(Utf8ToWide(file));
    const CString missing(Utf8ToWide(folder.File("none.ini")));
    const struct {
        const wchar_t* section;
        const wchar_t* key;
        const CString& file;
        std::wstring expected;
    } cases[] = {
        {L"MessageBox", L"IDS_STATIC_MESSAGE_OK", path, L""},              // present but empty
        {L"messagebox", L"IDS_STATIC_MESSAGE_CANCEL", path, L"Abbrechen"}, // case does not matter
        {L"MessageBox", L"IDS_STATIC_MESSAGE_YES", path, L"Ja bitte"},     // quotes removed
        {L"MessageBox", L"IDS_STATIC_MESSAGE_NO", path, L"English"},       // key missing
        {L"Options", L"IDS_STATIC_MESSAGE_OK", path, L"English"},          // section missing
        {L"MessageBox", L"IDS_STATIC_MESSAGE_OK", missing, L"English"},    // no file at all
        {L"MessageBox", L"IDS_LONG", path, std::wstring(599, L'x')},       // cut to 599
    };
    for (const auto& c : cases)
        EXPECT_EQ(LoadLangIniString(c.section, c.key, L"English", c.file).str(), c.expected)
            << WideToUtf8(c.key);
}

TEST(LangText, ElapsedTimeIsHoursMinutesAndSecondsWithHoursNotReducedToADay) {
    const struct {
        unsigned int seconds;
        const wchar_t* text;
    } cases[] = {{0, L"00:00:00"},
                 {59, L"00:00:59"},
                 {60, L"00:01:00"},
                 {3661, L"01:01:01"},
                 {86399, L"23:59:59"},
                 {360000, L"100:00:00"},
                 {4294967295u, L"1193046:28:15"}}; // 2^32 - 1 = 1193046 h 28 min 15 s
    for (const auto& c : cases) {
        // The text starts as "old" to show that the call replaces it: 3661 seconds are 1 h + 1 min
        // + 1 s and must give 01:01:01 with nothing in front.
        CString text = L"old";
        FormatElapsedTime(c.seconds, text);
        EXPECT_EQ(text, c.text) << c.seconds;
    }
}

} // namespace
