/*
 * Checks the two steps by which a tuning value is read. DeveloperTuningFile turns the environment
 * variable into a path, or into an empty one if the file is refused, and ReadDeveloperTuningInt
 * looks a key up in that file and falls back to the default. ScopedEnv sets the variable for one
 * scope, so the cases stay apart.
 */
#include "platform/win/DeveloperTuning.h"

#include "platform/win/TextConversion.h"
#include "tests/platform/win/TempFolder.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class DeveloperTuningTest : public ::testing::Test {
protected:
    std::string Write(const std::string& name, const std::string& text, mode_t mode = 0600) {
        const std::string path = m_folder.File(name);
        // The temporary stream closes at the end of this statement, so the text is written before
        // the mode is set. The chmod gives the exact mode whatever the umask is.
        std::ofstream(path) << text;
        ::chmod(path.c_str(), mode);
        return path;
    }
    TempFolder m_folder;
};

TEST_F(DeveloperTuningTest, WithoutTheVariableThereIsNoFileAndEveryValueIsItsDefault) {
    unsetenv(kDeveloperTuningVariable);
    EXPECT_TRUE(DeveloperTuningFile().empty());
    EXPECT_EQ(ReadDeveloperTuningInt(L"", L"GIWO", L"DivFac", 120, 1, 1000), 120);
}

TEST_F(DeveloperTuningTest, AFileThatOthersMayChangeOrThatIsNoFileIsRefused) {
    const struct {
        const char* what;
        mode_t mode;
    } cases[] = {{"group-writable", 0620}, {"world-writable", 0602}};
    for (const auto& c : cases) {
        // The content is valid and the file is our own, so only the write permission for others
        // can cause the refusal.
        const ScopedEnv env(kDeveloperTuningVariable, Write(c.what, "[GIWO]\nDivFac=7\n", c.mode));
        EXPECT_TRUE(DeveloperTuningFile().empty()) << c.what;
    }
    {
        const ScopedEnv env(kDeveloperTuningVariable, m_folder.Path());
        EXPECT_TRUE(DeveloperTuningFile().empty()) << "a folder";
    }
    {
        const ScopedEnv env(kDeveloperTuningVariable, m_folder.File("missing.ini"));
        EXPECT_TRUE(DeveloperTuningFile().empty()) << "a missing file";
    }
}

TEST_F(DeveloperTuningTest, AnOwnPrivateFileIsReadAndEachValueIsRangeChecked) {
    // Mode 0644 lets others read the file but not change it, which is acceptable.
    const std::string path =
        Write("tuning.ini", "[GIWO]\nDivFac=7\nBig=5000\nNegative=-3\nWord=abc\n", 0644);
    const ScopedEnv env(kDeveloperTuningVariable, path);
    const std::wstring file = DeveloperTuningFile();
    ASSERT_EQ(file, Utf8ToWide(path));
    // A value out of range gives the default and is not clamped: 5000 within 1..1000 reads as 120,
    // not 1000. The ends are inclusive, so a maximum of 5000 accepts it.
    const struct {
        const wchar_t* key;
        int minimum, maximum, expected;
    } cases[] = {
        {L"DivFac", 1, 1000, 7}, {L"DivFac", 8, 1000, 120},  {L"Big", 1, 1000, 120},
        {L"Big", 1, 5000, 5000}, {L"Negative", 0, 10, 120},  {L"Negative", -5, 10, -3},
        {L"Word", 1, 1000, 120}, {L"Missing", 1, 1000, 120},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadDeveloperTuningInt(file, L"GIWO", c.key, 120, c.minimum, c.maximum),
                  c.expected)
            << WideToUtf8(c.key) << " in " << c.minimum << ".." << c.maximum;
}

} // namespace
