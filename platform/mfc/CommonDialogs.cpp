/*
 * Runs the file, folder and colour pickers on Qt dialogs behind MFC and shell style interfaces. A
 * file or folder run first records what it is about to show, then takes a scripted answer if there
 * is one and otherwise opens a themed Qt dialog through ExecDialog. Both routes feed the same
 * closing steps, so extension and count rules in CFileDialog hold for scripted answers too. The
 * dialog classes keep their result in the object for the getters, while SHBrowseForFolderW hands
 * its caller a heap item that ILFree must delete. Its callback steers the run by sending messages
 * to a small helper window, whose state is read before and after the dialog.
 */
#include "platform/mfc/CommonDialogs.h"

#include "platform/mfc/ModalAnswers.h"
#include "platform/mfc/WindowClass.h"
#include "platform/mfc/Wnd.h"
#include "platform/mfc/detail/ItemIdList.h"
#include "platform/mfc/detail/MenuColors.h"
#include "platform/mfc/detail/ModalWatch.h"
#include "platform/mfc/detail/WndAccess.h"
#include "platform/mfc/detail/WndState.h"
#include "platform/mfc/detail/WndWidget.h"
#include "platform/win/NativePath.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QPalette>
#include <QStringList>
#include <algorithm>
#include <optional>

using namespace rf::mfc::detail;

namespace {

// What a file dialog left unanswered shows: its title and folder.
std::wstring FileDialogShown(const QFileDialog& dialog) {
    return L"File dialog \"" + dialog.windowTitle().toStdWString() + L"\" in " +
           dialog.directory().absolutePath().toStdWString();
}

// The program's theme, as its pop-up menus show it: the toolkit's light dialog would stand out in
// a dark program.
void ApplyThemeColors(QWidget& dialog) {
    const std::optional<PopupMenuColors> colors = rf::mfc::detail::GetPopupMenuColors();
    // Without menu colours the dialog keeps the palette it already has.
    if (!colors)
        return;
    // A COLORREF holds red in its low byte, so the parts are taken out one by one rather than
    // passed to QColor as one number.
    const auto qt = [](COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); };
    QPalette palette = dialog.palette();
    for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
        palette.setColor(role, qt(colors->background));
    palette.setColor(QPalette::AlternateBase, qt(colors->separator));
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::PlaceholderText}) {
        palette.setColor(role, qt(colors->text));
        // The two-argument setColor writes the role for every colour group, the disabled one
        // included. The disabled colour must therefore be set after it, or it would be overwritten
        // by the normal text colour.
        palette.setColor(QPalette::Disabled, role, qt(colors->disabledText));
    }
    palette.setColor(QPalette::Highlight, qt(colors->highlight));
    palette.setColor(QPalette::HighlightedText, qt(colors->highlightText));
    dialog.setPalette(palette);
}

// Gives null for a null window and for one without a live handle; the Qt dialog then simply has no
// parent.
QWidget* WidgetOf(CWnd* wnd) {
    return wnd && wnd->GetSafeHwnd() ? static_cast<QWidget*>(WndAccess::State(wnd).widget)
                                     : nullptr;
}

// Empty fields are kept, so "a||" split at '|' gives "a", "" and "". QtFilters depends on that to
// see the end of its list. The result has at least one part, even for empty text.
std::vector<std::wstring> Split(const std::wstring& text, wchar_t separator) {
    std::vector<std::wstring> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        // When no separator is left, end is npos and the count is far larger than the rest of the
        // text; substr cuts it down to what remains.
        parts.push_back(text.substr(start, end - start));
        if (end == std::wstring::npos)
            return parts;
        start = end + 1;
    }
}

// Accepts both kinds of slash, so "C:\work/a.txt" gives "a.txt". A path that ends in a slash gives
// an empty name.
std::wstring FileNameOf(const std::wstring& path) {
    const std::size_t slash = path.find_last_of(L"/\\");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

} // namespace

// --- file dialogs -------------------------------------------------------------------------------

