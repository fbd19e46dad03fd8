/*
 * Converts paths between wide text and UTF-8 without consulting the file system.
 */
#include "platform/win/NativePath.h"

#include "platform/win/TextConversion.h"

std::filesystem::path NativePath(std::wstring_view path) {
    return std::filesystem::path(WideToUtf8(path));
}

std::wstring WidePath(const std::filesystem::path& path) {
    return Utf8ToWide(path.native());
}
