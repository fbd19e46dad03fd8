// CLegacyProjectConverter: reads a version-2.0 ".rfpj" archive into the version-2.0 model and
// writes that model as a current project file, which the opening flow then opens. One object
// for the application's run; main thread only.
#pragma once

#include "document/SimpleProject20.h"

#include <map>
#include <string>

// What ReadLegacyProject answers.
enum LegacyReadResult : int {
    kLegacyReadFailed = 0,     // cannot be opened, or the archive ended early or held bad data
    kLegacyUnknownVersion = 1, // the version is not in the version table
    kLegacyProjectRead = 3,
    kLegacyVersion1 = 4,
};

// The key of a version text: with k the index of its first ".", the first 2k + 1 characters;
// empty without a dot.
CString MakeLegacyVersionKey(const CString& version);

class CLegacyProjectConverter {
public:
    CLegacyProjectConverter();

    // Caption font 14 "Arial", no media items, no tracks.
    void Reset();
    // Reads the archive, adding to the lists; on kLegacyReadFailed what was read stays. Never
    // throws.
    int ReadLegacyProject(const CString& path);
    // Writes the model as "temp<N>.rfpjx" (the first N free from 1, created exclusively, mode
    // 0600) in "20ToHigher" under the temporary-folder setting and sets outPath to it. False,
    // with the cause logged, when the folder or the file cannot be made or written; outPath
    // then names no file of ours.
    bool WriteCurrentProject(CString& outPath) const;
    // The current project as JSON, as WriteCurrentProject writes it.
    Json::Value BuildCurrentProject() const;

    // Set by the last read when media-bin items of unsupported types were dropped; the
    // application tells the user once.
    bool HasUnsupportedMedia() const { return m_unsupportedMedia; }

    const std::vector<std::shared_ptr<CSimpleMediaItem20>>& GetMediaItems() const {
        return m_mediaItems;
    }
    const std::vector<std::shared_ptr<CSimpleTrack20>>& GetTracks() const { return m_tracks; }
    std::int32_t GetCaptionFontSize() const { return m_captionFontSize; }
    const CString& GetCaptionFontName() const { return m_captionFontName; }

private:
    void ReadProjectBody(CArchive& ar);
    void ReadMediaBin(CArchive& ar);
    void ReadCaptionDefaults(CArchive& ar);
    void ReadTracks(CArchive& ar);
    void ReadElements(CArchive& ar);
    CSimpleTrack20* FindTrackByKind(std::int32_t kind) const;
    // The project's "mediabin" array (the items in list order) and its "timeline" object.
    Json::Value WriteMediaBin() const;
    Json::Value WriteTimeline() const;
    // A video clip whose sound sits on a separated-audio clip of its file at its begin.
    void MarkSeparatedSound();

    std::map<std::string, std::int32_t> m_versions;
    std::vector<std::shared_ptr<CSimpleMediaItem20>> m_mediaItems;
    std::int32_t m_captionFontSize = 14;
    CString m_captionFontName = L"Arial";
    std::vector<std::shared_ptr<CSimpleTrack20>> m_tracks;
    bool m_unsupportedMedia = false;
};
