// A fancy slider's thumb dragged as the user drags it: pressed where it stands, moved through the
// values and let go at the last; `step` runs after each move.
#pragma once

#include "controls/KestraFancySlider.h"
#include "platform/mfc/TestSupport.h"

#include <functional>
#include <initializer_list>

inline void DragFancySlider(CKestraFancySlider& slider, std::initializer_list<int> through,
                            DWORD& clock, const std::function<void()>& step = {}) {
    CKestraFancySliderRenderer& r = slider.Renderer();
    CRect client;
    r.GetClientRect(&client);
    const auto at = [&](int value) {
        POINT p{r.ValueToX(float(value)), client.Height() / 2};
        r.ClientToScreen(&p);
        return p;
    };
    using namespace rf::mfc::test;
    PressMouse(Button::Left, at(slider.GetPos()), clock += 1000);
    PumpMessages();
    int last = slider.GetPos();
    for (const int value : through) {
        MoveMouse(at(value), clock += 10);
        PumpMessages();
        if (step)
            step();
        last = value;
    }
    ReleaseMouse(Button::Left, at(last), clock += 10);
    PumpMessages();
}
