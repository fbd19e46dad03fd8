// CTMedia: the base of the clips that play a file of the media bin.
#pragma once

#include "document/TElement.h"

class CMediaInfo;

// Holds its media-bin item without owning it: the list keeps an item while clips use it. The
// element name is the item's full path, which is what the engine plays and NameEquals compares.
class CTMedia : public CTElement {
public:
    CTMedia(CTContainer* parent, CTDocument* document, CMediaInfo* item);
    ~CTMedia() override;

    CMediaInfo* GetMediaInfo() const { return m_mediaInfo; }
    CString GetDisplayName() const { return m_displayName; }
    const CRect& GetThumbnailRect() const { return m_thumbnailRect; }
    const CRect& GetNameRect() const { return m_nameRect; }
    int IsMissing() const { return m_missing; }
    void SetMissing(int missing) { m_missing = missing; }

    int ShowsHighlight() const override { return 1; }
    int IsMediaElement() const override { return 1; }
    // The edges never leave the file: not before its start, not past its end, and the clip is
    // at least one frame long. Still images (free duration) stretch without limit.
    void TrimTo(int atBegin, const CTimeStamp& t) override;
    // The cell media (which the cell already holds) gets the path, in-point and source length.
    void FillEngineCell(QorVE::layer::QorVECell& cell) override;
    // The element keys, then "attributesMediaFile" with "filename", "size", "lastmodification".
    void WriteJson(Json::Value& object, int fileNamesOnly) const override;
    void ReadJson(const Json::Value& object, ProgressReporterFn reporter, void* context,
                  const CString& projectPath) override;
    void ReadJsonV3(const Json::Value& object, ProgressReporterFn reporter, void* context,
                    const CString& projectPath) override;
    int GetMediaId() const override;
    // Name, start time, duration and media type, the values lined up in one column.
    CString GetTooltipText() const override;
    // Only the selection outline; every clip kind draws the rest itself.
    void Draw(CDC& dc, POINT origin) override;
    // The display name in light grey, left-aligned and vertically centred in the name
    // rectangle, in the element label font.
    void DrawName(CDC& dc, POINT origin) override;

    // --- operations the media clips add -------------------------------------------------------
    virtual std::uint64_t GetMediaSize() const { return 0; }
    virtual std::uint64_t GetDisplaySize() const { return 0; }
    virtual int GetRotation() const { return 0; }
    virtual std::uint64_t GetWorkingSize() const { return 0; }
    virtual std::uint64_t GetDisplayWorkingSize() const { return 0; }
    // {width, height}.
    virtual CSize GetFitSize() const { return CSize(); }
    // The thumbnail box (71 x 40 at 96 dpi) left in the clip, centred in the height left
    // above the property bar and rows; empty while the item is not loaded.
    virtual void LayoutThumbnailRect();
    // The media times of the part of the clip the track view shows. False, leaving the outputs
    // alone, when the clip lies wholly before or after the view (or there is no view).
    virtual bool GetVisibleMediaRange(CTimeStamp& from, CTimeStamp& to) const;
    // The missing-file pattern over the clip, at alpha 100. The pattern is anchored to the
    // timeline, and the rounded ends of a clip running out of the view are kept out of it.
    virtual void DrawMissingMedia(CDC& dc, POINT origin);

    // The media duration as a time at 30 per second: whole seconds, the fraction in frames.
    static CTimeStamp MediaDurationToTime(double seconds);

protected:
    void AddLook(CClipLook& look) const override;

    CMediaInfo* m_mediaInfo; // not owned
    CString m_displayName;
    CRect m_thumbnailRect;
    CRect m_nameRect;
    int m_missing = 0;
};
