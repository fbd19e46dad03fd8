#include "AnimationTestSupport.h"

#include <atomic>
#include <thread>

namespace {

// The canvas and preview threads ask for the image at a time while the UI edits the ranges:
// every answer is a whole image of one moment, never a torn one.
TEST_F(PropertyTest, ImagesReadOnAnotherThreadWhileRangesChangeAreWhole) {
    TestElement clip{1, Sec(0), Sec(10)};
    CPropertyController& controller = clip.Controller();
    CAnimationPropertyController& animations = *controller.GetAnimationController();
    // Every key frame the test makes has xoffset = opacity, and eased values keep the opacity
    // the truncated xoffset, so a torn copy shows up.
    const auto keyed = [](int value) {
        auto image = std::make_shared<CImageProperty>();
        image->m_opacity = value;
        image->m_transform.xoffset = static_cast<float>(value);
        return image;
    };
    controller.SetBaseImageProperty(keyed(10));

    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        while (!done.load()) {
            for (int frame = 0; frame < 300; frame += 7) {
                const auto image =
                    controller.GetImagePropertyAt(CTimeStamp(frame / 30, frame % 30));
                if (!image || image->m_opacity != static_cast<int>(image->m_transform.xoffset))
                    torn.fetch_add(1);
                reads.fetch_add(1);
            }
        }
    });

    for (int round = 0; round < 200; ++round) {
        auto range = std::make_shared<CAnimationProperty>(&controller, round % 9);
        range->SetRange(Sec(round % 8), Sec(round % 8 + 1));
        range->UpdateRelativeTimes();
        range->SetEndImageProperty(keyed(20 + round % 50));
        animations.AddRange(range);
        controller.SetImagePropertyAt(Sec(9), keyed(round % 100));
        animations.ShiftRanges({range}, CTimeStamp(0, 1));
        CAnimationPropertyController::Ranges removed;
        CAnimationPropertyController::Ranges added;
        animations.Split(Sec(round % 8, 15), removed, added, keyed(5));
        if (round % 3 == 0)
            for (const auto& part : added)
                animations.RemoveRange(part);
        controller.PreviewAnimationDrop(0, Sec(round % 10));
        controller.ClearDropPreview(8);
    }
    while (reads.load() < 1000)
        std::this_thread::yield();
    done = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
}

} // namespace
