// The track's part of the project file.
#include "document/JsonRead.h"
#include "document/MediaInfo.h"
#include "document/MediaInfoManager.h"
#include "document/TAudio.h"
#include "document/TDocument.h"
#include "document/TTrack.h"
#include "document/TextHelpers.h"
#include "document/TrackElementFactory.h"

#include <algorithm>

// Only the folding is tied to this call: enabling the track again leaves the rows as they are.
void CTTrack::SetEnabled(int enabled) {
    CTContainer::SetEnabled(enabled);
    if (!enabled)
        SetPropertyRowsExpanded(0);
}

void CTTrack::SetLocked(int locked) {
    CTContainer::SetLocked(locked);
    if (locked)
        SetPropertyRowsExpanded(0);
}

void CTTrack::WriteJson(Json::Value& object, int isZip) const {
    // A track without a parent writes 0. ReadTrack takes neither this key nor "isvirtual" back.
    object["index"] = m_parent ? m_parent->IndexOfChild(this) : 0;
    object["name"] = m_name.ToUtf8();
    object["defaultname"] = m_defaultName.ToUtf8();
    object["islock"] = m_locked ? 1 : 0;
    object["isdisable"] = !m_enabled;
    object["isvirtual"] = m_virtual ? 1 : 0;
    object["height"] = m_height;
    Json::Value elements(Json::arrayValue);
    // The array itself goes to the container, so the kept entries land behind whatever it wrote.
    // They lose their place among the clips, which does no harm because ReadTrack sorts by begin.
    CTContainer::WriteJson(elements, isZip);
    for (const Json::Value& kept : m_keptEntries)
        elements.append(kept);
    // Counted after the kept entries are in, because ReadTrack reads at most this many: with four
    // entries, a count of 3 would leave the last one unread.
    object["count"] = static_cast<int>(elements.size());
    object["telements"] = std::move(elements);
}

void CTTrack::ReadJson(const Json::Value& object, ProgressReporterFn reporter, void* context,
                       const CString& projectPath) {
    ReadTrack(object, reporter, context, projectPath, false);
}

void CTTrack::ReadJsonV3(const Json::Value& object, ProgressReporterFn reporter, void* context,
                         const CString& projectPath) {
    ReadTrack(object, reporter, context, projectPath, true);
}

void CTTrack::ReadTrack(const Json::Value& object, ProgressReporterFn reporter, void* context,
                        const CString& projectPath, bool version3) {
    // Both flags are read here but applied after the loop, since the setters pass them on to the
    // clips present at that moment.
    const int enabled = JsonBool(object, "isdisable") ? 0 : 1;
    const int locked = JsonBool(object, "islock") ? 1 : 0;
    // Without a stored height the track keeps the one it has.
    m_height = JsonInt(object, "height", m_height);
    m_name = JsonString(object, "name");
    m_defaultName = JsonString(object, "defaultname");

    // The count comes from the file: never walk past the entries actually present.
    const Json::Value& elements = JsonMember(object, "telements");
    // A negative count reads as 0. With three entries present, a count of 5 gives n = 3 and a
    // count of 2 gives n = 2.
    const long long count = std::max(0, JsonInt(object, "count"));
    const Json::ArrayIndex n =
        static_cast<Json::ArrayIndex>(std::min<long long>(count, JsonSize(elements)));
    // Sorted once at the end: sorting after every clip made loading quadratic.
    m_keptEntries.clear();
    for (Json::ArrayIndex i = 0; i < n; ++i) {
        const Json::Value& entry = JsonAt(elements, i);
        CString missingPath;
        std::shared_ptr<CTElement> clip = MakeClip(entry, projectPath, version3, missingPath);
        // A null clip with an empty missingPath is an entry that cannot be made at all; it is
        // skipped without being kept or reported.
        if (!clip && !missingPath.IsEmpty() && m_document) {
            // The older form is converted on reading, so only a current entry can go back as
            // it was; an older one is lost with its file, as before.
            if (!version3)
                m_keptEntries.push_back(entry);
            m_document->NoteMissingMedia(missingPath);
        }
        if (!clip)
            continue;
        if (version3)
            clip->ReadJsonV3(entry, reporter, context, projectPath);
        else
            clip->ReadJson(entry, reporter, context, projectPath);
        // The base class version, called by name: the track's own AddChild would keep the list
        // sorted at each step.
        CTContainer::AddChild(clip);
    }
    SortChildren();
    // Runs after the clips are in and sorted, so that the stored lock and enabled states reach
    // every loaded clip.
    SetLocked(locked);
    SetEnabled(enabled);
}

std::shared_ptr<CTElement> CTTrack::MakeClip(const Json::Value& entry, const CString& projectPath,
                                             bool version3, CString& missingPath) {
    ITrackElementFactory* factory = GetTrackElementFactory();
    if (!factory || !entry.isObject())
        return {};
    const CString type = JsonString(entry, "_type");
    if (type == L"CAPTION")
        return factory->CreateCaptionElement(m_document, this);
    // In the older form this kind and the next fall through to the media kinds below, match none
    // and give null.
    if (!version3 && type == L"OVERLAY")
        return factory->CreateOverlayElement(m_document, this, JsonInt(entry, "id"));
    if (!version3 && type == L"BLUR")
        return factory->CreateAnnotationElement(m_document, this, JsonInt(entry, "annotationtype"));
    const bool image = type == L"IMAGE";
    const bool video = type == L"VIDEO";
    const bool audio = type == L"AUDIO";
    if (!image && !video && !audio)
        return {};
    const Json::Value& file = JsonMember(entry, "attributesMediaFile");
    if (file.isNull() || !m_document || !m_document->GetMediaInfoManager())
        return {};
    const CString path = ResolveProjectMediaPath(JsonString(file, "filename"), projectPath);
    CMediaInfo* item = m_document->GetMediaInfoManager()->FindByPath(path);
    // An item that is in the list but not loaded counts the same as one that is not there.
    if (!item || item->GetLoadState() != MediaLoadState::Loaded) {
        missingPath = path;
        return {};
    }
    if (audio && JsonBool(entry, "seperatedFlag")) {
        // The stored path is the video file's: the clip plays that file's sound part.
        std::shared_ptr<CTAudio> sound =
            CTAudio::Narrow(factory->CreateAudioElementFromMedia(m_document, this, item));
        // A null sound leaves missingPath empty, so ReadTrack drops the entry instead of keeping
        // it.
        if (sound)
            sound->SetSeparated(1);
        return sound;
    }
    return factory->CreateMediaElement(m_document, this, item);
}
