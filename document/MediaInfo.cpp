#include "document/MediaInfo.h"

#include "develop/SharedImage.h"
#include "document/JsonRead.h"
#include "document/TextHelpers.h"
#include "imaging/DIB.h"
#include "platform/win/TextConversion.h"
#include "settings/MultiLanguage.h"

#include <ctime>
#include <string>
#include <sys/stat.h>

CMediaInfo::CMediaInfo(const CString& path, int kind)
    : m_path(path), m_fileName(GetFileNamePart(path)), m_kind(kind) {}

bool CMediaInfo::CheckFileState() {
    // A relative name with folders would resolve against whatever the working folder is.
    if (m_path.IsEmpty() || m_path[0] != L'/') {
        SetLoadState(kMediaStateMissing);
        return false;
    }
    struct stat st {};
    if (::stat(m_path.ToUtf8().c_str(), &st) != 0) {
        SetLoadState(kMediaStateMissing);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        SetLoadState(kMediaStateNotReadable);
        return false;
    }
    std::lock_guard<std::mutex> hold(m_resultLock);
    m_fileSize = static_cast<std::uint64_t>(st.st_size);
    m_modificationTime = static_cast<std::int64_t>(st.st_mtime);
    return true;
}

std::uint64_t CMediaInfo::GetFileSize() const {
    std::lock_guard<std::mutex> hold(m_resultLock);
    return m_fileSize;
}

std::int64_t CMediaInfo::GetModificationTime() const {
    std::lock_guard<std::mutex> hold(m_resultLock);
    return m_modificationTime;
}

bool CMediaInfo::ProbeWith(IMediaProber& prober) {
    SetProbed(1);
    if (!CheckFileState())
        return false;
    SetLoadState(kMediaStateProbing);
    CMediaProbeResult result;
    if (!prober.Probe(*this, result)) {
        SetLoadState(kMediaStateFailed);
        return false;
    }
    OnProbed(result);
    {
        std::lock_guard<std::mutex> hold(m_resultLock);
        m_result = result;
    }
    SetLoadState(kMediaStateLoaded);
    return true;
}

void CMediaInfo::TakeProbeResult(const CMediaProbeResult& result) {
    {
        std::lock_guard<std::mutex> hold(m_resultLock);
        m_result = result;
    }
    SetProbed(1);
    SetLoadState(kMediaStateLoaded);
}

CMediaProbeResult CMediaInfo::GetProbeResult() const {
    std::lock_guard<std::mutex> hold(m_resultLock);
    return m_result;
}

double CMediaInfo::GetDuration() const {
    std::lock_guard<std::mutex> hold(m_resultLock);
    return m_result.duration;
}

int CMediaInfo::GetWidth() const {
    std::lock_guard<std::mutex> hold(m_resultLock);
    return m_result.width;
}

int CMediaInfo::GetHeight() const {
    std::lock_guard<std::mutex> hold(m_resultLock);
    return m_result.height;
}

CImageInfo::CImageInfo(const CString& path)
    : CMediaInfo(path, kMediaKindImage), m_imageSource(MakeSharedImageFromFile(path.GetString())) {}

void CImageInfo::OnProbed(CMediaProbeResult& result) {
    CDIBPtr thumbnail = result.thumbnail ? std::move(*result.thumbnail) : CDIBPtr();
    result.thumbnail.reset();
    const std::lock_guard<std::mutex> hold(m_thumbnailLock);
    m_thumbnail = std::move(thumbnail);
}

CDIBPtr CImageInfo::GetThumbnail() const {
    const std::lock_guard<std::mutex> hold(m_thumbnailLock);
    return m_thumbnail;
}

int CImageInfo::GetBitDepth() const {
    return GetProbeResult().bitDepth;
}

int CImageInfo::GetThumbnailWidth() const {
    const CDIBPtr thumbnail = GetThumbnail();
    return thumbnail ? thumbnail->GetWidth() : 0;
}

int CImageInfo::GetThumbnailHeight() const {
    const CDIBPtr thumbnail = GetThumbnail();
    return thumbnail ? thumbnail->GetHeight() : 0;
}

void CMediaInfo::WriteJson(Json::Value& object, int fileNamesOnly) const {
    const CMediaProbeResult result = GetProbeResult();
    object["type"] = m_kind;
    object["src"] = (fileNamesOnly ? m_fileName : m_path).ToUtf8();
    object["width"] = result.width;
    object["height"] = result.height;
    object["size"] = Json::UInt64(GetFileSize());
    object["lastmodification"] = FormatMediaTimestamp(GetModificationTime()).ToUtf8();
    object["duration"] = result.duration;
}

void CMediaInfo::ReadJson(const Json::Value&, ProgressReporterFn reporter, void* context,
                          int percent, IMediaProber* prober) {
    if (reporter) {
        const CString text = GetMultiLanguage()->GetString(
            L"MediaInfo", L"IDS_MEDIA_INFO_DECODING_MEDIA", L"Decoding media file %s...");
        reporter(context, FillTextPlaceholders(text, {m_path}), percent);
    }
    if (prober)
        ProbeWith(*prober);
    else
        SetProbed(1), CheckFileState();
}

CString FormatMediaTimestamp(std::int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (!localtime_r(&t, &local))
        return CString();
    char text[64] = {};
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return CString(Utf8ToWide(text));
}
