// The product's name, as the product-name service returns it and crash reports show it, and
// the registry keys named after it.
#pragma once

inline constexpr const wchar_t* kProductName = L"Kestra Reelforge 4";

inline constexpr const wchar_t* kProductRegistryKey =
    L"Software\\Qor Systems\\Kestra Reelforge\\40";
inline constexpr const wchar_t* kCompanyRegistryKey = L"Software\\Qor Systems";

// How the message centre (Herald) knows the product: its id, the build that runs and the
// message centre's program in the program folder.
inline constexpr const wchar_t* kHeraldProductId = L"KestraReelforge4";
inline constexpr int kBuildNumber = 933;
inline constexpr const wchar_t* kHeraldProgramName = L"herald";
