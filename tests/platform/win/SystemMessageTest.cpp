/*
 * Checks what a few Windows calls answer: the system text looked up for an error code, the
 * failures of that lookup, and the version record. The message tests compare the text, the
 * returned length and the last error. The version test makes one call twice, before and after the
 * record's size field is filled. The last error is read straight after the failing call, before
 * another call can change it.
 */
#include "platform/win/SystemMessage.h"

#include "platform/win/FileSystem.h"
#include "platform/win/SystemVersion.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(FormatMessage, GivesTheSystemTextOfAnErrorWithItsLineEnd) {
    struct Case {
        DWORD error;
        const wchar_t* text;
    };
    const Case cases[] = {
        {ERROR_FILE_NOT_FOUND, L"The system cannot find the file specified.\r\n"},
        {ERROR_ACCESS_DENIED, L"Access is denied.\r\n"},
        {ERROR_BAD_PATHNAME, L"The specified path is invalid.\r\n"},
        {ERROR_CANTWRITE, L"The configuration registry key could not be written.\r\n"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.error);
        wchar_t* allocated = nullptr;
        // With the allocate flag the call takes the address of the pointer, hence the cast, and
        // the caller has to release the buffer.
        const DWORD length =
            FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr,
                           row.error, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                           reinterpret_cast<LPWSTR>(&allocated), 0, nullptr);
        ASSERT_NE(allocated, nullptr);
        EXPECT_EQ(std::wstring(allocated), row.text);
        EXPECT_EQ(length, std::wstring(row.text).size());
        EXPECT_EQ(LocalFree(allocated), nullptr);
    }
}

TEST(FormatMessage, AnUnknownErrorOrASmallBufferGivesZero) {
    wchar_t* allocated = nullptr;
    EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr,
                             0x12345, 0, reinterpret_cast<LPWSTR>(&allocated), 0, nullptr),
              0u);
    EXPECT_EQ(GetLastError(), ERROR_MR_MID_NOT_FOUND);
    EXPECT_EQ(allocated, nullptr);

    wchar_t small[8] = {};
    // The text is 17 characters plus the two of the line end, so 8 places cannot hold it while 64
    // can.
    EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_ACCESS_DENIED, 0, small, 8,
                             nullptr),
              0u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    wchar_t enough[64] = {};
    EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_ACCESS_DENIED, 0, enough,
                             64, nullptr),
              19u);
    EXPECT_EQ(std::wstring(enough), L"Access is denied.\r\n");
    EXPECT_EQ(LocalFree(nullptr), nullptr);
}

TEST(GetVersionEx, AnswersWindows10AndChecksTheRecordSize) {
    OSVERSIONINFOW info{};
    // The record is zeroed, so its size field is 0 and the call refuses it.
    EXPECT_FALSE(GetVersionExW(&info));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    info.dwOSVersionInfoSize = sizeof(info);
    ASSERT_TRUE(GetVersionExW(&info));
    EXPECT_EQ(info.dwMajorVersion, 10u);
    EXPECT_EQ(info.dwMinorVersion, 0u);
    EXPECT_EQ(info.dwPlatformId, VER_PLATFORM_WIN32_NT);
}

} // namespace
