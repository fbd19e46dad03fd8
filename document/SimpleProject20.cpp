/*
 * Reads the objects of a version-2.0 project from a binary archive and writes them in the current
 * JSON form. The Read methods take the fields in their stored order and skip what is not kept, so
 * each count of skipped bytes is part of the format: one wrong count shifts everything after it.
 * Once a track's clips are read, PairTransitions shares each transition between the two clips at a
 * cut, and this has to precede WriteJson. Times stay in seconds as doubles until writing, when
 * LegacyFrames turns them into frames at 30 per second.
 */
#include "document/SimpleProject20.h"

#include "controls/DpiScale.h"
#include "document/MediaInfo.h"
#include "platform/mfc/Archive.h"
#include "platform/win/TextConversion.h"
#include "shell/MultiLanguage.h"

#include <climits>
#include <cmath>

namespace {

constexpr double kLegacyRate = 30.0;
constexpr int kTrackHeight = 55;
// The smallest record behind one count, for bounding counts by the bytes left.
constexpr std::uint64_t kVolumePointBytes = 8 + 16 + 4;
constexpr std::uint64_t kCharacterBytes = 4; // each of the three arrays

constexpr const wchar_t* kLegacyAudioExtensions = L"WMA;MP3;WAV;AAC;AC3;OGG;M4A";
constexpr const wchar_t* kLegacyVideoExtensions =
    L"AVI;MP4;MPG;MPEG;WMV;FLV;MOV;TS;MTS;M2TS;ASF;M4V";

// Cuts towards zero, so -1.7 becomes -1; NaN and the infinities become 0.
double Truncated(double value) {
    return std::isfinite(value) ? std::trunc(value) : 0.0;
}

// The extension after the last "." (the whole text when there is none) in one of the lists.
bool ExtensionInList(const CString& path, const wchar_t* list) {
    const int dot = path.ReverseFind(L'.');
    const CString extension = dot >= 0 ? path.Mid(dot + 1) : path;
    CString entries(list);
    int start = 0;
    // Whole entries are compared, so "M2TS" is not taken for "TS". The text of a path ending in a
    // dot is empty after it and matches no entry of the two lists.
    while (start <= entries.GetLength()) {
        int end = entries.Find(L';', start);
        if (end < 0)
            end = entries.GetLength();
        if (extension.CompareNoCase(entries.Mid(start, end - start)) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

// Runs of one style flag as {"name", "rangeStart", "rangeEnd"}, 1-based and inclusive.
void AppendStyleRuns(Json::Value& runs, const std::vector<std::int32_t>& flags, int name,
                     std::int32_t on, std::int32_t off) {
    // With on 700 and off 400, the flags 400, 700, 700, 400 open a run at index 1 and close it at
    // index 2, which is written as 2 to 3. A value that is neither on nor off does not open a run
    // and does not end one.
    bool open = false;
    std::size_t start = 0;
    const auto close = [&](std::size_t last) {
        Json::Value run(Json::objectValue);
        run["name"] = name;
        run["rangeStart"] = static_cast<Json::Int64>(start + 1);
        run["rangeEnd"] = static_cast<Json::Int64>(last + 1);
        runs.append(run);
        open = false;
    };
    for (std::size_t i = 0; i < flags.size(); ++i) {
        if (flags[i] == on && !open) {
            open = true;
            start = i;
        } else if (flags[i] == off && open) {
            close(i - 1);
        }
    }
    // A run that reaches the last character meets no off flag, so it is closed here: 400, 700, 700
    // also gives 2 to 3.
    if (open && !flags.empty() && flags.back() == on)
        close(flags.size() - 1);
}

} // namespace

// Whole seconds and the remainder are converted apart, each cut towards zero: 2.5 gives 60 + 15 =
// 75 and -1.5 gives -45. NaN and the infinities give 0.
std::int64_t LegacyFrames(double seconds) {
    const double whole = Truncated(seconds);
    const double frames = whole * kLegacyRate + Truncated((seconds - whole) * kLegacyRate);
    // The limits are applied while the value is still a double, before the cast: 1e9 seconds would
    // be 3e10 frames and comes out as INT_MAX.
    if (!(frames > INT_MIN))
        return INT_MIN;
    if (!(frames < INT_MAX))
        return INT_MAX;
    return static_cast<std::int64_t>(frames);
}

// Times within the same thirtieth of a second are equal: 1.01 and 1.02 both fall in frame 0 of
// second 1, while 1.04 falls in frame 1.
bool LegacySameFrame(double a, double b) {
    const double wholeA = Truncated(a);
    const double wholeB = Truncated(b);
    return wholeA == wholeB &&
           Truncated((a - wholeA) * kLegacyRate) == Truncated((b - wholeB) * kLegacyRate);
}

bool IsLegacySupportedMediaFile(const CString& path) {
    return ExtensionInList(path, kLegacyAudioExtensions) ||
           ExtensionInList(path, kLegacyVideoExtensions);
}

// The numbers 2 to 12 are kept as they are; every other type becomes 0.
std::int32_t MapLegacyTransitionType(std::int32_t legacyType) {
    return legacyType >= 2 && legacyType <= 12 ? legacyType : 0;
}

// --- reading ---------------------------------------------------------------------------------

bool CSimpleMediaItem20::Read(CArchive& ar) {
    std::int32_t kind = 0;
    ar >> kind;
    ar.Skip(28);
    ar >> fileSize >> duration;
    ar.Skip(80);
    // A string has no fixed size, so it is read into a variable and dropped rather than skipped.
    CString unused;
    ar >> unused >> filePath;
    ar.Skip(16);
    ar >> width >> height;
    videoFlag = kind == kLegacyAudio ? 0 : 1;
    // Sound has no picture size, whatever the record held.
    if (!videoFlag)
        width = height = 0;
    // The answer comes after the last field, so the archive stands behind the record even when the
    // file type is refused.
    return IsLegacySupportedMediaFile(filePath);
}

void CSimpleTransition20::Read(CArchive& ar) {
    ar.Skip(4);
    ar >> type;
    CString name;
    ar >> name >> duration;
}

void CSimpleElement20::Read(CArchive& ar) {
    // These fields open every element record; the derived readers call this first and then go on
    // with their own.
    ar.Skip(4 + 16);
    ar >> text >> begin >> end;
    ar.Skip(8 + 4);
}

void CSimpleMediaElement20::Read(CArchive& ar) {
    CSimpleElement20::Read(ar);
    ar >> mediaPath;
    ar.Skip(24);
    ar >> inPoint >> outPoint;
}

void CSimpleAudioElement20::Read(CArchive& ar) {
    CSimpleMediaElement20::Read(ar);
    typeName = L"AUDIO";
    std::int32_t count = 0;
    ar >> count;
    // Checked before the resize, so that a damaged count cannot ask for a huge array. One point
    // takes 28 bytes: the time, 16 skipped bytes and the value.
    ar.CheckCount(count, kVolumePointBytes);
    volumePoints.resize(static_cast<std::size_t>(count));
    for (CLegacyVolumePoint& point : volumePoints) {
        ar >> point.time;
        ar.Skip(16);
        ar >> point.value;
    }
}

void CSimpleVideoElement20::Read(CArchive& ar) {
    CSimpleMediaElement20::Read(ar);
    typeName = L"VIDEO";
    std::int32_t hasTransition = 0;
    ar >> hasTransition;
    // The transition's fields follow only when this flag is set; reading them regardless would eat
    // into the next record.
    if (hasTransition) {
        auto transition = std::make_unique<CSimpleTransition20>();
        transition->Read(ar);
        transition->direction = 1;
        // A plain pointer back to the clip: the transition's timestamps are worked out from the
        // clip's begin and end when it is written.
        transition->owner = this;
        endTransition = std::move(transition);
    }
}

void CSimpleCaptionElement20::Read(CArchive& ar) {
    CSimpleElement20::Read(ar);
    typeName = L"CAPTION";
    std::int32_t count = 0;
    ar >> count;
    // One character takes 12 bytes, 4 in each array. The arrays are stored one after the other,
    // all weights first, and not character by character.
    ar.CheckCount(count, 3 * kCharacterBytes);
    for (auto* flags : {&fontWeights, &italicFlags, &underlineFlags}) {
        flags->resize(static_cast<std::size_t>(count));
        for (std::int32_t& flag : *flags)
            ar >> flag;
    }
}

// An unknown kind gives nullptr, so the result has to be tested before Read is called on it.
// Separated audio has the same record as audio.
std::shared_ptr<CSimpleElement20> CreateLegacyElement(std::int32_t kind) {
    switch (kind) {
    case kLegacyVideo:
        return std::make_shared<CSimpleVideoElement20>();
    case kLegacyAudio:
    case kLegacySeparatedAudio:
        return std::make_shared<CSimpleAudioElement20>();
    case kLegacyCaption:
        return std::make_shared<CSimpleCaptionElement20>();
    default:
        return nullptr;
    }
}

void CSimpleTrack20::Read(CArchive& ar) {
    CString unused;
    std::int32_t number = 0;
    // The name and number are read only to get past them; WriteJson makes a name from the index it
    // is given. The clips are not read here.
    ar >> unused >> number >> locked >> kind;
    ar.Skip(32 + 12);
}

CSimpleVideoElement20* CSimpleTrack20::FindClipStartingAt(double time,
                                                          const CSimpleElement20* except) const {
    // The first video clip in list order wins; a match of another type is passed over. The except
    // clip is left out because one shorter than a frame would otherwise find itself.
    for (const auto& clip : clips)
        if (clip.get() != except && LegacySameFrame(clip->begin, time))
            if (auto* video = dynamic_cast<CSimpleVideoElement20*>(clip.get()))
                return video;
    return nullptr;
}

// To be run once per track, after all its clips are read: a second run would halve the durations
// again. An end transition with no clip starting at its frame keeps its full duration and has no
// connection key.
void CSimpleTrack20::PairTransitions() {
    if (kind != kLegacyVideo)
        return;
    for (const auto& clip : clips) {
        auto* video = dynamic_cast<CSimpleVideoElement20*>(clip.get());
        if (!video || !video->endTransition)
            continue;
        if (CSimpleVideoElement20* next = FindClipStartingAt(video->end, video))
            SplitLegacyTransition(*video, *next);
    }
}

void CSimpleTrack20::SplitLegacyTransition(CSimpleVideoElement20& earlier,
                                           CSimpleVideoElement20& later) {
    // The version-2.0 transition spans the cut; each clip keeps half of it.
    CSimpleTransition20& endHalf = *earlier.endTransition;
    auto beginHalf = std::make_unique<CSimpleTransition20>();
    beginHalf->type = endHalf.type;
    // A transition of 1 second becomes 0.5 seconds on either side, 15 frames each.
    beginHalf->duration = endHalf.duration * 0.5;
    beginHalf->direction = 0;
    beginHalf->owner = &later;
    endHalf.duration = beginHalf->duration;
    CString key;
    // Both halves carry the frame of the cut as their common key: an end at 2.5 seconds gives
    // "75".
    key.Format(L"%lld", static_cast<long long>(LegacyFrames(earlier.end)));
    endHalf.connectionKey = key;
    beginHalf->connectionKey = key;
    // If two clips end at the same frame, the later one in the list replaces the half set by the
    // first.
    later.beginTransition = std::move(beginHalf);
}

// --- writing ---------------------------------------------------------------------------------

void CSimpleMediaItem20::WriteJson(Json::Value& object) const {
    object["type"] = videoFlag ? 1 : 2;
    object["src"] = filePath.ToUtf8();
    object["width"] = width;
    object["height"] = height;
    object["size"] = static_cast<Json::Int64>(fileSize);
    object["lastmodification"] = FormatMediaTimestamp(lastModification).ToUtf8();
    object["duration"] = static_cast<Json::Int64>(LegacyFrames(duration));
}

void CSimpleTransition20::WriteJson(Json::Value& object) const {
    const std::int64_t clipBegin = owner ? LegacyFrames(owner->begin) : 0;
    const std::int64_t clipEnd = owner ? LegacyFrames(owner->end) : 0;
    const std::int64_t length = LegacyFrames(duration);
    object["type"] = MapLegacyTransitionType(type);
    object["direction"] = direction ? 1 : 0;
    // Timestamps count from the start of the clip. For a clip from 2 to 7 seconds and a length of
    // 0.5, an end transition runs from 210 - 60 - 15 = 135 to 150, and a begin transition from 0
    // to 15.
    if (direction) {
        object["begintimestamp"] = static_cast<Json::Int64>(clipEnd - clipBegin - length);
        object["endtimestamp"] = static_cast<Json::Int64>(clipEnd - clipBegin);
    } else {
        object["begintimestamp"] = 0;
        object["endtimestamp"] = static_cast<Json::Int64>(length);
    }
    if (!connectionKey.IsEmpty())
        object["connectionkey"] = connectionKey.ToUtf8();
}

void CSimpleElement20::WriteJson(Json::Value& object) const {
    object["_type"] = typeName.ToUtf8();
    object["begintimestamp"] = static_cast<Json::Int64>(LegacyFrames(begin));
    // The difference of two frame numbers, not the frames of the difference, so that adjoining
    // clips meet. From 0.05 to 1.0 seconds this is 30 - 1 = 29, whereas 0.95 seconds alone would
    // give 28 and leave a gap.
    object["duration"] = static_cast<Json::Int64>(LegacyFrames(end) - LegacyFrames(begin));
    object["internalbegintimestamp"] = static_cast<Json::Int64>(LegacyFrames(inPoint));
    object["internalduration"] =
        static_cast<Json::Int64>(LegacyFrames(outPoint) - LegacyFrames(inPoint));
    object["attributesLayers"] = Json::Value();
}

void CSimpleMediaElement20::WriteJson(Json::Value& object) const {
    CSimpleElement20::WriteJson(object);
    Json::Value file(Json::objectValue);
    file["filename"] = mediaPath.ToUtf8();
    file["size"] = 0;
    file["lastmodification"] = "";
    object["attributesMediaFile"] = file;
}

void CSimpleAudioElement20::WriteJson(Json::Value& object) const {
    CSimpleMediaElement20::WriteJson(object);
    // A path without an audio extension means that the sound was taken from a video file, which is
    // marked with 1.
    object["seperatedFlag"] = ExtensionInList(mediaPath, kLegacyAudioExtensions) ? 0 : 1;
    // Starts as null and becomes an array with the first append, so an element without points is
    // written with null here, not with an empty array.
    Json::Value points;
    for (const CLegacyVolumePoint& point : volumePoints) {
        Json::Value entry(Json::objectValue);
        // The stored value is relative to full volume: 0 becomes 100 and -100 becomes 0. It is
        // widened first so that the addition cannot overflow.
        entry["percent"] = static_cast<Json::Int64>(std::int64_t{point.value} + 100);
        entry["timestamp"] = static_cast<Json::Int64>(LegacyFrames(point.time));
        // Marks a point within the first frame: 0.02 seconds is frame 0 and gives 1, while 0.05 is
        // frame 1 and gives 0.
        entry["default"] = LegacyFrames(point.time) == 0 && Truncated(point.time) == 0 ? 1 : 0;
        points.append(entry);
    }
    object["attributesAudioControlPoints"] = points;
}

void CSimpleVideoElement20::WriteJson(Json::Value& object) const {
    CSimpleMediaElement20::WriteJson(object);
    object["audioEnable"] = soundSeparated ? 0 : 1;
    object["attributesAudioControlPoints"] = Json::Value();
    // A clip without transitions gets no "attributesTransitions" member at all.
    if (!beginTransition && !endTransition)
        return;
    Json::Value transitions(Json::arrayValue);
    for (const auto* transition : {beginTransition.get(), endTransition.get()}) {
        if (!transition)
            continue;
        Json::Value entry(Json::objectValue);
        transition->WriteJson(entry);
        transitions.append(entry);
    }
    object["attributesTransitions"] = transitions;
}

void CSimpleCaptionElement20::WriteJson(Json::Value& object) const {
    CSimpleElement20::WriteJson(object);
    Json::Value runs;
    // The three passes append to one list, so the runs are grouped by style, not by position, and
    // runs of different styles may overlap.
    AppendStyleRuns(runs, fontWeights, 1, 700, 400);
    AppendStyleRuns(runs, italicFlags, 2, 1, 0);
    AppendStyleRuns(runs, underlineFlags, 3, 1, 0);
    Json::Value attributes(Json::objectValue);
    // The current form ends every paragraph with a break, the last one included; without it
    // the text would read back empty.
    attributes["text"] = (text + L"\r\n").ToUtf8();
    attributes["textAttribute"] = runs;
    object["attributes"] = attributes;
}

void CSimpleTrack20::WriteJson(Json::Value& object, int index) const {
    CString name;
    // Index 0 is the virtual track: it has no name and is written as unlocked whatever was read.
    if (index != 0) {
        // The label comes from the language file: joined with the number, never a format.
        CString number;
        // Numbers run against the index: index 1 is called 4 and index 4 is called 1.
        number.Format(L" %d", 5 - index);
        name = GetMultiLanguage()->GetString(L"TrackViewer", L"IDS_TRACK_NAME", L"Track") + number;
    }
    object["count"] = static_cast<Json::UInt64>(clips.size());
    object["index"] = index;
    object["defaultname"] = name.ToUtf8();
    object["name"] = name.ToUtf8();
    object["islock"] = index == 0 ? 0 : locked;
    object["isdisable"] = 0;
    object["isvirtual"] = index == 0 ? 1 : 0;
    object["height"] = CDpiScale::ScaleXByStep(kTrackHeight);
    // Made an array from the start, so that a track without clips is written as an empty array and
    // not as null.
    Json::Value elements(Json::arrayValue);
    for (const auto& clip : clips) {
        Json::Value entry(Json::objectValue);
        clip->WriteJson(entry);
        elements.append(entry);
    }
    object["telements"] = elements;
}
