// An element and settings shared by the property tests.
#pragma once

#include "controls/DpiScale.h"
#include "controls/UITheme.h"
#include "document/TElement.h"
#include "document/Timeline.h"
#include "properties/PropertyController.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

// A clip with a chosen id, range and capabilities, owning its controller.
class TestElement : public CTElement {
public:
    TestElement(int id, CTimeStamp begin, CTimeStamp end, int hasImage = 1)
        : CTElement(nullptr, nullptr), m_hasImage(hasImage) {
        m_id = id;
        m_begin = begin;
        m_end = end;
        SetPropertyController(std::make_unique<CPropertyController>(this));
    }
    int HasImageProperty() const override { return m_hasImage; }
    CPropertyController& Controller() const { return *GetPropertyController(); }
    // The element's rectangle on the track view.
    void Place(int x, int y, int width, int height) {
        m_x = x;
        m_y = y;
        m_width = width;
        m_height = height;
    }

private:
    int m_hasImage;
};

// 100 % screen scale, the default zoom (3 frames in 10 pixels, one second in 100) and the
// theme's colours as the program fills them.
class PropertyTest : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset() {
        CUITheme::FillColorTable();
        CDpiScale::SetScreenDpi(96, 96);
        CTimeline::GetInstance().SetZoomLevel(40);
    }
};

// seconds:frames:thousandths@rate, for failure messages and tables.
inline std::string Show(const CTimeStamp& t) {
    return std::to_string(t.seconds) + ":" + std::to_string(t.frames) + ":" +
           std::to_string(t.thousandths) + "@" + std::to_string(t.rate);
}

inline CTimeStamp Sec(int seconds, int frames = 0) {
    return CTimeStamp(seconds, frames);
}
