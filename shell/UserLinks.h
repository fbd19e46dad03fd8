// Opening addresses and files for the user. Addresses come from language texts, so only http
// and https addresses are ever opened, by the desktop's opener with the address as its one
// argument, so that an edited language file cannot start a program or open a local file.
#pragma once

#include "platform/win/String.h"
#include "platform/win/WinTypes.h"

#include <functional>
#include <string_view>

// "http://" or "https://" (any letter case) followed by a host, without blanks or control
// characters.
bool IsWebAddress(const CString& address);
// Opens a web address for the user; false, logged, when it is refused or cannot be opened.
bool OpenWebAddress(const CString& address);
// Opens an existing local file for the user (the licence agreement); false, logged, otherwise.
bool OpenLocalFileForUser(const CString& path);
// What both hand their target to: OpenForUser unless replaced (tests record the targets);
// null puts OpenForUser back.
using UserOpener = std::function<bool(std::wstring_view target)>;
void SetUserOpener(UserOpener opener);
