// Elements and settings shared by the document tests.
#pragma once

#include "controls/DpiScale.h"
#include "document/TDocument.h"
#include "document/TTrack.h"
#include "document/Timeline.h"
#include "properties/PropertyController.h"
#include "shell/MultiLanguage.h"

#include <gtest/gtest.h>
#include <memory>

// A plain clip: the element base with a copy of its own kind.
class TestClip : public CTElement {
public:
    TestClip(CTContainer* parent, CTDocument* document, int type = kElementVideo)
        : CTElement(parent, document) {
        m_type = type;
    }
    std::shared_ptr<CTElement> Clone() override {
        auto copy = std::make_shared<TestClip>(m_parent, m_document, m_type);
        copy->CopyElementState(*this);
        return copy;
    }
    void Give(std::unique_ptr<CPropertyController> controller) {
        SetPropertyController(std::move(controller));
    }
    int CanAddTransition() const override { return 1; }
};

inline std::shared_ptr<TestClip> MakeClip(CTDocument* document, CTimeStamp begin, CTimeStamp end,
                                          int type = kElementVideo) {
    auto clip = std::make_shared<TestClip>(nullptr, document, type);
    clip->SetBegin(begin);
    clip->SetEnd(end);
    return clip;
}

// Every test starts at 100 % with the default zoom (10 s in 1000 pixels, 3 frames in 10) and
// the English texts.
class ModelTest : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }

    static void Reset() {
        CDpiScale::SetScreenDpi(96, 96);
        CTimeline::GetInstance().SetZoomLevel(40);
        SetMultiLanguage(nullptr);
    }
};
