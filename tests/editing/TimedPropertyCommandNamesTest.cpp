// The log names of the commands on clips' timed properties, spelled as the history and the logs
// have always spelled them.
#include "editing/AnimationCommands.h"
#include "editing/BehaviorCommands.h"
#include "editing/FreezeFrameCommands.h"
#include "editing/SeparationCommands.h"
#include "editing/TransitionCommands.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

// Each row pairs a command with its expected name, compared character by character. TANSITION
// without its first R, the mixed case of Transition_Add and the space before some colons are
// therefore part of the expected text, and tidying them on one side only fails the test.
TEST(TimedPropertyCommandNames, EachCommandLogsUnderItsOwnName) {
    struct Case {
        // A function rather than a finished command, so the command is built inside the loop,
        // under the trace that names its row, and is destroyed right after the comparison.
        std::function<std::unique_ptr<CCommand>()> make;
        const wchar_t* name;
    };
    // The commands are built and asked for their names but not executed, so empty lists, null
    // pointers and zeros do as arguments. This needs constructors that accept them: one that read
    // through its pointer would break the rows that pass nullptr.
    const Case cases[] = {
        {[] {
             return std::make_unique<CCommandSeparateAudioFromVideo>(NewTrackList{},
                                                                     SoundClipList{});
         },
         L"COMMAND: SEPARATE_AUDIO_FROM_VIDEO"},
        {[] { return std::make_unique<CCommandRemoveAudioFromVideo>(SoundClipList{}); },
         L"COMMAND: REMOVE_AUDIO_FROM_VIDEO"},
        {[] {
             return std::make_unique<CCommandTransitionAdd>(TransitionList{}, TransitionList{},
                                                            TransitionClipList{});
         },
         L"COMMAND: Transition_Add"},
        {[] { return std::make_unique<CCommandTransitionRemove>(TransitionList{}); },
         L"COMMAND: Transition_Remove"},
        {[] { return std::make_unique<CCommandTransitionUpdateTimestamp>(nullptr); },
         L"COMMAND: TANSITION_UPDATE_TIMESTAMP"},
        {[] { return std::make_unique<CCommandTransitionChangeType>(nullptr, 0, 1); },
         L"COMMAND: TANSITION_CHANGE_TYPE"},
        {[] {
             return std::make_unique<CCommandAddAnimationProperty>(AnimationClipList{},
                                                                   AnimationList{}, CTimeStamp());
         },
         L"COMMAND: ADD_ANIMATION_PROPERTY"},
        {[] {
             // Takes the same kinds of arguments as the command that adds animations, so the name
             // is what tells the two apart in a log.
             return std::make_unique<CCommandAnimationPaste>(AnimationClipList{}, AnimationList{},
                                                             CTimeStamp());
         },
         L"COMMAND: PASTE_ANIMATION_PROPERTY"},
        {[] { return std::make_unique<CCommandAnimationMove>(AnimationList{}, CTimeStamp()); },
         L"COMMAND: MOVE_ANIMATION_PROPERTY"},
        {[] { return std::make_unique<CCommandAnimationResize>(AnimationList{}, CTimeStamp(), 0); },
         L"COMMAND: RESIZE_ANIMATION_PROPERTY"},
        {[] { return std::make_unique<CCommandAnimationRemove>(AnimationList{}); },
         L"COMMAND: REMOVE_ANIMATION"},
        {[] { return std::make_unique<CCommandAnimationSplit>(AnimationList{}, AnimationList{}); },
         L"COMMAND: SPLIT_ANIMATION"},
        {[] { return std::make_unique<CCommandAnimationChangeEasingFunc>(AnimationList{}, 0); },
         L"COMMAND: UPDATE_ANIMATION_EASING_FUNC"},
        {[] {
             return std::make_unique<CCommandAddBehaviorProperty>(BehaviorClipList{},
                                                                  BehaviorList{}, nullptr);
         },
         L"COMMAND: ADD_BEHAVIOR"},
        {[] {
             return std::make_unique<CCommandRemoveBehaviorProperty>(BehaviorClipList{},
                                                                     BehaviorList{});
         },
         L"COMMAND: REMOVE_BEHAVIOR"},
        {[] { return std::make_unique<CCommandUpdateBehaviorData>(BehaviorList{}, 0, 0, 0, 0, 0); },
         L"COMMAND : UPDATE_BEHAVIOR_DATA"},
        {[] {
             // This name begins with the whole name of the row above, so searching a log for
             // UPDATE_BEHAVIOR_DATA finds both commands.
             return std::make_unique<CCommandUpdateBehaviorSpeed>(BehaviorList{}, 0, 0.0f, 0.0f);
         },
         L"COMMAND : UPDATE_BEHAVIOR_DATA_SPEED"},
        {[] {
             // The three behavior updates have a space before the colon, while ADD_BEHAVIOR and
             // REMOVE_BEHAVIOR do not.
             return std::make_unique<CCommandUpdateBehaviorPropertyParameters>(BehaviorList{}, 1,
                                                                               0.0f, 1, 1, 0.0f, 1);
         },
         L"COMMAND : UPDATE_BEHAVIOR_PROPERTY_PARAMETERS"},
        {[] { return std::make_unique<CCommandAddFreezeFrameProperty>(FreezeFrameList{}); },
         L"COMMAND: ADD_FREEZE_FRAME"},
        {[] { return std::make_unique<CCommandRemoveFreezeFrameProperty>(nullptr); },
         L"COMMAND: REMOVE_FREEZE_FRAME"},
        {[] { return std::make_unique<CCommandRemoveAllFreezeFrameProperties>(FreezeClipList{}); },
         L"COMMAND: REMOVE_ALL_FREEZE_FRAME"},
        {[] {
             return std::make_unique<CCommandAdjustFreezeFramePropertiesDuration>(FreezeFrameList{},
                                                                                  CTimeStamp(1, 0));
         },
         L"COMMAND: ADJUST_FREEZE_FRAME_DURATION"},
    };
    // The rows are 2 for sound, 4 for transitions, 7 for animations, 5 for behaviors and 4 for
    // freeze frames, 22 in all. Adding or dropping a row means changing this number too, but a new
    // command class without a row goes unnoticed here.
    EXPECT_EQ(std::size(cases), 22u);
    for (const Case& c : cases) {
        const CString name(c.name);
        SCOPED_TRACE(name.ToUtf8());
        // Both names are compared as UTF-8 text, the same form the trace uses to name the row.
        EXPECT_EQ(c.make()->GetName().ToUtf8(), name.ToUtf8());
    }
}

} // namespace
