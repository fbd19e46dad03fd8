// The filter page tests' fixture: a pane over a document whose clips carry filters, with the
// filter library's names, and the user's drags, selections and the records they leave. The
// pane's page table is the one MakeTable gives.
#pragma once

#include "PropertyPanelFixture.h"
#include "controls/KestraFancySlider.h"
#include "document/FilterItem.h"
#include "document/TImage.h"
#include "properties/FilterProperty.h"
#include "properties/PropertyController.h"
#include "property_panel/PropertyWnd.h"

#include <functional>

inline std::vector<PropertyPageRow> ProgramPageTable() {
    return PropertyPageTable();
}

template <std::vector<PropertyPageRow> (*MakeTable)() = &ProgramPageTable>
class FilterPageTest : public PropertyPanelTest {
protected:
    void SetUp() override {
        PropertyPanelTest::SetUp();
        filterNames = AcquireFilterItemList();
        ASSERT_TRUE(pane.Create(L"KestraRFProperty", &host, CRect(0, 0, 320, 480), 2112,
                                WS_CHILD | WS_VISIBLE));
        document.Register(&pane);
        rf::mfc::test::PumpMessages();
    }
    void TearDown() override {
        filterNames.reset();
        PropertyPanelTest::TearDown();
    }
    // The filter library's names, which the titles read.
    std::shared_ptr<CFilterItemList> filterNames;

    std::shared_ptr<CTImage> AddClip(int from) {
        return Place(std::make_shared<CTImage>(track.get(), &document, nullptr),
                     CTimeStamp(from, 0), CTimeStamp(from + 5, 0));
    }
    template <class Record>
    std::shared_ptr<CFilterProperty> AddFilter(const CTElement& clip, int subId,
                                               std::function<void(Record&)> values = {}) {
        CPropertyController& controller = *clip.GetPropertyController();
        auto filter = CPropertyController::CreateFilterProperty(&controller, subId);
        filter->SetRange(clip.GetBegin(), clip.GetEnd());
        auto record = std::make_shared<Record>();
        if (values)
            values(*record);
        filter->SetSettings(record, 1);
        controller.AddLayerProperty(filter, -1);
        return filter;
    }
    void Bind(const std::vector<std::shared_ptr<CTObject>>& filters) {
        CObserverNotificationData data = Selection(filters);
        document.Notify(&data);
        rf::mfc::test::PumpMessages();
    }
    template <class Page>
    Page& PageOf() {
        return *dynamic_cast<Page*>(pane.FindPage(Page::kType));
    }
    template <class Record>
    static const Record& Live(const CFilterProperty& filter) {
        return *std::dynamic_pointer_cast<Record>(filter.GetSettings());
    }
    template <class Record>
    static const Record& Committed(const CFilterProperty& filter) {
        return *std::dynamic_pointer_cast<Record>(filter.GetCommittedSettings());
    }
    // The user drags the slider's thumb from its value to another and, unless told not to,
    // lets go.
    void Drag(CKestraFancySlider& slider, int to, bool release = true) {
        CKestraFancySliderRenderer& r = slider.Renderer();
        const auto at = [&](int value) {
            POINT p{r.ValueToX(float(value)), kTrackY};
            r.ClientToScreen(&p);
            return p;
        };
        using namespace rf::mfc::test;
        PressMouse(Button::Left, at(slider.GetPos()), clock += 1000);
        PumpMessages();
        MoveMouse(at(to), clock += 10);
        PumpMessages();
        if (release) {
            ReleaseMouse(Button::Left, at(to), clock += 10);
            PumpMessages();
        }
    }
    // The user clicks the middle of the window.
    void ClickOn(CWnd& window) {
        CRect rect;
        window.GetWindowRect(&rect);
        const POINT middle{rect.CenterPoint().x, rect.CenterPoint().y};
        using namespace rf::mfc::test;
        PressMouse(Button::Left, middle, clock += 1000);
        PumpMessages();
        ReleaseMouse(Button::Left, middle, clock += 10);
        PumpMessages();
    }
    static bool Visible(CWnd& window) { return (window.GetStyle() & WS_VISIBLE) != 0; }
    static CString Title(CWnd& page) {
        CString title;
        page.GetWindowText(title);
        return title;
    }

    // The track's middle row of a labelled slider at 96 dpi.
    static constexpr int kTrackY = 20;
    const std::vector<PropertyPageRow> table = MakeTable();
    CPropertyWnd pane{table};
    DWORD clock = 1000;
};
