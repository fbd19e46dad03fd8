/*
 * Pins the text that GetName returns for 48 editing commands. A table pairs a factory for one
 * command with the expected name, and the loop builds the command, compares the name and lets the
 * command go. Nothing is executed, so the arguments need only satisfy the constructors. The names
 * are compared exactly, including uneven spacing and punctuation, so tidying a string in a command
 * makes its row fail.
 */
#include "document/TextInfo.h"
#include "editing/CaptionCommands.h"
#include "editing/ClipSpeedCommands.h"
#include "editing/DurationCommands.h"
#include "editing/ElementCommands.h"
#include "editing/ElementEditCommands.h"
#include "editing/FilterLayerCommands.h"
#include "editing/ImagePropertyCommands.h"
#include "editing/PastePropertiesCommand.h"
#include "editing/TrackCommands.h"
#include "properties/ImageProperty.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

// Delays construction until the returned function is called, and hides the concrete command behind
// CCommand so that different commands fit in one table. The argument types are deduced, which is
// why the rows spell out empty lists such as ElementList(): a bare {} could not be deduced.
template <typename Command, typename... Args>
std::function<std::unique_ptr<CCommand>()> Make(Args... args) {
    // The arguments are copied into the closure and passed on from there, so they must be
    // copyable. A nullptr keeps its own type and still converts to the pointer a constructor
    // expects, whereas a plain 0 would arrive as an int and would not.
    return [=] { return std::make_unique<Command>(args...); };
}

