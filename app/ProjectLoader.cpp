/*
 * Opens a project file: its JSON is parsed first, then a second thread reads the tree into a new
 * document behind the progress dialog, and only a fully loaded document is installed.
 * LoadProjectFile drives this and shares one parameter object with ProjectLoaderThread, which
 * leaves its result there, while the two callbacks carry its reports to the dialog.
 * ReplaceCurrentDocument changes the current document, winding the old one down before the new one
 * takes over its view and bin window. ConvertLegacyProjectFile writes an older project out in the
 * current format.
 */
#include "app/ProjectLoader.h"

#include "app/LoadProgressDlg.h"
#include "app/ReelforgeApp.h"
#include "controls/ThemeImage.h"
#include "controls/UITheme.h"
#include "document/AppServices.h"
#include "document/CurrentDocument.h"
#include "document/JsonRead.h"
#include "document/LegacyProjectConverter.h"
#include "document/MediaInfoManager.h"
#include "document/ProjectFile.h"
#include "document/TDocument.h"
#include "editing/CommandHistory.h"
#include "platform/win/Log.h"
#include "platform/win/TextConversion.h"
#include "settings/AdvancedOptions.h"
#include "settings/CustomMsgBox.h"
#include "settings/Options.h"
#include "shell/MultiLanguage.h"
#include "shell/ProductName.h"

#include <memory>
#include <utility>

namespace {

// Not owned here and null until one is set, which is why each use tests it. Whoever sets it has to
// clear it before the object goes away.
IDocumentSwitchTarget* g_switchTarget = nullptr;

CString DeserializationText(const wchar_t* key, const wchar_t* english) {
    return GetMultiLanguage()->GetString(L"Deserialization", key, english);
}

void Report(const CThreadDeserializationObject& parameter, const CString& text, int step) {
    if (parameter.progress)
        parameter.progress(parameter.userData, text, step);
}

void ShowInvalidProject(CWnd* parent, bool legacy) {
    CCustomMsgBox box(parent);
    box.m_strCaption = kProductName;
    box.m_strText = GetMultiLanguage()->GetString(
        L"ReelforgeDlg", L"IDS_PROJECT_FILE_INVALID",
        legacy ? L"The project file cannot be opened. Make sure the selected file is a valid "
                 L"rfpj file."
               : L"The project file cannot be opened. Make sure the selected file is a valid "
                 L"rfpjx file.");
    box.m_nButtonSet = CCustomMsgBox::kOK;
    if (CThemeImage* error = CUITheme::GetMsgErrorImage())
        box.m_hIconBitmap = error->GetBitmap();
    box.DoModal();
}

// One message for every media file whose clips were kept unread.
void ShowMissingMedia(CWnd* parent, const std::vector<CString>& paths) {
    // Bounds the height of the box: 12 missing files give 10 paths and a line of dots, exactly 10
    // give no dots.
    constexpr size_t kPathsShown = 10;
    CString list;
    for (size_t i = 0; i < paths.size() && i < kPathsShown; ++i)
        list += L"\n" + paths[i];
    if (paths.size() > kPathsShown)
        list += L"\n...";
    ShowProductMessageBox(
        parent, GetMultiLanguage()->GetString(
                    L"ReelforgeDlg", L"IDS_PROJECT_MEDIA_MISSING",
                    L"These media files of the project are missing or cannot be read. Their "
                    L"clips are not shown, and the project keeps them as they were when saved:") +
                    list);
}

// The project file an auto-save copy was made of: as the copy names it, else (a copy that
// names none) its stem without the auto-save word in the save folder.
CString RecoveredProjectPath(const Json::Value& root, const CTDocument& document) {
    const Json::Value& named = JsonMember(JsonMember(root, "projectsetting"), kProjectPathKey);
    if (named.isString() && !named.asString().empty())
        return CString(Utf8ToWide(named.asString()).c_str());
    CString name = document.GetName();
    const CString suffix = CTDocument::AutoSaveSuffix();
    // The name has to be longer than the suffix, so that a file called just like the suffix does
    // not shrink to a bare extension. With a suffix of "_auto", "Demo_auto" would become
    // "Demo.rfpjx".
    if (name.GetLength() > suffix.GetLength() && name.Right(suffix.GetLength()) == suffix)
        name = name.Left(name.GetLength() - suffix.GetLength()) + L".rfpjx";
    CString folder;
    WithOptionsGroup<CAdvancedOptions>(&COptions::GetAdvancedOptions,
                                       [&](CAdvancedOptions& a) { folder = a.GetSaveFolder(); });
    return folder + L"/" + name;
}

} // namespace

