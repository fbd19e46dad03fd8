# The project headers that at least half of a test program's sources include, precompiled with
# the test framework for that program (cmake/RfTargets.cmake). Picked from the build's dependency
# lists, and kept only where they save more than the program's own header costs to build: a fifth
# of each source's time in these programs, next to nothing in the others, which share the
# framework's header (rf_test_pch).

# Sources that see none of them, nor any other source in a unity batch: libjpeg's INT32 (as
# LibRaw's INT64) clashes with the Windows types.
set(RF_TEST_PCH_SKIP ${CMAKE_SOURCE_DIR}/tests/plugins/modules/Fixtures.cpp
  ${CMAKE_SOURCE_DIR}/tests/plugins/modules/LibRawColours.cpp)
set(RF_TEST_PCH_test_document
  <document/TimeStamp.h>
  <platform/mfc/WinGdi.h>
  <platform/mfc/GdiObject.h>
  <platform/mfc/DC.h>
  <document/TObject.h>
  <document/Observable.h>
  <shell/MultiLanguage.h>
  <document/TDocument.h>
  <controls/DpiScale.h>
  <document/CanvasDimensionSettings.h>
  <properties/PropertyController.h>
  <properties/TransitionPropertyController.h>
  <properties/PropertyTypes.h>
  <properties/LayerProperty.h>
  <document/Timeline.h>
  <document/TTrack.h>
  <properties/ClipSpeedProperty.h>
  <tests/platform/win/TempFolder.h>
  <settings/DragDropWnd.h>
)
set(RF_TEST_PCH_test_editing
  <document/TElement.h>
  <document/Observable.h>
  <document/TDocument.h>
  <document/CanvasDimensionSettings.h>
  <properties/BehaviorPropertyController.h>
  <properties/FreezeFramePropertyController.h>
  <properties/PropertyController.h>
  <properties/TransitionPropertyController.h>
  <properties/AnimationPropertyController.h>
  <properties/LayerProperty.h>
  <properties/FreezeFrameProperty.h>
  <properties/PropertyLayer.h>
  <properties/AudioProperty.h>
  <properties/ClipSpeedProperty.h>
  <editing/Command.h>
  <editing/CommandHistory.h>
  <document/CurrentDocument.h>
  <document/Timeline.h>
  <document/TTrack.h>
  <controls/DpiScale.h>
  <properties/ImageProperty.h>
  <platform/mfc/WinUser.h>
  <tests/platform/mfc/RecordingWnd.h>
  <platform/mfc/TestSupport.h>
  <platform/mfc/WinApp.h>
  <document/TMedia.h>
  <settings/CaptionOptions.h>
  <document/ElementFactories.h>
  <settings/CanvasOptions.h>
  <settings/Options.h>
  <properties/AnimationProperty.h>
  <document/TImage.h>
  <tests/document/TestElements.h>
  <tests/timeline_view/RecordingTrackView.h>
  <document/ParagraphInfo.h>
  <document/TextInfo.h>
  <document/MediaInfo.h>
  <document/TAudio.h>
  <tests/document/MediaTestSupport.h>
  <properties/TransitionProperty.h>
  <document/TVideo.h>
)
set(RF_TEST_PCH_test_canvas
  <platform/d2d/Dxgi.h>
  <platform/win/GlobalMemory.h>
  <effects/Direct2DManager.h>
  <document/CanvasDimensionSettings.h>
  <document/CurrentDocument.h>
  <properties/PropertyController.h>
  <properties/TransitionPropertyController.h>
  <properties/PropertyTypes.h>
  <document/TDocument.h>
  <properties/ImageProperty.h>
  <platform/mfc/WinUser.h>
  <document/TTrack.h>
  <imaging/DIBFactory.h>
  <shell/FallbackRegKey.h>
  <platform/mfc/TestSupport.h>
  <platform/d2d/FailureHooks.h>
  <settings/CaptionOptions.h>
  <imaging/DIB.h>
  <canvas/RFMultiLayerManager.h>
  <document/ParagraphInfo.h>
  <document/TextInfo.h>
)