TEST(CommandLogNamesTest, EveryCommandGivesItsLogNameWordForWord) {
    // Rows that use these two objects are lambdas capturing by reference, so both must live until
    // the loop below has run. Going through Make would copy them into the closure instead.
    const CTextInfo text;
    const CImageProperty image;
    const struct {
        std::function<std::unique_ptr<CCommand>()> make;
        // A name does not identify a class: the character-info and split commands both return an
        // empty string, and resizing a clip speed gives the same text as resizing a filter.
        const wchar_t* name;
    } cases[] = {
        {Make<CCommandEditCaptionAlignment>(0, 1), L"COMMAND:EDIT_CAPTION_ALIGNMENT"},
        {Make<CCommandEditCaptionFontType>(CString(), CString()),
         L"COMMAND:EDIT_CAPTION_FONT_TYPE"},
        {Make<CCommandEditCaptionFontSize>(0, 1), L"COMMAND:EDIT_CAPTION_FONT_SIZE"},
        {Make<CCommandEditCaptionBkColor>(COLORREF(0), COLORREF(1)),
         L"COMMAND:EDIT_CAPTION_BK_COLOR"},
        {Make<CCommandEditCaptionTextColor>(COLORREF(0), COLORREF(1)),
         L"COMMAND:EDIT_CAPTION_TEXT_COLOR"},
        {Make<CCommandEditCaptionOpacity>(0, 1), L"COMMAND:EDIT_CAPTION_OPACITY"},
        {Make<CCommandEditCaptionPosition>(0, 1), L"COMMAND:EDIT_CAPTION_POSITION"},
        {[&] { return std::make_unique<CCommandEditCaptionInfo>(nullptr, text, text, 0); },
         L"EditCaptionInfo"},
        {Make<CCommandEditCharacterInfo>(nullptr, 1, 0), L""},
        {Make<CCommandUpdateImageBlendMode>(nullptr, 0, 1, nullptr), L"COMMAND: BLEND_MODE_UPDATE"},
        {[&] {
             // The null first argument means that neither the constructor nor GetName may
             // dereference it. The same holds for the other rows that pass nullptr.
             return std::make_unique<CCommandUpdateImageProperty>(nullptr, CTimeStamp(), image,
                                                                  image, 0, 0, 0);
         },
         L"COMMAND: UPDATE_IMAGE_PROPERTY"},
        {[&] {
             // The argument order differs from the update command above: a number follows each
             // image here, where the update takes both images first and the numbers after them.
             return std::make_unique<CCommandResetImagePropertyValue>(nullptr, CTimeStamp(), image,
                                                                      0, image, 0);
         },
         L"COMMAND: RESET_IMAGE_PROPERTY"},
        {[&] {
             // Two numbers follow each image in this constructor, so a row copied from the reset
             // command above would not fit it.
             return std::make_unique<CCommandResetAnnotationPropertyValue>(
                 nullptr, CTimeStamp(), image, 0, 15, image, 0, 15);
         },
         L"COMMAND : RESET_ANNOTATION_PROPERTY"},
        {Make<CCommandUpdateAnnotationMosaicDegree>(nullptr, 15, 20),
         L"COMMAND_UPDATE_ANNOTATION_MOSAIC_DEGREE"},
        {Make<CCommandAddFilterLayerProperty>(LayerPropertyList()),
         L"COMMAND: ADD_FILTER_PROPERTY"},
        {Make<CCommandRemoveFilterProperty>(nullptr, nullptr), L"COMMAND: REMOVE_FILTER_PROPERTY"},
        {Make<CCommandRemoveAllFilterProperties>(FilterElementList()),
         L"COMMAND: REMOVE_ALL_FILTERS"},
        {Make<CCommandRemoveAllLayerProperties>(FilterElementList(), 0),
         L"COMMAND: REMOVE_ALL_LAYERS"},
        {Make<CCommandRemovePropertyLayer>(nullptr, nullptr), L"COMMAND: REMOVE_PROPERTY_LAYER"},
        {Make<CCommandResizeFilterLayerProperty>(nullptr), L"COMMAND: RESIZE_FILTER_PROPERTY"},
        {Make<CCommandMoveFilterLayerProperty>(nullptr), L"COMMAND: MOVE_FILTER_PROPERTY"},
        {Make<CCommandUpdateFilterLayerPropertySetting>(LayerPropertyList(), nullptr, nullptr),
         L"COMMAND: UPDATE_FILTER_LAYER_PROPERTY"},
        {Make<CCommandAddClipSpeedLayerProperty>(
             std::vector<std::shared_ptr<CClipSpeedProperty>>()),
         L"COMMAND: ADD_CLIPSPEED_LAYER_PROPERTY"},
        {Make<CCommandRemoveClipSpeedProperty>(nullptr, nullptr, 0, 1),
         L"COMMAND: REMOVE_CLIPSPEED_PROPERTY"},
        {Make<CCommandRemoveClipSpeedProperties>(SpeedClipList()),
         L"COMMAND: REMOVE_CLIP_SPEED_PROPERTIES"},
        {Make<CCommandUpdateClipSpeedProperty>(nullptr, 1.0, 0, 1),
         L"COMMAND: UPDATE_CLIPSPEED_LAYER_PROPERTY"},
        {Make<CCommandResizeClipSpeedProperty>(nullptr, 1), L"COMMAND: RESIZE_FILTER_PROPERTY"},
        {Make<CCommandPasteProperties>(std::vector<std::shared_ptr<CTElement>>(), nullptr, 0),
         L"COMMAND: PASTE PROPERTIES."},
        {Make<CCommandTrackAdd>(nullptr), L"COMMAND:TRACK_ADD"},
        {Make<CCommandTrackInsert>(nullptr, 1, 1), L"COMMAND:TRACK_INSERT"},
        {Make<CCommandTrackRemove>(nullptr, 1), L"COMMAND:TRACK_REMOVE"},
        {Make<CCommandTracksRemove>(TrackList(), std::vector<int>()), L"COMMAND:TRACKS_REMOVE"},
        {Make<CCommandAdjustTrackHeight>(nullptr, 60), L"COMMAND:ADJUST_TRACK_HEIGHT"},
        {Make<CCommandAdjustAllTrackHeights>(60), L"COMMAND:ADJUST_ALL_TRACK_HEIGHTS"},
        {Make<CCommandSetTrackEnable>(nullptr, 1), L"COMMAND:TRACK_SET_ENABLE_DISABLE"},
        {Make<CCommandSetTrackLock>(nullptr, 1), L"COMMAND:TRACK_SET_LOCK_UNLOCK"},
        {Make<CCommandAddMediaElement>(nullptr, ElementList()), L"COMMAND:MEDIA_ELEMENT_ADD"},
        {Make<CCommandAddMediaElementWithAddTrack>(nullptr, ElementList()),
         L"COMMAND:MEDIA_ELEMENT_ADD_WITH_ADD_TRACK"},
        {Make<CCommandRemoveMediaElement>(ElementList(), ElementList()),
         L"COMMAND: REMOVE_MEDIA_ELEMENT"},
        {Make<CCommandRippleRemoveMediaElementWithSelection>(ElementList(), ElementList(),
                                                             ElementList()),
         L"COMMAND: RIPPLE_REMOVE_MEDIA_ELEMENTS_WITH_SELECTION"},
        {Make<CCommandRippleRemoveMediaElementWithoutSelection>(ElementList(), ElementList(),
                                                                std::vector<CTimeStamp>()),
         L"COMMAND: RIPPLE_REMOVE_MEDIA_ELEMENTS_WITHOUT_SELECTION"},
        {Make<CCommandMoveElement>(ElementList(), 0, std::vector<CTimeStamp>(), std::vector<int>()),
         L"COMMAND: MOVE_ELEMENT"},
        {Make<CCommandSplitElement>(ElementList(), ElementList()), L""},
        {Make<CCommandResizeElement>(nullptr), L"COMMAND: RESIZE_ELEMENT"},
        {Make<CCommandPasteElement>(0, 1, ElementList(), std::vector<int>()),
         L"COMMAND: PASTE_ELEMENT"},
        {Make<CCommandCutElement>(ElementList(), ElementList(), ElementList(), CTimeStamp(),
                                  CTimeStamp()),
         L"COMMAND: CUT_ELEMENTS"},
        {Make<CCommandAdjustDuration>(ElementList(), CTimeStamp()), L"COMMAND: ADJUST_DURATION"},
        {Make<CCommandInsertTime>(ElementList(), ElementList(), ElementList(), CTimeStamp()),
         L"COMMAND: INSERT_TIME"},
    };
    // Adding or removing a row means changing this number too, which makes an accidentally lost
    // row show up as a failure.
    EXPECT_EQ(std::size(cases), 48u);
    for (const auto& c : cases) {
        // Labels a failure with the expected name, converted to UTF-8 for the narrow trace text.
        // For the two rows with an empty name the label is empty as well.
        SCOPED_TRACE(CString(c.name).ToUtf8());
        // The command is a temporary that lives until the comparison is done, and GetName returns
        // its string by value, so no command outlasts its own check.
        EXPECT_EQ(c.make()->GetName(), CString(c.name));
    }
}

} // namespace
