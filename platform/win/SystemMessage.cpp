/*
 * Turns an error code into its English text by a linear search of a constant table, appends the
 * line end and delivers the result in the caller's buffer or in a new array. Each failure sets the
 * last error and returns 0. A found text has at least the two characters of the line end, so 0
 * cannot be mistaken for success. Arrays handed out here go back through LocalFree, whose delete[]
 * matches the new[].
 */
#include "platform/win/SystemMessage.h"

#include "platform/win/FileSystem.h"
#include "platform/win/Semaphore.h"

#include <cstring>
#include <cwchar>
#include <string>

namespace {

// The text points to a string literal, which lives as long as the program, so entries own nothing.
struct SystemText {
    DWORD error;
    const wchar_t* text;
};

// Windows' own English texts of the errors this layer sets.
constexpr SystemText kSystemTexts[] = {
    {ERROR_SUCCESS, L"The operation completed successfully."},
    {ERROR_INVALID_FUNCTION, L"Incorrect function."},
    {ERROR_FILE_NOT_FOUND, L"The system cannot find the file specified."},
    {ERROR_PATH_NOT_FOUND, L"The system cannot find the path specified."},
    {ERROR_ACCESS_DENIED, L"Access is denied."},
    {ERROR_INVALID_HANDLE, L"The handle is invalid."},
    {ERROR_NOT_ENOUGH_MEMORY,
     L"Not enough memory resources are available to process this command."},
    {ERROR_OUTOFMEMORY, L"Not enough memory resources are available to complete this operation."},
    {ERROR_NO_MORE_FILES, L"There are no more files."},
    {ERROR_WRITE_FAULT, L"The system cannot write to the specified device."},
    {ERROR_READ_FAULT, L"The system cannot read from the specified device."},
    {ERROR_SHARING_VIOLATION,
     L"The process cannot access the file because it is being used by another process."},
    {ERROR_NOT_SUPPORTED, L"The request is not supported."},
    {ERROR_FILE_EXISTS, L"The file exists."},
    {ERROR_INVALID_PARAMETER, L"The parameter is incorrect."},
    {ERROR_BROKEN_PIPE, L"The pipe has been ended."},
    {ERROR_INSUFFICIENT_BUFFER, L"The data area passed to a system call is too small."},
    {ERROR_INVALID_NAME, L"The filename, directory name, or volume label syntax is incorrect."},
    {ERROR_MOD_NOT_FOUND, L"The specified module could not be found."},
    {ERROR_PROC_NOT_FOUND, L"The specified procedure could not be found."},
    {ERROR_BAD_PATHNAME, L"The specified path is invalid."},
    {ERROR_ALREADY_EXISTS, L"Cannot create a file when that file already exists."},
    {ERROR_FILENAME_EXCED_RANGE, L"The filename or extension is too long."},
    {ERROR_MORE_DATA, L"More data is available."},
    {ERROR_NO_MORE_ITEMS, L"No more data is available."},
    {ERROR_TOO_MANY_POSTS, L"Too many posts were made to a semaphore."},
    {ERROR_MR_MID_NOT_FOUND, L"The system cannot find message text for message number 0x%1 in "
                             L"the message file for %2."},
    {ERROR_BADDB, L"The configuration registry database is corrupt."},
    {ERROR_BADKEY, L"The configuration registry key is invalid."},
    {ERROR_CANTOPEN, L"The configuration registry key could not be opened."},
    {ERROR_CANTREAD, L"The configuration registry key could not be read."},
    {ERROR_CANTWRITE, L"The configuration registry key could not be written."},
    {ERROR_KEY_DELETED, L"Illegal operation attempted on a registry key that has been marked "
                        L"for deletion."},
    {ERROR_CANCELLED, L"The operation was canceled by the user."},
    {ERROR_TIMEOUT, L"This operation returned because the timeout period expired."},
};

// ERROR_SUCCESS has an entry of its own, so null means an unknown code and not the absence of an
// error.
const wchar_t* FindSystemText(DWORD error) {
    for (const SystemText& entry : kSystemTexts)
        if (entry.error == error)
            return entry.text;
    return nullptr;
}

} // namespace

// The source, language and arguments are ignored. Inserts are therefore not filled in: the text
// for ERROR_MR_MID_NOT_FOUND comes back with its %1 and %2 as written, with or without
// FORMAT_MESSAGE_IGNORE_INSERTS.
DWORD FormatMessageW(DWORD flags, const void*, DWORD messageId, DWORD, LPWSTR buffer, DWORD size,
                     void*) {
    // The buffer is needed in both modes, since with FORMAT_MESSAGE_ALLOCATE_BUFFER it is the
    // place where the new address is stored.
    if (!(flags & FORMAT_MESSAGE_FROM_SYSTEM) || !buffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const wchar_t* text = FindSystemText(messageId);
    if (!text) {
        SetLastError(ERROR_MR_MID_NOT_FOUND);
        return 0;
    }
    const std::wstring line = std::wstring(text) + L"\r\n";
    // Counts the line end but not the terminator: "Access is denied." has 17 characters and gives
    // 19, so the caller's buffer needs room for 20.
    const DWORD length = static_cast<DWORD>(line.size());
    if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
        // In this mode `buffer` is really the address of the caller's pointer, and `size` is not
        // consulted. The caller owns the array from here on.
        auto* copy = new wchar_t[length + 1];
        // The extra character is the terminator, which c_str() guarantees.
        std::wmemcpy(copy, line.c_str(), length + 1);
        *reinterpret_cast<LPWSTR*>(buffer) = copy;
        return length;
    }
    // Checked before the copy, so a buffer that is too small is left untouched instead of
    // receiving a cut text.
    if (length + 1 > size) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::wmemcpy(buffer, line.c_str(), length + 1);
    return length;
}

HLOCAL LocalFree(HLOCAL memory) {
    // delete[] needs the type the array was created with, so only arrays made by new wchar_t[], as
    // in FormatMessageW, may be passed.
    delete[] static_cast<wchar_t*>(memory);
    return nullptr;
}
