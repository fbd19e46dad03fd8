// Drag and drop between windows: a data source that a drag carries (COleDataSource), the drop
// source that steers the drag loop (COleDropSource), drop targets registered on windows
// (COleDropTarget) that see the data (COleDataObject) and the point, and lists of files dropped
// from the desktop (CF_HDROP, DragQueryFile). Main thread only.
//
// The program's own drags run a loop of this layer rather than the window system's: they only
// ever land on the program's own windows, and the loop asks the drop source on every mouse and
// key event, as OLE does. Windows without a registered drop target are transparent to it.
#pragma once

#include "platform/mfc/Clipboard.h"
#include "platform/win/Rect.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CWnd;

using DROPEFFECT = DWORD;
constexpr DROPEFFECT DROPEFFECT_NONE = 0;
constexpr DROPEFFECT DROPEFFECT_COPY = 1;
constexpr DROPEFFECT DROPEFFECT_MOVE = 2;
constexpr DROPEFFECT DROPEFFECT_LINK = 4;
constexpr DROPEFFECT DROPEFFECT_SCROLL = 0x80000000;

// A file list: a global block in DROPFILES layout, the names following it as wide strings, each
// with a terminator, and one more terminator at the end.
struct HDROP__ {
    int unused;
};
using HDROP = HDROP__*;

struct DROPFILES {
    DWORD pFiles; // offset of the names from the block's start
    POINT pt;
    BOOL fNC;
    BOOL fWide;
};

// Results of the drop source's questions.
using SCODE = HRESULT;
constexpr SCODE DRAGDROP_S_DROP = 0x00040100;
constexpr SCODE DRAGDROP_S_CANCEL = 0x00040101;
constexpr SCODE DRAGDROP_S_USEDEFAULTCURSORS = 0x00040102;
constexpr HRESULT DV_E_FORMATETC = static_cast<HRESULT>(0x80040064);
constexpr HRESULT DV_E_TYMED = static_cast<HRESULT>(0x80040069);

constexpr DWORD TYMED_HGLOBAL = 1;
constexpr DWORD TYMED_FILE = 2;
constexpr DWORD TYMED_ISTREAM = 4;
constexpr DWORD DVASPECT_CONTENT = 1;

struct FORMATETC {
    CLIPFORMAT cfFormat;
    void* ptd;
    DWORD dwAspect;
    LONG lindex;
    DWORD tymed;
};

// Only global blocks exist here; hGlobal is the medium of TYMED_HGLOBAL.
struct STGMEDIUM {
    DWORD tymed;
    HGLOBAL hGlobal;
    void* pUnkForRelease;
};
// Frees the medium's block and clears it.
void ReleaseStgMedium(STGMEDIUM* medium);

// index 0xFFFFFFFF: the number of files. A null buffer: the name's length. Otherwise the name,
// cut to size - 1 characters, and its copied length.
UINT DragQueryFile(HDROP drop, UINT index, LPWSTR buffer, UINT size);
BOOL DragQueryPoint(HDROP drop, POINT* pt);
// Frees the list.
void DragFinish(HDROP drop);
// A new list of the paths, as the desktop hands it over; the caller frees it with DragFinish.
HDROP CreateDropFiles(const std::vector<std::wstring>& paths, POINT pt = {0, 0});

// What a drop target sees of the dragged data.
class COleDataObject {
public:
    COleDataObject();
    ~COleDataObject();
    COleDataObject(const COleDataObject&) = delete;
    COleDataObject& operator=(const COleDataObject&) = delete;

    BOOL IsDataAvailable(CLIPFORMAT format) const;
    // A new block with the format's bytes, which the caller frees; null when it is not there.
    HGLOBAL GetGlobalData(CLIPFORMAT format) const;

    struct Data;
    // The layer's own: binds the object to the data of a drag.
    void Bind(const Data* data) { m_data = data; }

private:
    const Data* m_data = nullptr;
};

class COleDropSource;

// The data a drag carries; the source caches blocks per format.
class COleDataSource {
public:
    COleDataSource();
    virtual ~COleDataSource();
    COleDataSource(const COleDataSource&) = delete;
    COleDataSource& operator=(const COleDataSource&) = delete;

