// Where the project file lives, its autosave name, the produce range and the canvas defaults.
#include "document/TDocument.h"
#include "document/TextHelpers.h"
#include "document/TimelineItems.h"
#include "settings/CanvasOptions.h"
#include "settings/Options.h"
#include "shell/MultiLanguage.h"

void CTDocument::SetFilePath(const CString& path) {
    // Either separator: project paths come from this system and from files made on Windows.
    m_folder = GetFolderPart(path);
    m_name = GetFileNamePart(path);
    if (m_openedFromAutoSave) {
        m_autosaveName = m_name;
        return;
    }
    // A name without a dot keeps all of itself, so no two such projects share one hidden
    // autosave file.
    const int dot = m_name.ReverseFind(L'.');
    const CString stem = dot < 0 ? m_name : m_name.Left(dot);
    m_autosaveName = stem + AutoSaveSuffix();
}

void CTDocument::SetRecoveredFilePath(const CString& path) {
    m_folder = GetFolderPart(path);
    m_name = GetFileNamePart(path);
}

CString CTDocument::GetFilePath() const {
    return m_folder + L"/" + m_name;
}

void CTDocument::SetProduceRange(int selection) {
    if (selection && m_leftHandle && m_rightHandle)
        SetSavedRange(m_leftHandle->GetTime(), m_rightHandle->GetTime());
    else
        SetSavedRange(m_begin, m_end);
}

void CTDocument::ApplyCanvasOptions() {
    COptions* options = GetOptions();
    if (!m_canvas || !options)
        return;
    LockedHolderGuard<CCanvasOptions> guard(options->GetCanvasOptions());
    if (const CCanvasOptions* canvas = guard.LockOptionsGroup()) {
        m_canvas->width = canvas->width;
        m_canvas->height = canvas->height;
        m_canvas->lockRatio = canvas->lockRatio;
        m_canvas->backgroundColor = 0;
    }
}
