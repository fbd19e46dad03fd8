// The application's current document: the one project the windows show.
#pragma once

#include <memory>

class CTDocument;
struct CCanvasDimensionSettings;

// Null before the first project exists. Set on the main thread only; any thread may read it.
CTDocument* GetCurrentDocument();
// Replaces the current document (not owned here; the application owns it).
void SetCurrentDocument(CTDocument* document);
// The current document's canvas settings (its own record, shared), empty without a document.
std::shared_ptr<CCanvasDimensionSettings> GetCanvasScaleSetting();
