// Saving the current document as a project file.
#pragma once

#include "platform/win/String.h"

// Writes the current document to the path, replacing the file only once the new text is
// complete on disk. A plain save (neither for a zip package nor an auto-save) then clears the
// document's new and modified flags and posts the document-changed message to the main window;
// a zip copy or an auto-save leaves both alone. False, with the cause logged, when there is no
// current document or the file could not be written: the file is then as it was and the flags
// stay.
bool WriteProjectFile(const CString& path, int isZip, int isAutoSave);
