// The product's name, as the product-name service returns it and crash reports show it.
#pragma once

inline constexpr const wchar_t* kProductName = L"Kestra Reelforge 4";
