/*
 * Keeps what a probe finds out about a video file and draws it in the media library. OnProbed
 * splits the result into a thumbnail, a GDI bitmap of it and a separate CAudioInfo for the sound,
 * and swaps them in under m_partsLock. The getters take the same lock just long enough to copy a
 * member, and the drawing and text methods go through those getters.
 */
#include "controls/DpiScale.h"
#include "controls/UITheme.h"
#include "document/FrameCacheKey.h"
#include "document/MediaFrameCacheManager.h"
#include "document/MediaInfo.h"
#include "imaging/DIB.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/GdiObject.h"
#include "platform/mfc/WinGdi.h"
#include "shell/MultiLanguage.h"

#include <algorithm>
#include <utility>

// The bitmap is a bare GDI handle owned by this object, so nothing else frees it.
CVideoInfo::~CVideoInfo() {
    if (m_thumbnailBitmap)
        ::DeleteObject(m_thumbnailBitmap);
}

std::shared_ptr<CAudioInfo> CVideoInfo::GetAudioInfo() const {
    std::lock_guard<std::mutex> hold(m_partsLock);
    return m_soundPart;
}

CDIBPtr CVideoInfo::GetThumbnail() const {
    std::lock_guard<std::mutex> hold(m_partsLock);
    return m_thumbnail;
}

// The caller gets the handle without ownership: it must not delete it, and the next OnProbed
// replaces and deletes it.
HBITMAP CVideoInfo::GetThumbnailBitmap() const {
    std::lock_guard<std::mutex> hold(m_partsLock);
    return m_thumbnailBitmap;
}

void CVideoInfo::OnProbed(CMediaProbeResult& result) {
    const std::shared_ptr<CMediaBinShared>& bin = GetBin();
    // The picture is moved out, so the caller's result has no thumbnail after this call.
    CDIBPtr thumbnail = result.thumbnail ? std::move(*result.thumbnail) : CDIBPtr();
    result.thumbnail.reset();
    HBITMAP bitmap = thumbnail ? thumbnail->CreateHBITMAP() : nullptr;
    std::shared_ptr<CAudioInfo> sound;
    // The lock covers only the read; creating and filling the sound part below runs without it.
    if (result.hasAudio) {
        std::lock_guard<std::mutex> hold(m_partsLock);
        sound = m_soundPart;
    }
    // A file probed again keeps its sound part: clips may hold it.
    if (result.hasAudio && !sound) {
        sound = std::make_shared<CAudioInfo>(GetPath());
        // An import's header read runs before the video has its id; the sound part takes
        // the id after the video's then (CMediaInfoManager::CreateItemsForFiles).
        if (bin && GetId() >= 0)
            sound->SetId(bin->TakeNextId());
        sound->JoinBin(bin);
    }
    if (sound) {
        // The sound part gets a result of its own, holding only the audio values, so the video's
        // dimensions and thumbnail do not reach it.
        CMediaProbeResult facts;
        facts.duration = result.sound.duration;
        facts.bitRate = result.sound.bitRate;
        facts.format = result.sound.format;
        facts.hasAudio = true;
        facts.sound = result.sound;
        // The qualified name calls the base version directly, bypassing any override in
        // CAudioInfo.
        sound->CMediaInfo::RefreshFileState();
        sound->TakeProbeResult(facts);
    }
    HBITMAP earlier = nullptr;
    {
        std::lock_guard<std::mutex> hold(m_partsLock);
        // A probe without audio leaves an existing sound part in place.
        if (sound)
            m_soundPart = sound;
        // The old handle is taken out under the lock and deleted after it, when the member already
        // holds the new one. A probe without thumbnail stores null here.
        earlier = std::exchange(m_thumbnailBitmap, bitmap);
        m_thumbnail = thumbnail;
    }
    if (earlier)
        ::DeleteObject(earlier);
    // The cache key is built from the id, so a video that has none yet is not cached.
    if (thumbnail && bin && bin->thumbnailCache && GetId() >= 0)
        bin->thumbnailCache->Insert(MakeFrameKey(GetId(), CTimeStamp()), thumbnail);
}

bool CVideoInfo::DefersHeaderRead() const {
    return GetExtension() == L"GIF" && GetFileSize() > kLargeGifBytes;
}

bool CVideoInfo::RefreshFileState() {
    return RefreshThrough(ListProber());
}

bool CVideoInfo::Load(int refresh) {
    return LoadThrough(ListProber(), refresh);
}

int CVideoInfo::GetThumbnailWidth() const {
    // One copy serves both the test and the read, so a probe finishing in between cannot turn it
    // null.
    const CDIBPtr thumbnail = GetThumbnail();
    return thumbnail ? thumbnail->GetWidth() : 0;
}

int CVideoInfo::GetThumbnailHeight() const {
    const CDIBPtr thumbnail = GetThumbnail();
    return thumbnail ? thumbnail->GetHeight() : 0;
}

CString CVideoInfo::GetAudioFormatText() const {
    const std::shared_ptr<CAudioInfo> sound = GetAudioInfo();
    return sound ? sound->GetFormatText() : CString();
}

CString CVideoInfo::GetTooltipText() const {
    const CMediaProbeResult facts = GetProbeResult();
    CString dimensions;
    dimensions.Format(L"%dx%d", facts.width, facts.height);
    return TooltipFor(
        {NameRow(),
         SizeRow(),
         DurationRow(),
         {GetMultiLanguage()->GetString(L"MediaInfo", L"IDS_MEDIA_INFO_DIMENSION", L"Dimensions:"),
          dimensions}});
}

void CVideoInfo::DrawThumbnail(CDC& dc, const CRect& imageRect) const {
    const HBITMAP bitmap = GetThumbnailBitmap();
    const int width = GetThumbnailWidth();
    const int height = GetThumbnailHeight();
    if (!bitmap || width <= 0 || height <= 0)
        return;
    // Centred along an axis where it is smaller than the rectangle, else from its edge.
    const int x = imageRect.left + std::max(0, (imageRect.Width() - width) / 2);
    // For example, a picture 40 high in a rectangle 100 high starts 30 below its top; one 140 high
    // gives -20, which becomes 0, and runs past the bottom edge.
    const int y = imageRect.top + std::max(0, (imageRect.Height() - height) / 2);
    CDC source;
    if (!source.CreateCompatibleDC(&dc))
        return;
    CBitmap* previous = source.SelectObject(CBitmap::FromHandle(bitmap));
    dc.BitBlt(x, y, width, height, &source, 0, 0, SRCCOPY);
    // The bitmap must be out of the memory DC again before that DC goes, because GDI does not
    // delete a bitmap that is still selected.
    source.SelectObject(previous);
}

void CVideoInfo::DrawThumbnailItem(CDC& dc, int scroll) const {
    DrawThumbnailInOrder(dc, scroll, CUITheme::GetThumbnailVideoImage());
}

void CVideoInfo::DrawListItem(CDC& dc, int scroll) const {
    DrawListInOrder(dc, scroll, CUITheme::GetThumbnailVideoImage());
}

void CVideoInfo::DrawDragImage(CDC* dc, BOOL single, int count) {
    if (dc)
        DrawDragImageOfKind(*dc, single, count, CUITheme::GetThumbnailVideoImage(),
                            CDpiScale::ScaleXByStep(2));
}
