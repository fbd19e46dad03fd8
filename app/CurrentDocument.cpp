#include "app/CurrentDocument.h"

namespace {

CTDocument* g_currentDocument = nullptr;

} // namespace

CTDocument* GetCurrentDocument() {
    return g_currentDocument;
}

void SetCurrentDocument(CTDocument* document) {
    g_currentDocument = document;
}
