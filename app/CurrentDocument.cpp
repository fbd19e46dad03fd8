/*
 * Holds the one document pointer that the windows share, and gives out its canvas settings, or
 * null while none is set.
 */
#include "app/CurrentDocument.h"

#include "document/TDocument.h"

namespace {

CTDocument* g_currentDocument = nullptr;

} // namespace

CTDocument* GetCurrentDocument() {
    return g_currentDocument;
}

void SetCurrentDocument(CTDocument* document) {
    g_currentDocument = document;
}

std::shared_ptr<CCanvasDimensionSettings> GetCanvasScaleSetting() {
    return g_currentDocument ? g_currentDocument->GetSharedCanvasSettings() : nullptr;
}