void LoadProgressCallback(void* dialog, const CString& text, int step) {
    if (dialog)
        static_cast<CLoadProgressDlg*>(dialog)->ReportStep(text, step);
}

void LoadFinishedCallback(void* dialog) {
    if (dialog)
        static_cast<CLoadProgressDlg*>(dialog)->NotifyLoaderFinished();
}

int ProjectLoaderThread(CThreadDeserializationObject* parameter) {
    // The thread's own copies: nothing of the opening flow's is shared while it runs. The tree
    // is taken, not copied: the flow never reads it again, and a large project's tree was held
    // three times over while it loaded.
    const Json::Value root = std::move(parameter->root);
    const CString path = parameter->path;
    Report(*parameter, DeserializationText(L"IDS_LOAD_PROJECT_START", L"Loading project file..."),
           0);
    Report(*parameter,
           DeserializationText(L"IDS_LOAD_PROJECT_GLOBAL",
                               L"Loading global application information..."),
           1);
    const CString version = JsonString(JsonMember(root, "appclient"), "version");
    // A version that is not accepted leaves the project data unread; LoadProjectFile treats that
    // like any other failed load.
    if (!ApplyProjectVersion(version, *parameter->document)) {
        LogError("app", "load \"%s\": unknown project version \"%s\"", path.ToUtf8().c_str(),
                 version.ToUtf8().c_str());
        parameter->result = ProjectLoadResult::kUnknownVersion;
    } else {
        parameter->result =
            parameter->document->LoadFromJson(root, parameter->progress, parameter->userData, path)
                ? ProjectLoadResult::kLoaded
                : ProjectLoadResult::kReadFailed;
    }
    // Both outcomes have to reach this call, since it is what ends the dialog: a return placed
    // before it would leave the user waiting. The result is written first, so it is there once the
    // dialog closes.
    if (parameter->completion)
        parameter->completion(parameter->userData);
    return 1;
}

IDocumentSwitchTarget* GetDocumentSwitchTarget() {
    return g_switchTarget;
}

void SetDocumentSwitchTarget(IDocumentSwitchTarget* target) {
    g_switchTarget = target;
}

void ReplaceCurrentDocument(CTDocument* newDocument) {
    CTDocument* const current = GetCurrentDocument();
    HWND binWindow = nullptr;
    CTrackViewerLink* view = nullptr;
    if (current) {
        // Watchers and workers are stopped while the old document still exists, so that they
        // cannot run into the delete below.
        current->StopWatchers();
        if (CMediaInfoManager* mediaBin = current->GetMediaInfoManager()) {
            mediaBin->StopWorkers();
            binWindow = mediaBin->GetBinWindow();
        }
        view = current->GetView();
    }
    // The recorded commands belong to the old document and must not be undone on the new one, so
    // the history goes before the switch.
    CCommandHistory::Destroy();
    if (current && g_switchTarget)
        g_switchTarget->DetachDocument(*current);

    CReelforgeApp* const app = GetReelforgeApp();
    // The old document is deleted only if the application holds that same one. With no document on
    // either side the two nulls match, the delete does nothing and the new document is stored.
    if (app && app->m_document == current) {
        delete current;
        app->m_document = newDocument;
    }
    // Follows the delete directly: no call that asks for the current document belongs between the
    // two.
    SetCurrentDocument(newDocument);
    if (!newDocument)
        return;
    // The view and the bin window were read from the old document before its delete; both are null
    // when there was none. They are handed over before the refresh, which should find the new
    // document connected.
    newDocument->SetView(view);
    if (g_switchTarget)
        g_switchTarget->RegisterDocumentObservers(*newDocument);
    if (CMediaInfoManager* mediaBin = newDocument->GetMediaInfoManager())
        mediaBin->SetBinWindow(binWindow);
    if (g_switchTarget)
        g_switchTarget->RefreshAfterDocumentSwitch();
    newDocument->OnDocumentSwitched();
}

