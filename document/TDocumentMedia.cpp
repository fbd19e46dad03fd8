/*
 * Looks up a media item by id and returns an empty path, kMediaKindNone or a rotation of 0 when
 * the bin or the item is absent.
 */
#include "document/MediaInfoManager.h"
#include "document/TDocument.h"

CString CTDocument::GetMediaPathById(int id) const {
    const std::shared_ptr<CMediaInfo> item = m_mediaBin ? m_mediaBin->FindMediaById(id) : nullptr;
    return item ? item->GetPath() : CString();
}

int CTDocument::GetMediaTypeById(int id) const {
    const std::shared_ptr<CMediaInfo> item = m_mediaBin ? m_mediaBin->FindMediaById(id) : nullptr;
    return item ? item->GetKind() : kMediaKindNone;
}

int CTDocument::GetMediaRotationById(int id) const {
    const std::shared_ptr<CMediaInfo> item = m_mediaBin ? m_mediaBin->FindMediaById(id) : nullptr;
    // The cast also yields null for media that is not video, so that reports 0 too.
    const auto* video = dynamic_cast<const CVideoInfo*>(item.get());
    return video ? video->GetRotation() : 0;
}
