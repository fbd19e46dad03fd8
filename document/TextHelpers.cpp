/*
 * Formats byte counts and padded labels, converts wide text to UTF-8 and takes paths apart. The
 * path functions build on each other: one helper finds the last separator, the folder and file
 * name parts cut there, and a bare media name is joined to the project's folder. No state is
 * shared between calls.
 */
#include "document/TextHelpers.h"

#include "platform/win/TextConversion.h"

CString FormatFileSize(std::uint64_t bytes, bool withCount) {
    CString text;
    if (bytes < 1024) {
        text.Format(L"%d bytes", static_cast<int>(bytes));
        return text;
    }
    const double v = static_cast<double>(bytes);
    if (bytes < (1ull << 20))
        text.Format(L"%.2f KB", v / 1024.0);
    else if (bytes < (1ull << 30))
        text.Format(L"%.2f MB", v / static_cast<double>(1ull << 20));
    else
        text.Format(L"%.2f GB", v / static_cast<double>(1ull << 30));
    if (!withCount)
        return text;

    // Groups of three digits; %.3d keeps the zeros inside the number: 1048576 gives g6 = 1, g3 =
    // 48, g0 = 576 and so "1,048,576".
    const int g9 = static_cast<int>(bytes / 1000000000ull);
    const int g6 = static_cast<int>((bytes % 1000000000ull) / 1000000ull);
    const int g3 = static_cast<int>((bytes % 1000000ull) / 1000ull);
    const int g0 = static_cast<int>(bytes % 1000ull);
    CString count;
    if (bytes < 1000000ull)
        count.Format(L"%d,%.3d", g3, g0);
    else if (bytes < 1000000000ull)
        count.Format(L"%d,%.3d,%.3d", g6, g3, g0);
    else if (bytes < 1000000000000ull)
        count.Format(L"%d,%.3d,%.3d,%.3d", g9, g6, g3, g0);
    else
        count = CString(std::to_wstring(bytes));
    text += L" (";
    text += count;
    text += L" bytes)";
    return text;
}

CString PadRightWithSpaces(int width, const CString& text) {
    CString padded = text;
    for (int i = text.GetLength(); i < width; ++i)
        padded.AppendChar(L' ');
    return padded;
}

int WideToUtf8(const CString& wide, std::string& out) {
    // Length -1 makes the call count the terminating null, so an empty text still gives 1 and 0
    // means failure.
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, wide.GetString(), -1, nullptr, 0, nullptr, nullptr);
    if (size == 0)
        return 0;
    std::string buffer(static_cast<size_t>(size), '\0');
    const int written = WideCharToMultiByte(CP_UTF8, 0, wide.GetString(), -1, buffer.data(), size,
                                            nullptr, nullptr);
    if (written == 0)
        return 0;
    // Cuts off the converted null, which would otherwise count as part of the string.
    buffer.resize(static_cast<size_t>(written - 1));
    out = std::move(buffer);
    return written;
}

namespace {

int LastSeparator(const CString& path) {
    // ReverseFind gives -1 for a missing separator, so the larger index is the last one of either
    // kind, or -1 without any.
    const int back = path.ReverseFind(L'\\');
    const int slash = path.ReverseFind(L'/');
    return back > slash ? back : slash;
}

} // namespace

CString GetFolderPart(const CString& path) {
    const int at = LastSeparator(path);
    return at < 0 ? path : path.Left(at);
}

CString GetFileNamePart(const CString& path) {
    const int at = LastSeparator(path);
    return at < 0 ? path : path.Mid(at + 1);
}

CString ResolveProjectMediaPath(const CString& name, const CString& projectPath) {
    if (name.IsEmpty() || name.FindOneOf(L"\\/") >= 0)
        return name;
    const CString folder = GetFolderPart(projectPath);
    // Equal only when the project path has no separator: there is no folder to prepend.
    if (folder == projectPath)
        return name;
    return folder + L"/" + name;
}
