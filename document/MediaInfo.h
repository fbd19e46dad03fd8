// CMediaInfo and its kinds: one file of the media bin, what probing found out about it and its
// places in the two media-bin views.
#pragma once

#include "document/ElementTypes.h"
#include "imaging/DIBPtr.h"
#include "platform/win/Rect.h"
#include "platform/win/String.h"

#include <atomic>
#include <cstdint>
#include <json/value.h>
#include <memory>
#include <mutex>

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
};

class CMediaInfo;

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
    double GetDuration() const { return GetProbeResult().duration; }
    int GetWidth() const { return GetProbeResult().width; }
    int GetHeight() const { return GetProbeResult().height; }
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

private:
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

class CVideoInfo : public CMediaInfo {
public:
    explicit CVideoInfo(const CString& path) : CMediaInfo(path, kMediaKindVideo) {}
};

class CAudioInfo : public CMediaInfo {
public:
    explicit CAudioInfo(const CString& path) : CMediaInfo(path, kMediaKindAudio) {}
    int GetThumbnailWidth() const override { return 0; }
    int GetThumbnailHeight() const override { return 0; }
};

class CImageInfo : public CMediaInfo {
public:
    explicit CImageInfo(const CString& path) : CMediaInfo(path, kMediaKindImage) {}

    // The decoded picture, shared with the caller; empty until the probe stored one. The probe
    // worker stores it while the track view draws it, so both go through the lock.
    CDIBPtr GetPicture() const {
        const std::lock_guard<std::mutex> lock(m_pictureLock);
        return m_picture;
    }
    void SetPicture(const CDIBPtr& picture) {
        const std::lock_guard<std::mutex> lock(m_pictureLock);
        m_picture = picture;
    }

private:
    mutable std::mutex m_pictureLock;
    CDIBPtr m_picture;
};

// The local time "%Y-%m-%d %H:%M:%S" of seconds since 1970.
CString FormatMediaTimestamp(std::int64_t seconds);
