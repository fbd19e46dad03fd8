#include "document/MediaInfo.h"

#include "develop/SharedImage.h"
#include "document/AudioInfoDecodeService.h"
#include "document/JsonRead.h"
#include "document/TMedia.h"
#include "document/TextHelpers.h"
#include "document/Timeline.h"
#include "engine_api/Engine.h"
#include "imaging/DIB.h"
#include "platform/win/Log.h"
#include "platform/win/TextConversion.h"
#include "shell/MultiLanguage.h"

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

void CMediaInfo::TakeProbeResult(CMediaProbeResult result) {
    OnProbed(result);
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

CAudioInfo::CAudioInfo(const CString& path) : CMediaInfo(path, kMediaKindAudio) {
    m_lock.InitLocked();
    m_lock.Unlock();
}

void CAudioInfo::OnProbed(CMediaProbeResult& result) {
    SetPeakCountFromDuration(result.duration);
}

void CAudioInfo::SetPeakCountFromDuration(double seconds) {
    // The zoom table runs from the most detailed level to the coarsest here, so the finest
    // unit is the one with the most pixels per frame rather than the table's last.
    const CTimeline& timeline = CTimeline::GetInstance();
    int finest = 0;
    for (int i = 1; i < timeline.GetUnitCount(); ++i) {
        const CTimelineUnit& unit = timeline.GetUnit(i);
        const CTimelineUnit& best = timeline.GetUnit(finest);
        if (static_cast<long long>(unit.GetMinorPixels()) * best.GetMinorFrames() >
            static_cast<long long>(best.GetMinorPixels()) * unit.GetMinorFrames())
            finest = i;
    }
    m_peakCount.store(timeline.GetUnit(finest).TimeToPixel(CTMedia::MediaDurationToTime(seconds)));
}

void CAudioInfo::SetDecodeState(int state) {
    m_lock.Lock();
    m_decodeState.store(state);
    m_lock.Unlock();
}

void CAudioInfo::DecodeWaveform(QorVE::IQorVideoEngine& engine,
                                QorVE::QorVETranscoderCallback* callback) {
    if (GetDecodeState() == kAudioDecoded)
        return;
    SetDecodeState(kAudioDecoding);
    // A decode the engine abandons keeps what it delivered: the waveform simply ends there.
    if (!engine.DecodeAudioPeaks(GetPath().GetString(), GetPeakCount(), callback, &m_peakMutex,
                                 &m_peaks))
        LogWarning("document", "waveform decode of %s (item %d, %d peaks) ended early",
                   GetPath().ToUtf8().c_str(), GetId(), GetPeakCount());
    SetDecodeState(kAudioDecoded);
}

bool CAudioInfo::QueueWaveformDecode(CAudioInfoDecodeService& service) {
    return service.QueueDecode(GetId(), [this, &service] {
        if (QorVE::IQorVideoEngine* engine = QorVE::GetQorVedioEngine(QorVE::kEngineModelMain))
            DecodeWaveform(*engine, &service);
    });
}

void CAudioInfo::CopyPeaks(std::int32_t start, std::vector<std::int32_t>& out) const {
    std::lock_guard<std::mutex> hold(m_peakMutex);
    if (start < 0 || static_cast<size_t>(start) >= m_peaks.size())
        return;
    out.insert(out.end(), m_peaks.begin() + start, m_peaks.end());
}
