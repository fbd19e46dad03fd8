// What the pane and page tests share: the command fixture's document, history and settings,
// the theme at 96 dpi, and a host window the pane lives in.
#pragma once

#include "controls/UITheme.h"
#include "document/NotificationKinds.h"
#include "properties/PropertyBase.h"
#include "tests/editing/CommandTestSupport.h"

class PropertyPanelTest : public CommandTest {
protected:
    void SetUp() override {
        CommandTest::SetUp();
        CUITheme::SetThemeFolder(CString(RF_TEST_THEME_DIR));
        CUITheme::Release();
        CUITheme::Initialize(0);
        ASSERT_TRUE(host.CreatePopup(RECT{100, 100, 500, 600}));
    }
    void TearDown() override {
        if (host.GetSafeHwnd())
            host.DestroyWindow();
        CommandTest::TearDown();
    }

    // Sends the pane a selection: the properties, the one clip (or none) and the force flag.
    static CObserverNotificationData Selection(const std::vector<std::shared_ptr<CTObject>>& items,
                                               CTObject* clip = nullptr, int force = 0) {
        CObserverNotificationData data;
        data.kind = kNotifySelectionProperties;
        data.objects = items;
        data.subject = clip;
        data.flag = force;
        return data;
    }

    RecordingWnd host;
};

// A property of a chosen type and id, for the pane's grouping alone.
class FakeProperty : public CPropertyBase {
public:
    FakeProperty(int type, int id) : CPropertyBase(nullptr), m_type(type) { m_id = id; }
    int GetType() const override { return m_type; }
    CString GetName() const override { return CString(); }
    void Save(Json::Value&) const override {}
    void Load(const Json::Value&) override {}
    void LoadV3(const Json::Value&) override {}
    void CopyFrom(const CPropertyBase*) override {}

private:
    int m_type;
};
