// CMediaInfo and its kinds: one file of the media bin, what probing found out about it and its
// places in the two media-bin views.
#pragma once

#include "document/ElementTypes.h"
#include "imaging/DIBPtr.h"
#include "platform/win/Rect.h"
#include "platform/win/String.h"
#include "settings/DragDropWnd.h"
#include "shell/SemaphoreLock.h"

#include <atomic>
#include <cstdint>
#include <json/value.h>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace QorVE {
class IQorVideoEngine;
class QorVETranscoderCallback;
} // namespace QorVE
class CAudioInfoDecodeService;
class CDC;
class CThemeImage;
namespace QorVE::codecs {
class QorVEAudioStreamInfo;
}

enum MediaKind : int {
    kMediaKindNone = 0,
    kMediaKindVideo = 1,
    kMediaKindAudio = 2,
    kMediaKindImage = 3,
};

// The load state of an item (an int in the item).
struct MediaLoadState {
    enum : int {
        NotProbed = 0,
        Missing = 1,     // no file at the path
        Unreadable = 2,  // a folder, no regular file, or it cannot be opened
        Probing = 3,     // a probe began without refreshing the file state
        Unsupported = 4, // the file exists but its kind's decoder cannot read it
        Loaded = 5,
    };
};

// The facts of a sound stream.
struct CSoundFacts {
    double duration = 0.0; // seconds
    int sampleRate = 0;    // samples per second
    int bitRate = 0;       // bits per second
    int channels = 0;
    CString format;
};

// What a probe reports of a file.
struct CMediaProbeResult {
    double duration = 0.0; // seconds
    int width = 0;
    int height = 0;
    int rotation = 0;
    // Video: the video stream's frame rate, bit rate and format name; sound files: the bit rate
    // and format of their stream.
    double frameRate = 0.0;
    int bitRate = 0;
    CString format;
    // The sound stream of a video (then the video's sound part) or of a sound file.
    bool hasAudio = false;
    CSoundFacts sound;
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
class CWaveformSampleStore;
class CMediaFrameCacheManager;
class Image;
class IMediaProber;

// What the items of one media bin share with their list: the id sequence (a video's sound part
// takes the next id), the thumbnail cache and the prober their refresh and load go through.
struct CMediaBinShared {
    // The last id handed out; the next is one more.
    std::atomic<int> idCounter{-1};
    std::shared_ptr<CMediaFrameCacheManager> thumbnailCache;
    std::shared_ptr<IMediaProber> prober;

    int TakeNextId() { return idCounter.fetch_add(1) + 1; }
};

// Decodes enough of a file to describe it. Called from the import, the project loader and the
// probe worker, so implementations must be safe on any thread.
class IMediaProber {
public:
    virtual ~IMediaProber() = default;
    // The load's probe: facts and the thumbnail.
    virtual bool Probe(const CMediaInfo& item, CMediaProbeResult& out) = 0;
    // The import's header read: the facts without decoding a picture. By default the whole
    // probe with its picture dropped.
    virtual bool ReadHeader(const CMediaInfo& item, CMediaProbeResult& out);
    // The kind of a file its name does not tell, from one look at its contents:
    // kMediaKindNone by default and for anything this prober does not read.
    virtual int ReadKind(const CString& path);
};

// One file of the media bin. The kinds probe it, word its tooltip and draw it; the facts are
// published under the item's lock before its atomic load state, so a view that sees a final
// state reads complete facts.
class CMediaInfo : public IDragDropRender {
public:
    CMediaInfo(const CString& path, int kind);
    ~CMediaInfo() override = default;
    CMediaInfo(const CMediaInfo&) = delete;
    CMediaInfo& operator=(const CMediaInfo&) = delete;

    int GetId() const { return m_id; }
    void SetId(int id) { m_id = id; }
    const CString& GetPath() const { return m_path; }
    const CString& GetFileName() const { return m_fileName; }
    // The part of the file name after its last ".", upper-cased; the whole name without one.
    const CString& GetExtension() const { return m_extension; }
    int GetKind() const { return m_kind; }
    int HasProbePriority() const { return m_probePriority; }
    void SetProbePriority(int priority) { m_probePriority = priority; }
    // The probe worker refreshes these while the main thread sorts: both go through the lock.
    std::uint64_t GetFileSize() const;
    std::int64_t GetModificationTime() const;
    // The modification time as local "%Y-%m-%d %H:%M:%S"; empty when it cannot be formatted.
    CString GetModifiedTimeText() const;
    int GetLoadState() const { return m_loadState.load(); }
    void SetLoadState(int state) { m_loadState.store(state); }
    // Load finished: a probe ended, whatever its outcome; such an item is never probed again.
    int IsProbed() const { return m_probed.load(); }
    void SetProbed(int probed) { m_probed.store(probed); }
    // Set when the import deferred the header read (a very large GIF): the load reads it.
    int IsDecodeSkipped() const { return m_skipDecode.load(); }