    // The source takes the block and frees it.
    void CacheGlobalData(CLIPFORMAT format, HGLOBAL data, void* formatEtc = nullptr);
    void Empty();
    // IDataObject::SetData: data handed to the source from outside. The base takes none.
    virtual HRESULT SetData(const FORMATETC* format, STGMEDIUM* medium, BOOL release);
    // Modal until the drop or cancel: the effect the target chose, DROPEFFECT_NONE when
    // cancelled or refused. Without a drop source the base one steers the loop. OnBeginDrag
    // answering FALSE ends it before it starts.
    DROPEFFECT DoDragDrop(DWORD allowed = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK,
                          LPCRECT startRect = nullptr, COleDropSource* dropSource = nullptr);

private:
    std::map<CLIPFORMAT, std::vector<char>> m_cache;
};

// Steers a drag loop: asked on every mouse and key event whether to go on, and told the effect
// the target under the cursor reports so that it can set the cursor.
class COleDropSource {
public:
    COleDropSource();
    virtual ~COleDropSource();
    COleDropSource(const COleDropSource&) = delete;
    COleDropSource& operator=(const COleDropSource&) = delete;

    // Escape or a cancel button (right) cancels; releasing the drop button (left) drops when
    // the drag has started, else cancels; otherwise S_OK, go on.
    virtual SCODE QueryContinueDrag(BOOL escapePressed, DWORD keyState);
    // DRAGDROP_S_USEDEFAULTCURSORS once the drag has started: the loop sets its cursor.
    virtual SCODE GiveFeedback(DROPEFFECT effect);
    // The drag starts at once here: the callers start it only when the mouse has already left
    // the item with the button down. Sets m_bDragStarted and answers TRUE.
    virtual BOOL OnBeginDrag(CWnd* wnd);

    BOOL m_bDragStarted = FALSE;
    DWORD m_dwButtonCancel = MK_RBUTTON;
    DWORD m_dwButtonDrop = MK_LBUTTON;
};

// A window's drop target. Points are in the window's client coordinates.
class COleDropTarget {
public:
    COleDropTarget();
    virtual ~COleDropTarget();
    COleDropTarget(const COleDropTarget&) = delete;
    COleDropTarget& operator=(const COleDropTarget&) = delete;

    BOOL Register(CWnd* wnd);
    void Revoke();

    virtual DROPEFFECT OnDragEnter(CWnd* wnd, COleDataObject* data, DWORD keyState, CPoint point);
    virtual DROPEFFECT OnDragOver(CWnd* wnd, COleDataObject* data, DWORD keyState, CPoint point);
    virtual void OnDragLeave(CWnd* wnd);
    virtual BOOL OnDrop(CWnd* wnd, COleDataObject* data, DROPEFFECT effect, CPoint point);
    // (DROPEFFECT)-1 passes the drop on to OnDrop.
    virtual DROPEFFECT OnDropEx(CWnd* wnd, COleDataObject* data, DROPEFFECT effect, DROPEFFECT list,
                                CPoint point);
    virtual DROPEFFECT OnDragScroll(CWnd* wnd, DWORD keyState, CPoint point);

    class Filter;

private:
    std::unique_ptr<Filter> m_filter;
};

namespace rf::mfc::test {

// The next DoDragDrop carries its data to the window at the screen point (through enter, over
// and drop) instead of following the mouse.
void AnswerNextDrag(HWND target, POINT screen);
// Runs inside the next drag loop once it has started; the script drives it with the synthetic
// mouse and keys of TestSupport.h. A loop the script leaves running is cancelled.
void DuringNextDrag(std::function<void()> script);
// Files dragged from the desktop and dropped on the window at the screen point; the effect the
// window's drop target chose.
DROPEFFECT DropFilesOn(HWND target, POINT screen, const std::vector<std::wstring>& paths);

// A drag from outside the program driven one window-system event at a time, so that a test can
// look between the events: the data are the formats and files set on it. Each event answers the
// effect the target's drop target chose.
class ExternalDrag {
public:
    ExternalDrag();
    ~ExternalDrag();
    ExternalDrag(const ExternalDrag&) = delete;
    ExternalDrag& operator=(const ExternalDrag&) = delete;

    void SetFormat(CLIPFORMAT format, const std::vector<char>& bytes);
    void SetFiles(const std::vector<std::wstring>& paths);
    // The point is on the screen; keyState holds MK_CONTROL and MK_SHIFT as held keys.
    DROPEFFECT Enter(HWND target, POINT screen, DWORD keyState = 0);
    DROPEFFECT Over(HWND target, POINT screen, DWORD keyState = 0);
    DROPEFFECT Drop(HWND target, POINT screen);
    void Leave(HWND target);

private:
    struct Mime;
    std::unique_ptr<Mime> m_mime;
};

} // namespace rf::mfc::test
