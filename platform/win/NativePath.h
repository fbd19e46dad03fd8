// Paths between the program's wide texts and the file system, which stores names as UTF-8.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

std::filesystem::path NativePath(std::wstring_view path);
std::wstring WidePath(const std::filesystem::path& path);
