#include "document/TextInfo.h"
#include "editing/CaptionCommands.h"
#include "editing/ClipSpeedCommands.h"
#include "editing/FilterLayerCommands.h"
#include "editing/ImagePropertyCommands.h"
#include "editing/PastePropertiesCommand.h"
#include "properties/ImageProperty.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

template <typename Command, typename... Args>
std::function<std::unique_ptr<CCommand>()> Make(Args... args) {
    return [=] { return std::make_unique<Command>(args...); };
}

TEST(CommandLogNamesTest, EveryCommandGivesItsLogNameWordForWord) {
    const CTextInfo text;
    const CImageProperty image;
    const struct {
        std::function<std::unique_ptr<CCommand>()> make;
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
             return std::make_unique<CCommandUpdateImageProperty>(nullptr, CTimeStamp(), image,
                                                                  image, 0, 0, 0);
         },
         L"COMMAND: UPDATE_IMAGE_PROPERTY"},
        {[&] {
             return std::make_unique<CCommandResetImagePropertyValue>(nullptr, CTimeStamp(), image,
                                                                      0, image, 0);
         },
         L"COMMAND: RESET_IMAGE_PROPERTY"},
        {[&] {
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
    };
    EXPECT_EQ(std::size(cases), 28u);
    for (const auto& c : cases) {
        SCOPED_TRACE(CString(c.name).ToUtf8());
        EXPECT_EQ(c.make()->GetName(), CString(c.name));
    }
}

} // namespace
