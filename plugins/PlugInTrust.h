// Whether a plug-in file may be run: a regular file (or, for the scan's sake, a folder, which
// then fails to load) owned by root or by the running user and writable by no one else.
#pragma once

#include <string>

bool IsTrustedPlugInFile(const std::wstring& path);
