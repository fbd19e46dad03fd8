// Small text helpers of the editor: file sizes, label padding, UTF-8 for JSON and the parts of a
// path.
#pragma once

#include "platform/win/String.h"

#include <cstdint>
#include <string>

// "1023 bytes", "1.50 KB", "4.66 GB"; with withCount the exact count follows with thousands
// separators: "1.50 KB (1,536 bytes)". Counts of more than 12 digits are written without commas.
CString FormatFileSize(std::uint64_t bytes, bool withCount);

// The text followed by width - length blanks (none when it is already that long).
CString PadRightWithSpaces(int width, const CString& text);

// The UTF-8 size in bytes including the terminating null; when it is not 0, out receives the
// text (without the null). 0 leaves out unchanged.
int WideToUtf8(const CString& wide, std::string& out);

// The text before (after) the last separator, the whole path when it has none. Both '\' and
// '/' separate, so names stored by old projects split the same way as ours.
CString GetFolderPart(const CString& path);
CString GetFileNamePart(const CString& path);

// A media name as a project stores it, made a path: a bare name (no separator at all) lies in
// the project file's folder; anything else is returned as stored.
CString ResolveProjectMediaPath(const CString& name, const CString& projectPath);
