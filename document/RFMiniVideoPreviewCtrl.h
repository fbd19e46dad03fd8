// CRFMiniVideoPreviewCtrl: one cell of a library grid that plays a short looping clip while the
// mouse rests on it. Not a window: a record owned by its library store and drawn by the store's
// items window, with its rectangles, caption, thumbnail, the last preview frame and the task that
// plays the clip through the store's player service.
//
// Threads: everything is the UI thread's except PreviewLoop, which runs on a task of its own. The
// task reads the playing flag, writes the current frame under the item's lock and reaches the
// window only by posting kMsgLibraryPreviewFrame. The loops of one store take the store's player
// lock from their Open to their Close, so they never interleave calls on the shared service.
#pragma once

#include "document/TimeStamp.h"
#include "imaging/DIBPtr.h"
#include "platform/win/Rect.h"
#include "platform/win/String.h"
#include "platform/win/WinTypes.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <mutex>

class CDC;
class CFont;
class CWnd;

namespace QorVE {
class QorVEPlayerService;
}

// Posted by a preview task to the items window: a frame of the item wParam is ready.
inline constexpr UINT kMsgLibraryPreviewFrame = 0x0400 + 300;

// The player service of a store and the lock its items' loops share.
struct LibraryPreviewPlayer {
    QorVE::QorVEPlayerService* service = nullptr; // the engine's, never released
    std::mutex lock;
};

class CRFMiniVideoPreviewCtrl {
public:
    // The strip colours under the thumbnail.
    enum Category : int {
        kCategoryTransition = 0,
        kCategoryOverlay = 1,
        kCategoryAdvance = 2,
        kCategoryAnimation = 3,
        kCategoryBehavior = 4,
    };
    // What the preview asks of the engine: 32-bit BGRA pictures, at 30 per second, plain play.
    static constexpr int kPreviewPixelFormat = 21;
    static constexpr int kPreviewFrameRate = 30;
    static constexpr int kPreviewMode = 1;
    static constexpr DWORD kFrameSleepMs = 30;
    static constexpr DWORD kRewindSleepMs = 500;

    // player may be null (the item never plays); owner may come later through SetOwner.
    CRFMiniVideoPreviewCtrl(LibraryPreviewPlayer* player, CWnd* owner, int index, int category);
    // Stops the preview and waits for its task before anything of the item goes.
    virtual ~CRFMiniVideoPreviewCtrl();
    CRFMiniVideoPreviewCtrl(const CRFMiniVideoPreviewCtrl&) = delete;
    CRFMiniVideoPreviewCtrl& operator=(const CRFMiniVideoPreviewCtrl&) = delete;

    // Starts PreviewLoop on a task of its own. Nothing while a loop plays, without an owner
    // window, a player or a preview path. A loop still stopping is woken and waited for first,
    // so that at most one loop runs per item.
    void StartPreview();
    // Clears the playing flag; the loop wakes from its sleep and ends after its current call.
    void StopPreview();
    // Blocks until the item's task has ended; at once when there is none.
    void WaitForPreviewEnd();
    // The category strip, the caption and, while highlighted, the yellow frame.
    void DrawDecoration(CDC* dc) const;
    // The picture of the cell into the thumbnail rectangle: the current frame while playing,
    // else the thumbnail.
    void DrawPicture(CDC* dc) const;

    void SetRects(const CRect& item, const CRect& thumbnail, const CRect& caption) {
        m_itemRect = item;
        m_thumbnailRect = thumbnail;
        m_captionRect = caption;
    }
    const CRect& GetItemRect() const { return m_itemRect; }
    const CRect& GetThumbnailRect() const { return m_thumbnailRect; }
    const CRect& GetCaptionRect() const { return m_captionRect; }
    int GetIndex() const { return m_index; }
    int GetCategory() const { return m_category; }
    CString GetPreviewPath() const { return m_previewPath; }
    void SetPreviewPath(const CString& path) { m_previewPath = path; }
    const CTimeStamp& GetPreviewLength() const { return m_previewLength; }
    void SetPreviewLength(const CTimeStamp& length) { m_previewLength = length; }
    CString GetCaption() const { return m_caption; }
    void SetCaption(const CString& caption) { m_caption = caption; }
    const CDIBPtr& GetThumbnail() const { return m_thumbnail; }
    void SetThumbnail(const CDIBPtr& thumbnail) { m_thumbnail = thumbnail; }
    CWnd* GetOwner() const { return m_owner; }
    void SetOwner(CWnd* owner) { m_owner = owner; }
    int IsHighlighted() const { return m_highlighted; }
    void SetHighlighted(int highlighted) { m_highlighted = highlighted; }
    int IsPlaying() const { return m_playing.load(); }
    // A copy of the handle, taken under the item's lock.
    CDIBPtr GetCurrentFrame() const;

protected:
    // The task's body: opens the clip, delivers a frame every 30 ms and rewinds with a pause of
    // 500 ms at the end, until the flag clears; then closes. Returns 1.
    int PreviewLoop(HWND owner, SIZE size, CString path, CTimeStamp length);
    // The single-play option of the clip at the thumbnail's size, opened on the service.
    void OpenPreviewStream(const CString& path, SIZE size, const CTimeStamp& length);

private:
    // Sleeps on the current clock; a stop wakes it at once. False when stopped.
    bool Pause(DWORD milliseconds);

    CRect m_itemRect;
    CRect m_thumbnailRect;
    CRect m_captionRect;
    int m_index;
    CString m_previewPath;
    CTimeStamp m_previewLength{0, 0, 0, 30};
    CString m_caption;
    CDIBPtr m_currentFrame;
    CDIBPtr m_thumbnail;
    LibraryPreviewPlayer* m_player;
    CWnd* m_owner;
    std::atomic<std::int32_t> m_playing{0};
    CFont* m_captionFont;
    int m_highlighted = 0;
    std::future<int> m_previewTask;
    mutable std::recursive_mutex m_frameLock;
    int m_category;
    // Wakes the loop's sleeps when the preview stops.
    std::mutex m_wakeLock;
    std::condition_variable m_wake;
};
