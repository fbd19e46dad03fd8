// The title bar's pictures at sizes of their own while a frame test runs, whichever theme an
// earlier test left; the sizes before come back when it goes.
#pragma once

#include "controls/ThemeImage.h"
#include "controls/UITheme.h"

#include <utility>
#include <vector>

class TitleBarImageSizes {
public:
    TitleBarImageSizes() {
        const std::pair<CThemeImage*, CSize> sizes[] = {
            {CUITheme::GetCaptionCloseImage(), CSize(30, 16)},
            {CUITheme::GetCaptionMaxImage(), CSize(30, 16)},
            {CUITheme::GetCaptionRestoreImage(), CSize(30, 16)},
            {CUITheme::GetCaptionMinImage(), CSize(30, 16)},
            {CUITheme::GetCaptionEditImage(), CSize(36, 18)},
            {CUITheme::GetCaptionPanImage(), CSize(18, 18)},
            {CUITheme::GetCaptionCropImage(), CSize(36, 18)},
            {CUITheme::GetCaptionPercentageImage(), CSize(144, 22)},
            {CUITheme::GetCaptionDimensionImage(), CSize(26, 26)}};
        for (const auto& [image, size] : sizes) {
            m_saved.push_back({image, image->GetSize()});
            image->SetSize(size.cx, size.cy);
        }
    }
    ~TitleBarImageSizes() {
        for (const auto& [image, size] : m_saved)
            image->SetSize(size.cx, size.cy);
    }
    TitleBarImageSizes(const TitleBarImageSizes&) = delete;
    TitleBarImageSizes& operator=(const TitleBarImageSizes&) = delete;

private:
    std::vector<std::pair<CThemeImage*, CSize>> m_saved;
};
