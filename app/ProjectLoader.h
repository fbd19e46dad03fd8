// Loading a project file into a new document on a worker thread while the modal progress dialog
// keeps the windows alive, and putting the loaded document in place of the current one.
#pragma once

#include "document/ElementTypes.h"
#include "document/ProjectFile.h"
#include "platform/win/String.h"

#include <json/value.h>

class CTDocument;
class CWnd;

// The loader thread's parameter, owned by the opening flow. The callbacks run on the loader
// thread; the progress one also goes to the document's own reader.
class CThreadDeserializationObject {
public:
    using CompletionFn = void (*)(void* userData);

    CThreadDeserializationObject() = default;
    virtual ~CThreadDeserializationObject() = default;

    CTDocument* document = nullptr; // not owned
    CString path;
    Json::Value root;
    CompletionFn completion = nullptr;
    ProgressReporterFn progress = nullptr;
    void* userData = nullptr;
    // What the load came to, set before the completion callback runs.
    ProjectLoadResult result = ProjectLoadResult::kReadFailed;
};

// The callbacks the opening flow gives the loader, with the progress dialog as their context
// (null: nothing to tell). Any thread: each returns once the dialog's thread has handled it.
void LoadProgressCallback(void* dialog, const CString& text, int step);
void LoadFinishedCallback(void* dialog);

// The thread procedure: reports its steps, applies the version test and has the document read
// the root. A root of an unknown version is refused before any element is read. Returns 1.
int ProjectLoaderThread(CThreadDeserializationObject* parameter);

// What the main frame does around a document switch; it installs itself once it exists.
class IDocumentSwitchTarget {
public:
    virtual ~IDocumentSwitchTarget() = default;
    // Stops listening to the document that is about to go.
    virtual void BeforeDocumentSwitch(CTDocument& document) = 0;
    // Listens to the document that has just become current.
    virtual void RegisterDocumentObservers(CTDocument& document) = 0;
    // Title, menus and panes follow the new document.
    virtual void AfterProjectLoaded() = 0;

    // The loader's steps around the switch, by the names of the frame's part in it.
    void DetachDocument(CTDocument& document) { BeforeDocumentSwitch(document); }
    void RefreshAfterDocumentSwitch() { AfterProjectLoaded(); }
};
// Not owned; null when there is no frame. Main thread only.
IDocumentSwitchTarget* GetDocumentSwitchTarget();
void SetDocumentSwitchTarget(IDocumentSwitchTarget* target);

// Makes the loaded document current (and the application's, which owns it from now on): the
// current one's workers and watchers stop, undo and redo start empty, the frame and the track
// view move over to the new one, and the current one is deleted. Main thread only.
void ReplaceCurrentDocument(CTDocument* newDocument);
// The same for a document the loader has just read.
inline void InstallLoadedDocument(CTDocument* loaded) {
    ReplaceCurrentDocument(loaded);
}

// Converts a version-2.0 project with the application's legacy converter into a current
// project file, whose path it gives. False, with nothing written, when the source cannot be
// read as one or the converted file cannot be written.
bool ConvertLegacyProjectFile(const CString& source, CString& convertedPath);

// How the opening flow names the file it loads.
struct ProjectOpenRequest {
    CString path;         // the file to load (for a version-2.0 project: the converted one)
    CString legacySource; // the ".rfpj" file it was converted from, or empty
    int fromRecovery = 0; // the file is the auto-save one chosen at the recovery prompt
};

// The opening order: reads and checks the file, builds a new document, loads it on the loader
// thread behind the progress dialog (parent may be null) and, when the load succeeded, makes it
// current. The current document stays when the file is refused or the load fails. Main thread
// only; one load at a time.
ProjectLoadResult LoadProjectFile(CWnd* parent, const ProjectOpenRequest& request);
