/*
 * Checks that the canvas settings lookup hands out the current document's own record by shared
 * pointer, and null when no document is current.
 */
#include "document/CanvasDimensionSettings.h"
#include "document/CurrentDocument.h"
#include "document/TDocument.h"

#include <gtest/gtest.h>

namespace {

TEST(CanvasScaleSetting, TheCurrentDocumentsOwnRecordOrNothing) {
    SetCurrentDocument(nullptr);
    EXPECT_EQ(GetCanvasScaleSetting(), nullptr);
    CTDocument document;
    document.GetCanvasSettings().width = 1280;
    SetCurrentDocument(&document);
    const std::shared_ptr<CCanvasDimensionSettings> settings = GetCanvasScaleSetting();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->width, 1280);
    // The test sets only the width, so 1080 is what a new document starts with.
    EXPECT_EQ(settings->height, 1080);
    settings->height = 720;
    EXPECT_EQ(document.GetCanvasSettings().height, 720) << "shared, not copied";
    SetCurrentDocument(nullptr);
    EXPECT_EQ(GetCanvasScaleSetting(), nullptr);
}

} // namespace
