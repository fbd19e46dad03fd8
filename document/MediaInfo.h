// CMediaInfo and its kinds: one file of the media bin, what probing found out about it and its
// places in the two media-bin views.
#pragma once

#include "document/ElementTypes.h"
#include "imaging/DIBPtr.h"
#include "platform/win/Rect.h"
#include "platform/win/String.h"
#include "shell/SemaphoreLock.h"

#include <atomic>
#include <cstdint>
#include <json/value.h>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace QorVE {
class IQorVideoEngine;
class QorVETranscoderCallback;
} // namespace QorVE
class CAudioInfoDecodeService;

enum MediaKind : int {
    kMediaKindNone = 0,
    kMediaKindVideo = 1,
    kMediaKindAudio = 2,
    kMediaKindImage = 3,
};

enum MediaLoadState : int {
    kMediaStateNew = 0,
    kMediaStateMissing = 1,
    kMediaStateNotReadable = 2,
    kMediaStateProbing = 3,
    kMediaStateFailed = 4,
    kMediaStateLoaded = 5,
};

// What a probe reports of a file.
struct CMediaProbeResult {
    double duration = 0.0; // seconds
    int width = 0;
    int height = 0;
    int rotation = 0;
    bool hasAudio = false;
    double soundDuration = 0.0; // seconds of the sound stream, when there is one
    // Stills: bits per pixel of the page.
    int bitDepth = 0;
    // Video: the first picture fitted within the thumbnail box and turned by the rotation;
    // stills: the picture fitted within the thumbnail box. The item takes it out before the
    // result is stored. Optional, so that copying a stored result never touches the image
    // factory's lock.
    std::optional<CDIBPtr> thumbnail;
};

class CMediaInfo;
class CAudioInfo;
class CMediaFrameCacheManager;
class Image;

// What the items of one media bin share with their list: the id sequence (a video's sound part
// takes its id from it on the probe worker) and the thumbnail cache.
struct CMediaBinShared {
    // The last id handed out; the next is one more.
    std::atomic<int> idCounter{-1};
    std::shared_ptr<CMediaFrameCacheManager> thumbnailCache;

    int TakeNextId() { return idCounter.fetch_add(1) + 1; }
};

// Decodes enough of a file to describe it. Called from the project loader and the probe worker,
// so implementations must be safe on any thread.
class IMediaProber {
public:
    virtual ~IMediaProber() = default;
    virtual bool Probe(const CMediaInfo& item, CMediaProbeResult& out) = 0;
};

class CMediaInfo {
public:
    CMediaInfo(const CString& path, int kind);
    virtual ~CMediaInfo() = default;
    CMediaInfo(const CMediaInfo&) = delete;
    CMediaInfo& operator=(const CMediaInfo&) = delete;

    int GetId() const { return m_id; }
    void SetId(int id) { m_id = id; }
    const CString& GetPath() const { return m_path; }
    const CString& GetFileName() const { return m_fileName; }
    int GetKind() const { return m_kind; }
    int HasProbePriority() const { return m_probePriority; }
    void SetProbePriority(int priority) { m_probePriority = priority; }
    // The probe worker refreshes these while the main thread sorts: both go through the lock.
    std::uint64_t GetFileSize() const;
    std::int64_t GetModificationTime() const;
    int GetLoadState() const { return m_loadState.load(); }
    void SetLoadState(int state) { m_loadState.store(state); }
    int IsProbed() const { return m_probed.load(); }
    void SetProbed(int probed) { m_probed.store(probed); }

    // Only regular files count: a FIFO or a device named in a project must never be opened.
    // State 1 when the path names nothing, 2 when it is no regular file; reads size and time.
    bool CheckFileState();
    // Checks the file, then probes it: state 5 on success, 4 when the probe failed.
    bool ProbeWith(IMediaProber& prober);

    CMediaProbeResult GetProbeResult() const;
    double GetDuration() const;
    int GetWidth() const;
    int GetHeight() const;
    // Facts probed elsewhere (a video's sound part): taken as a probe's, and the item counts as
    // loaded.
    void TakeProbeResult(CMediaProbeResult result);
    // The list the item joined (set with its id); null for an item of no list.
    void JoinBin(std::shared_ptr<CMediaBinShared> bin) { m_bin = std::move(bin); }
    const std::shared_ptr<CMediaBinShared>& GetBin() const { return m_bin; }
    // The picture size of the item's thumbnail: the media size, 0 for sound.
    virtual int GetThumbnailWidth() const { return GetWidth(); }
    virtual int GetThumbnailHeight() const { return GetHeight(); }

    // "type", "src", "width", "height", "size", "lastmodification", "duration".
    void WriteJson(Json::Value& object, int fileNamesOnly) const;
    // Reports "Decoding media file <path>..." and probes the file now; the stored values
    // describe the file as it was and are not used.
    void ReadJson(const Json::Value& object, ProgressReporterFn reporter, void* context,
                  int percent, IMediaProber* prober);

