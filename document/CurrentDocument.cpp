#include "document/CurrentDocument.h"

#include "document/TDocument.h"

#include <atomic>

namespace {

// Set on the main thread, read by the frame caches' decoding threads too.
std::atomic<CTDocument*> g_currentDocument{nullptr};

} // namespace

CTDocument* GetCurrentDocument() {
    return g_currentDocument;
}

void SetCurrentDocument(CTDocument* document) {
    g_currentDocument = document;
}

std::shared_ptr<CCanvasDimensionSettings> GetCanvasScaleSetting() {
    CTDocument* const document = g_currentDocument;
    return document ? document->GetSharedCanvasSettings() : nullptr;
}
