#include "properties/PropertyController.h"

#include <gtest/gtest.h>

namespace {

TEST(ClipSpeed, ScaledDurationRoundsToWholeFrames) {
    CClipSpeedProperty speed;
    speed.m_end = CTimeStamp(0, 3);
    struct Case {
        double factor;
        CTimeStamp expected;
    } const cases[] = {
        {1.0, {0, 3}}, {1.5, {0, 5}}, {2.0, {0, 6}}, {0.5, {0, 2}}, {0.1, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.factor);
        speed.m_speedFactor = c.factor;
        EXPECT_EQ(speed.GetScaledDuration(), c.expected);
    }
}

TEST(PropertyController, FindsTheActiveClipSpeedOfTheFirstSpeedLayer) {
    CPropertyController controller(nullptr);
    EXPECT_EQ(controller.FindClipSpeedProperty(), nullptr);
    auto filterLayer = std::make_shared<CPropertyLayer>(7);
    filterLayer->m_properties.push_back(std::make_shared<CLayerProperty>());
    auto speedLayer = std::make_shared<CPropertyLayer>(32);
    auto speed = std::make_shared<CClipSpeedProperty>();
    speedLayer->m_properties.push_back(speed);
    controller.m_layers = {filterLayer, speedLayer};
    EXPECT_EQ(controller.FindClipSpeedProperty(), speed.get());
    speed->m_state = 1;
    EXPECT_EQ(controller.FindClipSpeedProperty(), nullptr);
}

TEST(PropertyController, ClearingAFilterPreviewTakesItOutOfItsLayer) {
    CPropertyController controller(nullptr);
    auto layer = std::make_shared<CPropertyLayer>(7);
    auto kept = std::make_shared<CLayerProperty>();
    auto pending = std::make_shared<CLayerProperty>();
    layer->m_properties = {kept, pending};
    controller.m_layers = {layer};
    controller.m_pendingLayerProperty = pending;
    controller.ClearDropPreview(3);
    EXPECT_EQ(controller.GetPreviewLayerProperty(), pending) << "kind 3 is not a layer drag";
    controller.ClearDropPreview(4);
    EXPECT_EQ(controller.GetPreviewLayerProperty(), nullptr);
    EXPECT_EQ(layer->m_properties, (std::vector<std::shared_ptr<CLayerProperty>>{kept}));
}

TEST(AudioProperty, VolumeIsInterpolatedBetweenPoints) {
    CAudioProperty audio;
    EXPECT_EQ(audio.GetVolumeAt(CTimeStamp(1, 0)), -1);
    audio.m_controlPoints = {
        std::make_shared<CAudioControlPoint>(CAudioControlPoint{{1, 0}, 0}),
        std::make_shared<CAudioControlPoint>(CAudioControlPoint{{2, 0}, 100}),
        std::make_shared<CAudioControlPoint>(CAudioControlPoint{{4, 0}, 20}),
    };
    struct Case {
        CTimeStamp t;
        int percent;
    } const cases[] = {
        {{0, 29}, -1}, {{1, 0}, 0},  {{1, 15}, 50}, {{2, 0}, 100},
        {{3, 0}, 60},  {{4, 0}, 20}, {{60, 0}, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t.seconds * 30 + c.t.frames);
        EXPECT_EQ(audio.GetVolumeAt(c.t), c.percent);
    }
}

TEST(PropertyController, SelectionReachesLayersAndFreezeFrames) {
    CPropertyController controller(nullptr);
    auto layer = std::make_shared<CPropertyLayer>(7);
    auto property = std::make_shared<CLayerProperty>();
    layer->m_properties = {property};
    controller.m_layers = {layer};
    controller.m_freezeFrameController = std::make_unique<CFreezeFramePropertyController>();
    auto freeze = std::make_shared<CFreezeFrameProperty>();
    controller.m_freezeFrameController->m_freezeFrames = {freeze};
    controller.SetAllSelected(1);
    EXPECT_EQ(property->m_selected, 1);
    EXPECT_EQ(freeze->m_selected, 1);
    controller.SetAllSelected(0);
    EXPECT_EQ(property->m_selected, 0);
    EXPECT_EQ(freeze->m_selected, 0);
}

TEST(FreezeFrames, FindAtUsesHalfOpenRanges) {
    CFreezeFramePropertyController controller;
    auto freeze = std::make_shared<CFreezeFrameProperty>();
    freeze->m_begin = CTimeStamp(1, 0);
    freeze->m_end = CTimeStamp(2, 0);
    controller.m_freezeFrames = {freeze};
    EXPECT_EQ(controller.FindAt({0, 29}), nullptr);
    EXPECT_EQ(controller.FindAt({1, 0}), freeze);
    EXPECT_EQ(controller.FindAt({1, 29}), freeze);
    EXPECT_EQ(controller.FindAt({2, 0}), nullptr);
}

} // namespace