bool ConvertLegacyProjectFile(const CString& source, CString& convertedPath) {
    CReelforgeApp* const app = GetReelforgeApp();
    CLegacyProjectConverter* const converter = app ? app->m_legacyConverter : nullptr;
    if (!converter) {
        LogError("app", "convert \"%s\": there is no legacy converter", source.ToUtf8().c_str());
        return false;
    }
    // The converter belongs to the application and is used again for each file, so whatever an
    // earlier conversion left is cleared first.
    converter->Reset();
    if (const int result = converter->ReadLegacyProject(source); result != kLegacyProjectRead) {
        LogError("app", "convert \"%s\": the reader answered %d", source.ToUtf8().c_str(), result);
        return false;
    }
    // Only this last step receives convertedPath; after an earlier failure it is as the caller
    // passed it.
    return converter->WriteCurrentProject(convertedPath);
}

ProjectLoadResult LoadProjectFile(CWnd* parent, const ProjectOpenRequest& request) {
    // For a converted project, request.path is the JSON to read, while the document is given the
    // path of the older file the user chose.
    const bool legacy = !request.legacySource.IsEmpty();
    Json::Value root;
    // Parsed before the dialog and the document exist, so a file that is not JSON costs one
    // message and leaves the current project alone.
    if (!ReadProjectJson(request.path, root)) {
        ShowInvalidProject(parent, legacy);
        return ProjectLoadResult::kNotJson;
    }
    CLoadProgressDlg dialog(parent);
    auto document = std::make_unique<CTDocument>();
    if (legacy) {
        document->SetFilePath(request.legacySource);
        document->SetFromConvertedProject(1);
    } else {
        if (request.fromRecovery)
            document->SetOpenedFromAutoSave(1);
        // Set before RecoveredProjectPath is called, because that function asks the document for
        // its name.
        document->SetFilePath(request.path);
        if (request.fromRecovery)
            document->SetRecoveredFilePath(RecoveredProjectPath(root, *document));
    }
    auto parameter = std::make_unique<CThreadDeserializationObject>();
    parameter->document = document.get();
    parameter->root = std::move(root);
    parameter->path = request.path;
    parameter->completion = &LoadFinishedCallback;
    parameter->progress = &LoadProgressCallback;
    // The callbacks cast this back to CLoadProgressDlg, so the address stored has to be that of
    // exactly this type.
    parameter->userData = &dialog;
    CThreadDeserializationObject* const loading = parameter.get();
    // The thread gets a plain pointer. That holds because DoModal joins the thread before it
    // returns and the parameter is released only afterwards; for the same reason the result can be
    // read without a lock.
    dialog.SetLoader([loading] { ProjectLoaderThread(loading); });
    dialog.DoModal();
    const ProjectLoadResult result = parameter->result;
    parameter.reset();
    if (result != ProjectLoadResult::kLoaded) {
        // A half-read project would overwrite its file at the next save: keep the current one.
        ShowInvalidProject(parent, legacy);
        return result;
    }
    // The recovered work is not in the project's own file yet.
    if (request.fromRecovery && !legacy)
        document->SetModified(1);
    // Copied out before release() gives the document away and leaves the pointer null. The message
    // itself waits until the project is installed.
    const std::vector<CString> missing = document->GetMissingMediaPaths();
    InstallLoadedDocument(document.release());
    if (!missing.empty())
        ShowMissingMedia(parent, missing);
    return result;
}