    // --- view state (media-bin window, main thread) -------------------------------------------
    int m_selected = 0;
    int m_hover = 0;
    CRect m_cellRect;
    CRect m_pictureRect;
    CRect m_thumbIconRect;
    CRect m_thumbLabelRect;
    CRect m_rowRect;
    CRect m_drawnRowRect;
    CRect m_listIconRect;
    CRect m_listLabelRect;

protected:
    // Called on the probing thread after a successful probe, before the result is stored.
    virtual void OnProbed(CMediaProbeResult& /*result*/) {}

private:
    std::shared_ptr<CMediaBinShared> m_bin;
    int m_id = -1;
    CString m_path;
    CString m_fileName;
    int m_kind;
    int m_probePriority = 0;
    std::uint64_t m_fileSize = 0;
    std::int64_t m_modificationTime = 0;
    std::atomic<int> m_loadState{kMediaStateNew};
    std::atomic<int> m_probed{0};
    mutable std::mutex m_resultLock;
    CMediaProbeResult m_result;
};

// A video file. Its sound, when it has any, is an audio item of its own (the sound part), made
// by the probe with the next id of the list; its thumbnail is the first picture, kept as an
// image and as a bitmap and filed in the list's thumbnail cache at time 0.
class CVideoInfo : public CMediaInfo {
public:
    explicit CVideoInfo(const CString& path) : CMediaInfo(path, kMediaKindVideo) {}
    ~CVideoInfo() override;

    // Null for a file without sound or before the probe. A later probe keeps the same item.
    std::shared_ptr<CAudioInfo> GetAudioInfo() const;
    CDIBPtr GetThumbnail() const;
    // Owned by the item; null without a thumbnail.
    HBITMAP GetThumbnailBitmap() const;
    // Degrees from the file's rotation metadata; 0 by default.
    int GetRotation() const { return GetProbeResult().rotation; }

protected:
    void OnProbed(CMediaProbeResult& result) override;

private:
    mutable std::mutex m_partsLock; // guards the three below: the worker sets, others read
    std::shared_ptr<CAudioInfo> m_soundPart;
    CDIBPtr m_thumbnail;
    HBITMAP m_thumbnailBitmap = nullptr;
};

enum AudioDecodeState : int {
    kAudioDecodeNotStarted = 0,
    kAudioDecoding = 1,
    kAudioDecoded = 2,
};

// A sound file of the media bin, or the sound of a video item, with the waveform peaks the engine
// delivers while it decodes the file.
class CAudioInfo : public CMediaInfo {
public:
    // The largest peak value the engine delivers.
    static constexpr std::int32_t kSampleMaximum = 100;

    explicit CAudioInfo(const CString& path);
    int GetThumbnailWidth() const override { return 0; }
    int GetThumbnailHeight() const override { return 0; }

    // The peak count: the width in pixels of `seconds` (whole seconds, the truncated fraction in
    // frames at 30 per second) at the timeline's finest zoom.
    void SetPeakCountFromDuration(double seconds);
    std::int32_t GetPeakCount() const { return m_peakCount.load(); }
    std::int32_t GetSampleMaximum() const { return m_sampleMaximum; }
    // Read without the lock by the waveform watchers, which only compare it.
    int GetDecodeState() const { return m_decodeState.load(); }

    // Lets the engine append the peaks (under the peak mutex), asking callback whether to go on.
    // Does nothing once decoded; the state is 2 afterwards even when the engine gave up. Runs on
    // the decode service's worker.
    void DecodeWaveform(QorVE::IQorVideoEngine& engine, QorVE::QorVETranscoderCallback* callback);
    // Queues DecodeWaveform with the main engine and the service as the callback, unless a job
    // for this item is waiting already. The job does not keep the item alive: the list that
    // owns it stops the service first.
    bool QueueWaveformDecode(CAudioInfoDecodeService& service);
    // Appends the peaks from start to the end to out, under the peak mutex. Any thread.
    void CopyPeaks(std::int32_t start, std::vector<std::int32_t>& out) const;

private:
    void OnProbed(CMediaProbeResult& result) override;
    void SetDecodeState(int state);

    std::vector<std::int32_t> m_peaks;
    std::atomic<std::int32_t> m_peakCount{0};
    const std::int32_t m_sampleMaximum = kSampleMaximum;
    CSemaphoreLock m_lock;
    std::atomic<int> m_decodeState{kAudioDecodeNotStarted};
    mutable std::mutex m_peakMutex;
};

// A still picture. Its still-image source is opened from the path when the item is made and
// lives as long as the item; a probe decodes through it and keeps only the thumbnail.
class CImageInfo : public CMediaInfo {
public:
    // Every still lasts this long in the media bin.
    static constexpr double kStillDuration = 4.0;

    explicit CImageInfo(const CString& path);

    // The picture fitted within the thumbnail box (120 x 70, stepped DPI), shared with the
    // caller; empty until probed.
    CDIBPtr GetThumbnail() const;
    int GetBitDepth() const;
    // The thumbnail's size.
    int GetThumbnailWidth() const override;
    int GetThumbnailHeight() const override;
    const std::shared_ptr<Image>& GetImageSource() const { return m_imageSource; }

protected:
    void OnProbed(CMediaProbeResult& result) override;

private:
    std::shared_ptr<Image> m_imageSource;
    mutable std::mutex m_thumbnailLock; // the probe worker sets it while the track view draws it
    CDIBPtr m_thumbnail;
};

// The local time "%Y-%m-%d %H:%M:%S" of seconds since 1970.
CString FormatMediaTimestamp(std::int64_t seconds);
