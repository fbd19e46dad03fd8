// The application's current document: the one project the windows show.
#pragma once

class CTDocument;

// Null before the first project exists. Main thread only.
CTDocument* GetCurrentDocument();
// Replaces the current document (not owned here; the application owns it).
void SetCurrentDocument(CTDocument* document);