CFileDialog::CFileDialog(BOOL openFileDialog, LPCWSTR defaultExt, LPCWSTR fileName, DWORD flags,
                         LPCWSTR filter, CWnd* parent, DWORD, BOOL)
    : m_open(openFileDialog != FALSE), m_defaultExt(defaultExt ? defaultExt : L""),
      m_fileName(fileName ? fileName : L""), m_filter(filter ? filter : L""), m_parent(parent) {
    m_ofn.Flags = flags;
    // The extension is kept without its dot, since DoModal puts the dot in itself: ".txt" becomes
    // "txt".
    if (!m_defaultExt.empty() && m_defaultExt.front() == L'.')
        m_defaultExt.erase(0, 1);
}

// Takes the parts in pairs of label and patterns, and turns ';' into the space Qt expects:
// "Text|*.txt;*.log||" becomes the single entry "Text (*.txt *.log)". A last label without
// patterns is dropped. Entries keep their order, because nFilterIndex counts by it.
std::vector<std::wstring> CFileDialog::QtFilters(const std::wstring& filter) {
    std::vector<std::wstring> out;
    const std::vector<std::wstring> parts = Split(filter, L'|');
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].empty())
            break; // the "||" that ends the list
        std::wstring patterns;
        for (const std::wstring& p : Split(parts[i + 1], L';'))
            if (!p.empty())
                patterns += (patterns.empty() ? L"" : L" ") + p;
        out.push_back(parts[i] + L" (" + patterns + L")");
    }
    return out;
}

