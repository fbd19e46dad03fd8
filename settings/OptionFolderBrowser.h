// The folder browser of the option pages that edit a folder: where it starts, and running it.
// Main thread only.
#pragma once

#include "platform/win/String.h"

class CWnd;

// The folder the browser starts in for the text of a folder field: the text made absolute
// against the working folder; one trailing separator removed unless it is the root; then cut
// at its last separator for as long as what is left does not exist. Empty when the text is
// empty or too long for a path (260 characters) once made absolute.
CString NearestExistingFolder(const CString& text);

// Runs the system's folder browser owned by the page, starting in the folder, with the
// caption "Browse For Folder" and the title on its accept button; only an existing folder can
// be chosen. TRUE and the folder when the user picked one; FALSE, with `chosen` unchanged,
// when the browser was cancelled.
BOOL BrowseForOptionFolder(CWnd* owner, const CString& title, const CString& startFolder,
                           CString& chosen);
