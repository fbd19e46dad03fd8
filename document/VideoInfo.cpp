#include "document/FrameCacheKey.h"
#include "document/MediaFrameCacheManager.h"
#include "document/MediaInfo.h"
#include "imaging/DIB.h"
#include "platform/mfc/WinGdi.h"

#include <utility>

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

HBITMAP CVideoInfo::GetThumbnailBitmap() const {
    std::lock_guard<std::mutex> hold(m_partsLock);
    return m_thumbnailBitmap;
}

void CVideoInfo::OnProbed(CMediaProbeResult& result) {
    const std::shared_ptr<CMediaBinShared>& bin = GetBin();
    CDIBPtr thumbnail = result.thumbnail ? std::move(*result.thumbnail) : CDIBPtr();
    result.thumbnail.reset();
    HBITMAP bitmap = thumbnail ? thumbnail->CreateHBITMAP() : nullptr;
    std::shared_ptr<CAudioInfo> sound;
    if (result.hasAudio) {
        std::lock_guard<std::mutex> hold(m_partsLock);
        sound = m_soundPart;
    }
    // A file probed again keeps its sound part: clips may hold it.
    if (result.hasAudio && !sound) {
        sound = std::make_shared<CAudioInfo>(GetPath());
        if (bin)
            sound->SetId(bin->TakeNextId());
        sound->JoinBin(bin);
    }
    if (sound) {
        CMediaProbeResult facts;
        facts.duration = result.soundDuration;
        facts.hasAudio = true;
        sound->CheckFileState();
        sound->TakeProbeResult(facts);
    }
    HBITMAP earlier = nullptr;
    {
        std::lock_guard<std::mutex> hold(m_partsLock);
        if (sound)
            m_soundPart = sound;
        earlier = std::exchange(m_thumbnailBitmap, bitmap);
        m_thumbnail = thumbnail;
    }
    if (earlier)
        ::DeleteObject(earlier);
    if (thumbnail && bin && bin->thumbnailCache && GetId() >= 0)
        bin->thumbnailCache->Insert(MakeFrameKey(GetId(), CTimeStamp()), thumbnail);
}