    // False at once for a finished item. Only regular files count (a FIFO or a device named in
    // a project must never be opened): Missing when the path names nothing, Unreadable when it
    // is no regular file or cannot be opened. On success the name, size and time of the file.
    // The kinds read the header after this base part.
    virtual bool RefreshFileState();
    // NotProbed for a readable regular file (with its size and time), else Missing or
    // Unreadable. Any thread.
    static int FileStateAt(const CString& path, std::uint64_t* size = nullptr,
                           std::int64_t* modified = nullptr);
    // With refresh: RefreshFileState, then true only while unfinished and NotProbed. Without:
    // false for a finished item, else Probing and true. The kinds probe after this base part
    // and end finished, with a final state.
    virtual bool Load(int refresh);
    // Load(refresh) through the given prober in place of the list's.
    bool ProbeWith(IMediaProber& prober, int refresh = 1);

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

    // The tip of the hovered item: labels padded to the longest, or the name and why it is
    // missing or not supported.
    virtual CString GetTooltipText() const = 0;
    // The item in the thumbnail view (cell) and the list view (row), every rectangle moved up
    // by scroll.
    virtual void DrawThumbnailItem(CDC& dc, int scroll) const = 0;
    virtual void DrawListItem(CDC& dc, int scroll) const = 0;
    // The drag image at the DC's origin: thumbnail form (single) or list form, with the count
    // badge when count is above 1.
    void DrawDragImage(CDC* dc, BOOL single, int count) override = 0;

    // "type", "src", "width", "height", "size", "lastmodification", "duration".
    void WriteJson(Json::Value& object, int fileNamesOnly) const;
    // Reports "Decoding media file <path>..." and loads the file now (Load with refresh). The
    // stored values describe the file as it was: they are kept, and written back until a probe
    // stores facts of its own (the file may be missing or unreadable), so that a save loses none.
    void ReadJson(const Json::Value& object, ProgressReporterFn reporter, void* context,
                  int percent, IMediaProber* prober);
    // The same for a caller that holds its entry by reference.
    void ReadJsonByRef(const Json::Value& object, ProgressReporterFn reporter, void* context,
                       int percent, IMediaProber* prober) {
        ReadJson(object, reporter, context, percent, prober);
    }

    // --- view state (media-bin window, main thread) -------------------------------------------
    int m_selected = 0;
    int m_hover = 0;
    CRect m_cellRect;        // the cell in content coordinates
    CRect m_pictureRect;     // the cell less its 20-pixel caption strip
    CRect m_thumbIconRect;   // the kind icon in the caption strip
    CRect m_thumbLabelRect;  // the file name in the caption strip
    CRect m_thumbScreenRect; // the cell moved up by the scroll of the last layout
    CRect m_rowRect;         // the row in content coordinates
    CRect m_drawnRowRect;    // the row moved up by the scroll of the last layout
    CRect m_listIconRect;
    CRect m_listLabelRect;

