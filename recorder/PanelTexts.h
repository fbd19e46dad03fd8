// What the panel's source files share: its language-file section, colours and the scaling of
// its 96-dpi layout.
#pragma once

#include "controls/DpiScale.h"
#include "recorder/LangText.h"

namespace recorder::panel {

inline constexpr wchar_t kCaptureSection[] = L"KestraCapture";
inline constexpr COLORREF kPanelColor = 0x2B251E;

inline CString CaptureText(const wchar_t* key, const wchar_t* english) {
    return LoadLangIniString(kCaptureSection, key, english);
}

inline int X(int n) {
    return CDpiScale::ScaleXByStep(n);
}
inline int Y(int n) {
    return CDpiScale::ScaleYByStep(n);
}

} // namespace recorder::panel
