// The media bin's preview of one item: the preview dialog of its kind (video, sound, still) on
// the monitor that shows the media bin, playing on the main engine instance. One dialog of each
// kind is kept until the next preview of that kind or the end of the owner. Main thread only.
#pragma once

#include "platform/win/Rect.h"

#include <memory>
#include <vector>

class CMediaInfo;
class CPreviewAudioDialog;
class CPreviewImageDialog;
class CPreviewVideoDialog;
class CWnd;

class CMediaBinPreviews {
public:
    CMediaBinPreviews();
    ~CMediaBinPreviews();
    CMediaBinPreviews(const CMediaBinPreviews&) = delete;
    CMediaBinPreviews& operator=(const CMediaBinPreviews&) = delete;

    // Replaces the dialog of the item's kind with a new one for the item; nothing for an item
    // of no known kind. The monitor is the first that meets the window's rectangle.
    void PreviewMediaBinItem(const CMediaInfo& item, CWnd* window);
    // The picture size a video's dialog gets: exchanged for a quarter turn.
    static CSize PreviewSize(int width, int height, int rotation);
    // Every monitor's rectangle, the primary's work area in its place, enumerated afresh.
    static std::vector<CRect> MonitorAreas();

    CPreviewVideoDialog* GetVideoPreview() const { return m_video.get(); }
    CPreviewAudioDialog* GetAudioPreview() const { return m_audio.get(); }
    CPreviewImageDialog* GetImagePreview() const { return m_image.get(); }
    // Destroys the three dialogs.
    void CloseAll();

private:
    std::unique_ptr<CPreviewVideoDialog> m_video;
    std::unique_ptr<CPreviewAudioDialog> m_audio;
    std::unique_ptr<CPreviewImageDialog> m_image;
};