    // --- drawing steps the kinds' views and drag images are made of ----------------------------
    void DrawThumbnailBackground(CDC& dc, int scroll) const;
    // The theme's missing-media picture and "Missing" (state Missing) or "Invalid" over it.
    void DrawMissingPlaceholder(CDC& dc, int scroll) const;
    // The invalid-media picture centred in the image rectangle; for a drag image the rectangle
    // is first moved to the origin and then by (offset, offset).
    void DrawInvalidImage(CDC& dc, int scrollOrOffset, int forDrag) const;
    void DrawThumbnailKindIcon(CDC& dc, int scroll, const CThemeImage* image) const;
    void DrawThumbnailName(CDC& dc, int scroll) const;
    void DrawThumbnailFrame(CDC& dc, int scroll) const;
    void DrawListRowBackground(CDC& dc, int scroll) const;
    void DrawListSelection(CDC& dc, int scroll) const;
    void DrawListKindIcon(CDC& dc, int scroll, const CThemeImage* image) const;
    void DrawListName(CDC& dc, int scroll) const;
    // At the bottom-right corner of the drag rectangle moved to the origin; 27 wide above 999.
    static void DrawDragCountBadge(CDC& dc, const CRect& dragRect, int count);

protected:
    // Called after a successful probe, before the result is stored: the kinds take the
    // picture and their parts out of it.
    virtual void OnProbed(CMediaProbeResult& /*result*/) {}
    // True when the import leaves the header to the load (the video kind's large GIF).
    virtual bool DefersHeaderRead() const { return false; }
    // The kinds' header read at import, after the base part succeeded.
    bool RefreshThrough(IMediaProber* prober);
    // The kinds' load: the base part, then the probe; Missing or Unsupported on failure.
    bool LoadThrough(IMediaProber* prober, int refresh);
    IMediaProber* ListProber() const { return m_bin ? m_bin->prober.get() : nullptr; }
    void SetDecodeSkipped() { m_skipDecode.store(1); }
    // Stores the facts under the lock (the thumbnail taken out by OnProbed first).
    void StoreFacts(CMediaProbeResult result);
    // The kinds' orders: background, the state's picture, icon, name and frame; the list row.
    void DrawThumbnailInOrder(CDC& dc, int scroll, const CThemeImage* icon) const;
    void DrawListInOrder(CDC& dc, int scroll, const CThemeImage* icon) const;
    // The kind's own picture of a loaded item, into the rectangle given.
    virtual void DrawThumbnail(CDC& dc, const CRect& imageRect) const = 0;
    // The kinds' drag image; outline is the thumbnail form's frame width.
    void DrawDragImageOfKind(CDC& dc, BOOL single, int count, const CThemeImage* icon,
                             int outline) const;
    // The kinds' tooltip from their label and value rows, the name row first: in a final
    // failed state the unpadded name row and why; else every row, labels padded to the
    // longest, the last without a line break. Values are joined in, never formatted.
    CString TooltipFor(const std::vector<std::pair<CString, CString>>& rows) const;
    // The Name, File Size and Duration rows of the tooltips.
    std::pair<CString, CString> NameRow() const;
    std::pair<CString, CString> SizeRow() const;
    std::pair<CString, CString> DurationRow() const;

private:
    std::shared_ptr<CMediaBinShared> m_bin;
    int m_id = -1;
    CString m_path;
    CString m_fileName;
    CString m_extension;
    int m_kind;
    int m_probePriority = 0;
    std::uint64_t m_fileSize = 0;
    std::int64_t m_modificationTime = 0;
    std::atomic<int> m_loadState{MediaLoadState::NotProbed};
    std::atomic<int> m_probed{0};
    std::atomic<int> m_skipDecode{0};
    mutable std::mutex m_resultLock;
    CMediaProbeResult m_result;
    // The probed facts as the project file gave them, until a probe stores its own (null for an
    // item imported anew).
    Json::Value m_projectFacts;
};

// A video file. Its sound, when it has any, is an audio item of its own (the sound part), made
// at the header read with the next id of the list; its thumbnail is the first picture, kept as
// an image and as a bitmap and filed in the list's thumbnail cache at time 0.
class CVideoInfo : public CMediaInfo {
public:
    // A "GIF" above this many bytes is read only when it is loaded.
    static constexpr std::uint64_t kLargeGifBytes = 100000000;

    explicit CVideoInfo(const CString& path) : CMediaInfo(path, kMediaKindVideo) {}
    ~CVideoInfo() override;

    bool RefreshFileState() override;
    bool Load(int refresh) override;
    CString GetTooltipText() const override;
    void DrawThumbnailItem(CDC& dc, int scroll) const override;
    void DrawListItem(CDC& dc, int scroll) const override;
    void DrawDragImage(CDC* dc, BOOL single, int count) override;

    // Null for a file without sound or before the probe. A later probe keeps the same item.
    std::shared_ptr<CAudioInfo> GetAudioInfo() const;
    CDIBPtr GetThumbnail() const;
    // Owned by the item; null without a thumbnail.
    HBITMAP GetThumbnailBitmap() const;
    // The thumbnail's size, 0 x 0 without one.
    int GetThumbnailWidth() const override;
    int GetThumbnailHeight() const override;
    // Degrees from the file's rotation metadata; 0 by default.
    int GetRotation() const { return GetProbeResult().rotation; }
    double GetFrameRate() const { return GetProbeResult().frameRate; }
    int GetBitRate() const { return GetProbeResult().bitRate; }
    CString GetFormatText() const { return GetProbeResult().format; }
    // The sound part's format; empty without a sound part.
    CString GetAudioFormatText() const;

protected:
    void OnProbed(CMediaProbeResult& result) override;
    void DrawThumbnail(CDC& dc, const CRect& imageRect) const override;
    bool DefersHeaderRead() const override;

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
class CAudioInfo : public CMediaInfo, public std::enable_shared_from_this<CAudioInfo> {
public:
    // The largest peak value the engine delivers.
    static constexpr std::int32_t kSampleMaximum = 100;

