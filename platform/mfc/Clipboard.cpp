/*
 * Offers the Windows clipboard calls on top of Qt's clipboard. One shared OpenState records who
 * has it open, the data being assembled and the blocks lent out. Writing goes OpenClipboard,
 * EmptyClipboard, SetClipboardData for each format, CloseClipboard; reading replaces the middle
 * steps with GetClipboardData. The two text functions at the end wrap these sequences.
 */
#include "platform/mfc/Clipboard.h"

#include "platform/mfc/detail/ClipboardFormats.h"
#include "platform/win/Log.h"
#include "platform/win/String.h"

#include <QClipboard>
#include <QGuiApplication>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace rf::mfc::detail;

namespace {

// A registered format's number is this plus its index in RegisteredNames, so the third name gets
// 0xC002. Names are only appended; removing or reordering them would change numbers already given
// out.
constexpr UINT kFirstRegistered = 0xC000;

// Names match without regard to case, by CString's locale-independent comparison.
std::vector<CString>& RegisteredNames() {
    static std::vector<CString> names;
    return names;
}

struct OpenState {
    bool open = false;
    HWND opener = nullptr;
    // What is being put on the clipboard since EmptyClipboard, handed over at each change.
    std::unique_ptr<QMimeData> pending;
    // Blocks given out by GetClipboardData, freed when the clipboard closes.
    std::vector<HGLOBAL> handedOut;
};

OpenState& State() {
    static OpenState state;
    return state;
}

// Null until there is an application object, which QGuiApplication::clipboard needs.
QClipboard* SystemClipboard() {
    return QGuiApplication::instance() ? QGuiApplication::clipboard() : nullptr;
}

// QMimeData cannot be copied as an object, so its contents are copied format by format.
std::unique_ptr<QMimeData> CopyOf(const QMimeData& data) {
    auto copy = std::make_unique<QMimeData>();
    for (const QString& type : data.formats())
        copy->setData(type, data.data(type));
    return copy;
}

} // namespace

// The same name in any case gives the same number again; 0 means a null or empty name.
UINT RegisterClipboardFormat(LPCWSTR name) {
    if (!name || !*name)
        return 0;
    std::vector<CString>& names = RegisteredNames();
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i].CompareNoCase(name) == 0)
            return kFirstRegistered + static_cast<UINT>(i);
    names.emplace_back(name);
    return kFirstRegistered + static_cast<UINT>(names.size() - 1);
}

int GetClipboardFormatName(UINT format, LPWSTR buffer, int maxCount) {
    const std::vector<CString>& names = RegisteredNames();
    // The lower bound is tested first, since the unsigned subtraction would wrap for a smaller
    // format.
    if (format < kFirstRegistered || format - kFirstRegistered >= names.size() || !buffer ||
        maxCount <= 0)
        return 0;
    const std::wstring& name = names[format - kFirstRegistered].str();
    // One place is kept for the terminator: a name of 10 characters in a buffer of 5 is cut to 4,
    // and 4 is returned.
    const int n = std::min(static_cast<int>(name.size()), maxCount - 1);
    std::copy_n(name.data(), n, buffer);
    buffer[n] = L'\0';
    return n;
}

BOOL OpenClipboard(HWND owner) {
    OpenState& s = State();
    // The same owner may open it again, but opens are not counted: the first CloseClipboard ends
    // them all.
    if (s.open && s.opener != owner)
        return FALSE;
    // Refusing here lets the calls that require an open clipboard use SystemClipboard() without a
    // null check.
    if (!SystemClipboard())
        return FALSE;
    s.open = true;
    s.opener = owner;
    return TRUE;
}

BOOL CloseClipboard() {
    OpenState& s = State();
    if (!s.open)
        return FALSE;
    // Blocks from GetClipboardData end here, so callers must copy what they need before closing.
    // Dropping the pending data loses nothing, because each SetClipboardData has already handed
    // over a copy.
    for (HGLOBAL block : s.handedOut)
        GlobalFree(block);
    s.handedOut.clear();
    s.pending.reset();
    s.open = false;
    s.opener = nullptr;
    return TRUE;
}

BOOL EmptyClipboard() {
    OpenState& s = State();
    if (!s.open)
        return FALSE;
    // An empty set, not null, so that the next SetClipboardData does not bring the old contents
    // back.
    s.pending = std::make_unique<QMimeData>();
    SystemClipboard()->clear();
    return TRUE;
}

// Takes ownership of the block only on success, when it is freed and the returned handle is no
// more than a sign of success. On null the caller still owns it.
HANDLE SetClipboardData(UINT format, HANDLE data) {
    OpenState& s = State();
    if (!s.open || !data || MimeTypeOf(format).isEmpty())
        return nullptr;
    // Without EmptyClipboard before it, a new format is added to what the clipboard already holds.
    if (!s.pending) {
        const QMimeData* current = SystemClipboard()->mimeData();
        s.pending = current ? CopyOf(*current) : std::make_unique<QMimeData>();
    }
    SetMimeBytes(*s.pending, format, BytesFromGlobal(data));
    GlobalFree(data);
    // Qt takes ownership of the object it is given, so it gets a copy and the pending set stays
    // here for further formats.
    SystemClipboard()->setMimeData(CopyOf(*s.pending).release());
    return data;
}

HANDLE GetClipboardData(UINT format) {
    OpenState& s = State();
    if (!s.open)
        return nullptr;
    const QMimeData* data = SystemClipboard()->mimeData();
    if (!data || !MimeHasFormat(*data, format))
        return nullptr;
    // Each call makes a new block, which belongs to the clipboard state; the caller must not free
    // it.
    HGLOBAL block = GlobalFromBytes(MimeBytes(*data, format));
    if (block)
        s.handedOut.push_back(block);
    return block;
}

// Works without opening the clipboard, and so checks for a missing one itself.
BOOL IsClipboardFormatAvailable(UINT format) {
    QClipboard* clipboard = SystemClipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
    return data && MimeHasFormat(*data, format);
}

bool PutTextOnClipboard(HWND owner, std::wstring_view text) {
    if (!OpenClipboard(owner)) {
        LogWarning("clipboard", "another window holds the clipboard: the text is not copied");
        return false;
    }
    EmptyClipboard();
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
    bool done = false;
    if (auto* p = block ? static_cast<wchar_t*>(GlobalLock(block)) : nullptr) {
        std::copy(text.begin(), text.end(), p);
        p[text.size()] = L'\0';
        // Unlocked before it is handed over, since SetClipboardData frees the block.
        GlobalUnlock(block);
        done = SetClipboardData(CF_UNICODETEXT, block) != nullptr;
        if (!done)
            LogWarning("clipboard", "the clipboard refused %zu characters of text", text.size());
    } else {
        LogError("clipboard", "no memory for %zu bytes of text to copy", bytes);
    }
    // Covers both a refused block and one that could not be locked; after success it is no longer
    // ours.
    if (!done && block)
        GlobalFree(block);
    CloseClipboard();
    return done;
}

// An empty result stands for no text, no clipboard or one held by another window alike.
std::wstring ClipboardText(HWND owner) {
    std::wstring text;
    if (!OpenClipboard(owner))
        return text;
    if (HANDLE block = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* p = static_cast<const wchar_t*>(GlobalLock(block))) {
            // The search for the terminator is limited to the block's size, in case there is none:
            // a block of 6 characters with a null at index 4 gives 4, without one all 6.
            const std::size_t max = GlobalSize(block) / sizeof(wchar_t);
            text.assign(p, std::find(p, p + max, L'\0'));
            GlobalUnlock(block);
        }
    }
    CloseClipboard();
    return text;
}
