// GUIDs and their RPC text form.
#pragma once

#include "platform/win/GuidType.h"
#include "platform/win/WinTypes.h"

#include <cstdint>
#include <string_view>

using UUID = GUID;
using LPGUID = GUID*;
using LPCGUID = const GUID*;

using RPC_STATUS = LONG;
using RPC_WSTR = wchar_t*;
constexpr RPC_STATUS RPC_S_OK = 0;
constexpr RPC_STATUS RPC_S_OUT_OF_MEMORY = 14;
constexpr RPC_STATUS RPC_S_INVALID_ARG = 87;

// Writes a new string of 36 lower-case hexadecimal digits in groups of 8, 4, 4, 4 and 12 joined
// by hyphens, without braces, to *text; RpcStringFreeW frees it. A null uuid gives the null
// GUID's text. RPC_S_INVALID_ARG (and *text untouched) for a null `text`.
RPC_STATUS UuidToStringW(const UUID* uuid, RPC_WSTR* text);
// Frees the string and sets *text to null; a null string is allowed.
RPC_STATUS RpcStringFreeW(RPC_WSTR* text);

// The name-based (version 5, SHA-1) UUID of `name` in the namespace: the same name always gives
// the same GUID (RFC 4122, section 4.3).
GUID MakeNameBasedGuid(const GUID& nameSpace, std::string_view name);