    explicit CAudioInfo(const CString& path);
    int GetThumbnailWidth() const override { return 0; }
    int GetThumbnailHeight() const override { return 0; }
    bool RefreshFileState() override;
    bool Load(int refresh) override;
    CString GetTooltipText() const override;
    void DrawThumbnailItem(CDC& dc, int scroll) const override;
    void DrawListItem(CDC& dc, int scroll) const override;
    void DrawDragImage(CDC* dc, BOOL single, int count) override;

    int GetSampleRate() const { return GetProbeResult().sound.sampleRate; }
    int GetBitRate() const { return GetProbeResult().sound.bitRate; }
    int GetChannels() const { return GetProbeResult().sound.channels; }
    CString GetFormatText() const { return GetProbeResult().sound.format; }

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
    // for this item is waiting already. The job holds the item weakly: an item freed while its
    // job waits is skipped. The item must be owned by a shared pointer.
    bool QueueWaveformDecode(CAudioInfoDecodeService& service);
    // Appends the peaks from start to the end to out, under the peak mutex. Any thread.
    void CopyPeaks(std::int32_t start, std::vector<std::int32_t>& out) const;
    // The peaks scaled for the clips' waveforms, kept once for every clip of the item; a new
    // store when the scale is not the current one's. Any thread.
    std::shared_ptr<CWaveformSampleStore> GetWaveformSampleStore(double scale, int cap);

protected:
    void OnProbed(CMediaProbeResult& result) override;
    void DrawThumbnail(CDC& dc, const CRect& imageRect) const override;

private:
    void SetDecodeState(int state);

    std::vector<std::int32_t> m_peaks;
    std::atomic<std::int32_t> m_peakCount{0};
    const std::int32_t m_sampleMaximum = kSampleMaximum;
    CSemaphoreLock m_lock;
    std::atomic<int> m_decodeState{kAudioDecodeNotStarted};
    mutable std::mutex m_peakMutex;
    std::shared_ptr<CWaveformSampleStore> m_waveformStore; // under m_peakMutex
};

// The facts of a sound stream description as the engine gives them, in its getters' order.
void FillFromStream(const QorVE::codecs::QorVEAudioStreamInfo& description, CSoundFacts& out);

// A still picture. Its still-image source is opened from the path when the item is made and
// lives as long as the item; a probe decodes through it and keeps only the thumbnail.
class CImageInfo : public CMediaInfo {
public:
    // Every still lasts this long in the media bin.
    static constexpr double kStillDuration = 4.0;

    explicit CImageInfo(const CString& path);
    bool RefreshFileState() override;
    bool Load(int refresh) override;
    CString GetTooltipText() const override;
    void DrawThumbnailItem(CDC& dc, int scroll) const override;
    void DrawListItem(CDC& dc, int scroll) const override;
    void DrawDragImage(CDC* dc, BOOL single, int count) override;

    // The picture fitted within the thumbnail box (120 x 70, stepped DPI), shared with the
    // caller; empty until probed.
    CDIBPtr GetThumbnail() const;
    int GetBitDepth() const;
    // "PNG Image": the format's display name, a blank and the localised word.
    CString GetFormatText() const;
    // The thumbnail's size.
    int GetThumbnailWidth() const override;
    int GetThumbnailHeight() const override;
    const std::shared_ptr<Image>& GetImageSource() const { return m_imageSource; }

protected:
    void OnProbed(CMediaProbeResult& result) override;
    void DrawThumbnail(CDC& dc, const CRect& imageRect) const override;

private:
    std::shared_ptr<Image> m_imageSource;
    mutable std::mutex m_thumbnailLock; // the probe worker sets it while the track view draws it
    CDIBPtr m_thumbnail;
};

// Four-character codes: the letters packed with the first in the lowest byte.
constexpr std::uint32_t MakeImageFormatCode(const char* name) {
    std::uint32_t code = 0;
    for (int i = 0; i < 4 && name[i]; ++i)
        code |= std::uint32_t(std::uint8_t(name[i])) << (8 * i);
    return code;
}
// The format code of a file type name ("PNG File" gives PNG; no token gives JPG).
std::uint32_t ImageFormatCodeFromTypeName(const CString& typeName);
// The display name of a code ("TIF" for TIFF); empty for codes without one (camera raw).
CString ImageFormatDisplayName(std::uint32_t code);
// The format text of a still: display name, a blank, "Image".
CString ImageFormatText(const CString& path);

// The local time "%Y-%m-%d %H:%M:%S" of seconds since 1970; empty when it cannot be formatted.
CString FormatModifiedTime(std::int64_t seconds);
// The version-2.0 conversion's name for the same text.
inline CString FormatMediaTimestamp(std::int64_t seconds) {
    return FormatModifiedTime(seconds);
}
