// Drag and drop between windows: a data source that a drag carries (COleDataSource), drop
// targets registered on windows (COleDropTarget) that see the data (COleDataObject) and the
// point, and lists of files dropped from the desktop (CF_HDROP, DragQueryFile). Main thread only.
#pragma once

#include "platform/mfc/Clipboard.h"
#include "platform/win/Rect.h"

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
    // Modal until the drop or cancel: the effect the target chose, DROPEFFECT_NONE when
    // cancelled or refused.
    DROPEFFECT DoDragDrop(DWORD allowed = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK,
                          LPCRECT startRect = nullptr, void* dropSource = nullptr);

private:
    std::map<CLIPFORMAT, std::vector<char>> m_cache;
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
// Files dragged from the desktop and dropped on the window at the screen point; the effect the
// window's drop target chose.
DROPEFFECT DropFilesOn(HWND target, POINT screen, const std::vector<std::wstring>& paths);

} // namespace rf::mfc::test