// Reads m_ofn at the time of the call, so callers set its fields between construction and DoModal.
// The paths of an earlier run are dropped first, which leaves the getters empty after a cancel.
INT_PTR CFileDialog::DoModal() {
    m_paths.clear();
    // The constructor's extension wins over the one in m_ofn. Once taken from m_ofn it stays in
    // m_defaultExt, so later runs of the same object keep using it.
    if (m_defaultExt.empty() && m_ofn.lpstrDefExt) {
        m_defaultExt = m_ofn.lpstrDefExt;
        if (!m_defaultExt.empty() && m_defaultExt.front() == L'.')
            m_defaultExt.erase(0, 1);
    }
    // Recorded before an answer is asked for, so the request is noted whether a script or the user
    // answers. Null strings are recorded as empty ones.
    RecordFileDialog({m_open, m_fileName, m_ofn.lpstrInitialDir ? m_ofn.lpstrInitialDir : L"",
                      m_ofn.lpstrTitle ? m_ofn.lpstrTitle : L"", m_filter, m_defaultExt,
                      m_ofn.Flags, m_parent ? m_parent->GetSafeHwnd() : nullptr});
    std::vector<std::wstring> chosen;
    DWORD pickedType = 0;
    if (auto answer = TakeFileDialogAnswer(&pickedType)) {
        chosen = *answer;
        // Zero means that the script named no type, and the caller's nFilterIndex stays as it was.
        if (pickedType)
            m_ofn.nFilterIndex = pickedType;
    } else {
        QFileDialog dialog(WidgetOf(m_parent));
        ApplyThemeColors(dialog);
        if (m_ofn.lpstrTitle)
            dialog.setWindowTitle(QString::fromWCharArray(m_ofn.lpstrTitle));
        if (m_ofn.lpstrInitialDir)
            dialog.setDirectory(QString::fromWCharArray(m_ofn.lpstrInitialDir));
        dialog.setAcceptMode(m_open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
        if (m_open)
            dialog.setFileMode((m_ofn.Flags & OFN_ALLOWMULTISELECT) ? QFileDialog::ExistingFiles
                                                                    : QFileDialog::ExistingFile);
        // Qt asks before overwriting unless told not to, so it is the missing flag that needs an
        // action here.
        if (!(m_ofn.Flags & OFN_OVERWRITEPROMPT))
            dialog.setOption(QFileDialog::DontConfirmOverwrite);
        if (m_ofn.Flags & OFN_NODEREFERENCELINKS)
            dialog.setOption(QFileDialog::DontResolveSymlinks);
        QStringList filters;
        for (const std::wstring& f : QtFilters(m_filter))
            filters << QString::fromStdWString(f);
        if (!filters.isEmpty()) {
            dialog.setNameFilters(filters);
            // nFilterIndex counts from one and the Qt list from zero: 2 selects filters[1]. Zero
            // gives -1 and, like an index past the end, leaves Qt's own choice in place.
            const int index = static_cast<int>(m_ofn.nFilterIndex) - 1;
            if (index >= 0 && index < filters.size())
                dialog.selectNameFilter(filters[index]);
        }
        if (!m_defaultExt.empty())
            dialog.setDefaultSuffix(QString::fromStdWString(m_defaultExt));
        // A pattern such as "*.*" is no name to offer.
        if (!m_fileName.empty() && m_fileName.find_first_of(L"*?") == std::wstring::npos)
            dialog.selectFile(QString::fromStdWString(m_fileName));
        if (ExecDialog(dialog, FileDialogShown(dialog)) == QDialog::Accepted) {
            for (const QString& f : dialog.selectedFiles())
                chosen.push_back(f.toStdWString());
            // Reports the user's type back counted from one, and only after an accepted dialog; a
            // cancel leaves nFilterIndex alone.
            if (const auto picked = filters.indexOf(dialog.selectedNameFilter()); picked >= 0)
                m_ofn.nFilterIndex = static_cast<DWORD>(picked + 1);
        }
    }
    // Each path is a copy, so it can be extended before it is moved into m_paths. Only the name
    // after the last slash is searched for a dot: with "txt", "C:/v1.2/report" becomes
    // "C:/v1.2/report.txt", while "C:/out/v1.2" keeps its name.
    for (std::wstring path : chosen) {
        // A saved name without an extension gets the default one, as the system's dialog does.
        if (!m_open && !m_defaultExt.empty() && FileNameOf(path).find(L'.') == std::wstring::npos)
            path += L"." + m_defaultExt;
        m_paths.push_back(std::move(path));
    }
    // A script may supply several paths to a dialog that allows one; only the first is kept.
    if (!(m_ofn.Flags & OFN_ALLOWMULTISELECT) && m_paths.size() > 1)
        m_paths.resize(1);
    return m_paths.empty() ? IDCANCEL : IDOK;
}

// This and the name, extension and folder getters look at the first chosen path only; with
// multi-selection the others are reached through GetNextPathName. Without a result they return an
// empty string.
CString CFileDialog::GetPathName() const {
    return m_paths.empty() ? CString() : CString(m_paths.front());
}

CString CFileDialog::GetFileName() const {
    return m_paths.empty() ? CString() : CString(FileNameOf(m_paths.front()));
}

// The extension comes without its dot and starts after the last one, so "a.tar.gz" gives "gz".
CString CFileDialog::GetFileExt() const {
    const std::wstring name = GetFileName().str();
    const std::size_t dot = name.rfind(L'.');
    return dot == std::wstring::npos ? CString() : CString(name.substr(dot + 1));
}

// The slash before the name is left out: "C:/work/a.txt" gives "C:/work". A bare name has no
// folder and gives an empty string.
CString CFileDialog::GetFolderPath() const {
    if (m_paths.empty())
        return CString();
    const std::wstring& path = m_paths.front();
    const std::size_t slash = path.find_last_of(L"/\\");
    return slash == std::wstring::npos ? CString() : CString(path.substr(0, slash));
}

// Positions are one-based indices, so that null ends the walk.
POSITION CFileDialog::GetStartPosition() const {
    return m_paths.empty() ? nullptr : reinterpret_cast<POSITION>(std::uintptr_t{1});
}

// With two paths, position 1 returns m_paths[0] and moves on to 2; position 2 returns m_paths[1]
// and becomes null, which ends the caller's loop. A null position or one past the end also becomes
// null and yields an empty string.
CString CFileDialog::GetNextPathName(POSITION& position) const {
    const auto index = reinterpret_cast<std::uintptr_t>(position);
    if (index == 0 || index > m_paths.size()) {
        position = nullptr;
        return CString();
    }
    position = index < m_paths.size() ? reinterpret_cast<POSITION>(index + 1) : nullptr;
    return CString(m_paths[index - 1]);
}

// --- folder picker ------------------------------------------------------------------------------

CFolderPickerDialog::CFolderPickerDialog(LPCWSTR folder, DWORD, CWnd* parent, DWORD)
    : m_folder(folder ? folder : L""), m_parent(parent) {}

// The old path is cleared first, so a cancelled second run does not report the first run's folder.
// A scripted answer with no paths counts as a cancel.
INT_PTR CFolderPickerDialog::DoModal() {
    m_path.clear();
    rf::mfc::test::ShownFileDialog shown;
    shown.initialFolder = m_folder;
    shown.title = m_caption;
    shown.parent = m_parent ? m_parent->GetSafeHwnd() : nullptr;
    RecordFileDialog(std::move(shown));
    if (auto answer = TakeFileDialogAnswer()) {
        if (!answer->empty())
            m_path = answer->front();
    } else {
        QFileDialog dialog(WidgetOf(m_parent), QString::fromStdWString(m_caption),
                           QString::fromStdWString(m_folder));
        ApplyThemeColors(dialog);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        if (!m_acceptText.empty())
            dialog.setLabelText(QFileDialog::Accept, QString::fromStdWString(m_acceptText));
        if (!m_prompt.empty())
            dialog.setLabelText(QFileDialog::FileName, QString::fromStdWString(m_prompt));
        // The selection is checked as well as the result, since front() on an empty list is not
        // allowed.
        if (ExecDialog(dialog, FileDialogShown(dialog)) == QDialog::Accepted &&
            !dialog.selectedFiles().isEmpty())
            m_path = dialog.selectedFiles().front().toStdWString();
    }
    return m_path.empty() ? IDCANCEL : IDOK;
}

// --- shell folder browser ------------------------------------------------------------------------

namespace {

// The browser window the callback talks to: it keeps the selection and whether OK is enabled.
class CFolderBrowserWnd : public CWnd {
public:
    // Set by the callback through BFFM_SETSELECTIONW, and read as the folder to start in.
    std::wstring selection;
    // Starts true, so a callback that never sends BFFM_ENABLEOK lets every choice through.
    bool okEnabled = true;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == BFFM_SETSELECTIONW) {
            // wParam tells how to read lParam: nonzero means a path string, zero an item list. A
            // null lParam leaves the selection unchanged, and either way the text is copied, so
            // the sender keeps its own buffer.
            if (wParam && lParam)
                selection = reinterpret_cast<LPCWSTR>(lParam);
            else if (!wParam && lParam)
                selection = reinterpret_cast<const ITEMIDLIST*>(lParam)->path;
            return TRUE;
        }
        if (message == BFFM_ENABLEOK) {
            okEnabled = lParam != 0;
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

} // namespace

// Order matters here: the helper window must exist before the callback first runs, and the
// callback must run before the start folder is read. Null comes back for a null info, a cancel, or
// a choice made while OK is disabled.
PIDLIST_ABSOLUTE SHBrowseForFolderW(BROWSEINFOW* info) {
    if (!info)
        return nullptr;
    CWnd* owner = CWnd::FromHandle(info->hwndOwner);
    CFolderBrowserWnd browser;
    // The window has no size; it is there to give the callback a handle it can send its messages
    // to.
    browser.CreateEx(0, AfxRegisterWndClass(0), L"", WS_POPUP, CRect(0, 0, 0, 0), nullptr, 0);
    // The item is passed only for the length of the call and stays the caller's property, so the
    // callback must copy a path it wants to keep. Its return value is ignored.
    const auto notify = [&](UINT message, const ITEMIDLIST* item) {
        if (info->lpfn)
            info->lpfn(browser.GetSafeHwnd(), message, reinterpret_cast<LPARAM>(item),
                       info->lParam);
    };
    // The callback may choose the start folder and switch OK off during this call, so it comes
    // before browser.selection is read.
    notify(BFFM_INITIALIZED, nullptr);
    rf::mfc::test::ShownFileDialog shown;
    shown.initialFolder = browser.selection;
    shown.title = info->lpszTitle ? info->lpszTitle : L"";
    shown.flags = info->ulFlags;
    shown.parent = info->hwndOwner;
    RecordFileDialog(std::move(shown));

    std::wstring chosen;
    if (auto answer = TakeFileDialogAnswer()) {
        if (!answer->empty()) {
            // A scripted choice goes through the same notice as a user's, so the callback can
            // still refuse it by disabling OK.
            const ITEMIDLIST item{answer->front()};
            notify(BFFM_SELCHANGED, &item);
            if (browser.okEnabled)
                chosen = item.path;
        }
    } else {
        QFileDialog dialog(WidgetOf(owner), QString::fromStdWString(shown.title),
                           QString::fromStdWString(browser.selection));
        ApplyThemeColors(dialog);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        // The lambda holds references to notify and, through it, to browser and info. They all
        // outlive the dialog, which ends with this block.
        QObject::connect(&dialog, &QFileDialog::currentChanged, [&](const QString& path) {
            const ITEMIDLIST item{path.toStdWString()};
            notify(BFFM_SELCHANGED, &item);
        });
        if (ExecDialog(dialog, FileDialogShown(dialog)) == QDialog::Accepted &&
            !dialog.selectedFiles().isEmpty() && browser.okEnabled)
            chosen = dialog.selectedFiles().front().toStdWString();
    }
    // Destroyed only after the last possible callback, which needs the handle, and before the
    // cancel return, so both ways out pass through it.
    browser.DestroyWindow();
    if (chosen.empty())
        return nullptr;
    if (info->pszDisplayName) {
        // The display name is the last part of the path, not the whole of it. At most MAX_PATH - 1
        // characters are copied, which leaves room for the terminator in the caller's buffer.
        const std::wstring name = WidePath(NativePath(chosen).filename());
        const std::size_t count = std::min<std::size_t>(name.size(), MAX_PATH - 1);
        name.copy(info->pszDisplayName, count);
        info->pszDisplayName[count] = L'\0';
    }
    // The caller owns this item and gives it back through ILFree.
    return new ITEMIDLIST{chosen};
}

// A path of exactly MAX_PATH characters is refused, since the terminator would no longer fit. On
// FALSE the buffer is not written.
BOOL SHGetPathFromIDListW(PCIDLIST_ABSOLUTE item, LPWSTR path) {
    if (!item || !path || item->path.empty() || item->path.size() >= MAX_PATH)
        return FALSE;
    item->path.copy(path, item->path.size());
    path[item->path.size()] = L'\0';
    return TRUE;
}

// Matches the new in SHBrowseForFolderW; a null item is allowed, as delete ignores it.
void ILFree(PIDLIST_ABSOLUTE item) {
    delete item;
}

// --- colour dialog ------------------------------------------------------------------------------

CColorDialog::CColorDialog(COLORREF initial, DWORD, CWnd* parent)
    : m_color(initial), m_parent(parent) {}

INT_PTR CColorDialog::DoModal() {
    // Two levels of optional: no outer value means that no script is waiting and the real dialog
    // opens, while an empty inner value is a scripted cancel. On any cancel m_color keeps its
    // earlier value.
    if (auto answer = TakeColorDialogAnswer()) {
        if (!*answer)
            return IDCANCEL;
        m_color = **answer;
        return IDOK;
    }
    const QColor initial(GetRValue(m_color), GetGValue(m_color), GetBValue(m_color));
    QColorDialog dialog(initial, WidgetOf(m_parent));
    // An invalid QColor stands for a cancel, so one check below covers both a rejected dialog and
    // a missing colour.
    const QColor chosen =
        ExecDialog(dialog, L"Color") == QDialog::Accepted ? dialog.selectedColor() : QColor();
    if (!chosen.isValid())
        return IDCANCEL;
    m_color = RGB(chosen.red(), chosen.green(), chosen.blue());
    return IDOK;
}
