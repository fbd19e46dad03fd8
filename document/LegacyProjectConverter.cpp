/*
 * Reads an old project archive into tracks, clips and media items, then writes that model as a
 * JSON project file in the temporary folder. ReadLegacyProject checks the version and hands the
 * open archive through the Read methods in the order of the stored data; BuildCurrentProject later
 * turns the lists into JSON, and WriteCurrentProject saves it. Reading appends to the lists, so
 * Reset has to come before a second project. Errors in the archive travel as exceptions up to
 * ReadLegacyProject, which turns them into a result code.
 */
#include "document/LegacyProjectConverter.h"

#include "platform/mfc/Archive.h"
#include "platform/win/FileSystem.h"
#include "platform/win/Log.h"
#include "platform/win/TextConversion.h"
#include "settings/Options.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <json/writer.h>
#include <new>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kLog = "document";

// The archive stores an index into this table, not a size: index 5 means 14.
constexpr std::array<std::int32_t, 16> kCaptionFontSizes = {8,  9,  10, 11, 12, 14, 16, 18,
                                                            20, 22, 24, 26, 28, 36, 48, 72};
constexpr int kLegacyTrackRecords = 4;
// The smallest records behind the archive's counts.
constexpr std::uint64_t kMediaItemBytes = 4 + 28 + 8 + 8 + 80 + 1 + 1 + 16 + 4 + 4;
// 53 bytes in all; the first two fours are the kind and the separated flag, which ReadElements
// takes before the clip reads its own record.
constexpr std::uint64_t kClipEntryBytes = 4 + 4 + (4 + 16 + 1 + 4 + 4 + 8 + 4) + 4;

// The regular file's last-write time (seconds since 1970), or nothing when there is no such
// file. Only its status is read: a device or a pipe named by the project is never opened.
std::optional<std::int64_t> RegularFileTime(const CString& path) {
    struct stat info {};
    if (path.IsEmpty() || ::stat(path.ToUtf8().c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return static_cast<std::int64_t>(info.st_mtime);
}

CString TempFolderSetting() {
    CString folder;
    if (COptions* options = GetOptions()) {
        // The guard lives only inside this block, so the options group is held just long enough to
        // copy the folder. Without options, without the group or with an empty setting the default
        // folder is used.
        LockedHolderGuard<CAdvancedOptions> guard(options->GetAdvancedOptions());
        if (const CAdvancedOptions* advanced = guard.LockOptionsGroup())
            folder = advanced->GetTempFolder();
    }
    return folder.IsEmpty() ? CAdvancedOptions::DefaultTempFolder() : folder;
}

// Repeats the call until the whole text is out, since write may take only part of it. An
// interrupted call is tried again; a result of zero counts as failure, which keeps the loop from
// running forever.
bool WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

} // namespace

// Takes as many characters after the dot as stand before it: "2.0.1" has its dot at 1 and gives
// "2.0", "10.25.3" has it at 2 and gives "10.25". The minimum covers texts that end sooner, such
// as "10.2".
CString MakeLegacyVersionKey(const CString& version) {
    const int dot = version.Find(L'.');
    if (dot < 0)
        return CString();
    return version.Left(std::min(version.GetLength(), 2 * dot + 1));
}

// A key added here would be read with the 2.0 layout, since ReadLegacyProject singles out only
// "1.0".
CLegacyProjectConverter::CLegacyProjectConverter() : m_versions{{"1.0", 0}, {"2.0", 1}} {}

// Leaves the unsupported-media flag alone; ReadLegacyProject clears that at its start.
void CLegacyProjectConverter::Reset() {
    m_captionFontSize = 14;
    m_captionFontName = L"Arial";
    m_mediaItems.clear();
    m_tracks.clear();
}

int CLegacyProjectConverter::ReadLegacyProject(const CString& path) {
    m_unsupportedMedia = false;
    CFile file;
    CFileException openError;
    if (!file.Open(path.GetString(), CFile::modeRead | CFile::shareDenyWrite, &openError)) {
        LogWarning(kLog, "version-2.0 project cannot be opened: %s (cause %d, errno %d)",
                   path.ToUtf8().c_str(), openError.m_cause, int(openError.m_lOsError));
        return kLegacyReadFailed;
    }
    CArchive ar(&file, CArchive::load, 4096);
    // Stays at failure until a branch below has finished, so the handlers only need to log.
    int result = kLegacyReadFailed;
    try {
        CString version;
        ar >> version;
        const auto found = m_versions.find(WideToWindows1252(MakeLegacyVersionKey(version).str()));
        if (found == m_versions.end()) {
            LogWarning(kLog, "version-2.0 project of unknown version \"%s\": %s",
                       version.ToUtf8().c_str(), path.ToUtf8().c_str());
            result = kLegacyUnknownVersion;
        } else if (found->first == "1.0") {
            result = kLegacyVersion1;
        } else {
            // The result is set after the body on purpose: an exception halfway skips the
            // assignment and the caller gets kLegacyReadFailed.
            ReadProjectBody(ar);
            result = kLegacyProjectRead;
        }
    } catch (const CArchiveException& error) {
        LogWarning(kLog, "version-2.0 project unreadable (archive cause %d): %s", error.m_cause,
                   path.ToUtf8().c_str());
    } catch (const CFileException& error) {
        LogWarning(kLog, "version-2.0 project unreadable (file cause %d): %s", error.m_cause,
                   path.ToUtf8().c_str());
    } catch (const std::bad_alloc&) {
        LogWarning(kLog, "version-2.0 project too large to read: %s", path.ToUtf8().c_str());
    }
    // The archive is closed before the file because it works on that file.
    ar.Close();
    file.Close();
    return result;
}

// The archive has no field names, so position alone gives a value its meaning. The discarded
// strings must still be read: leaving one out would shift everything behind it.
void CLegacyProjectConverter::ReadProjectBody(CArchive& ar) {
    CString unused;
    ar >> unused;
    for (int i = 0; i < 3; ++i)
        ar >> unused;
    ReadMediaBin(ar);
    ReadCaptionDefaults(ar);
    ar >> unused >> unused;
    ReadTracks(ar);
    ReadElements(ar);
    ar >> unused;
    // Pairing and sound marking wait until the clips are on their tracks, because both look at
    // clips in relation to others.
    for (const auto& track : m_tracks)
        track->PairTransitions();
    MarkSeparatedSound();
}

void CLegacyProjectConverter::ReadMediaBin(CArchive& ar) {
    std::int32_t count = 0;
    ar >> count;
    // The count comes from the file, so it is checked against the smallest possible record before
    // the loop relies on it.
    ar.CheckCount(count, kMediaItemBytes);
    for (std::int32_t i = 0; i < count; ++i) {
        auto item = std::make_shared<CSimpleMediaItem20>();
        // After a false answer the loop goes straight on to the next record, so Read must have
        // consumed the dropped one completely.
        if (!item->Read(ar)) {
            LogWarning(kLog, "version-2.0 media item of an unsupported type dropped: %s",
                       item->filePath.ToUtf8().c_str());
            m_unsupportedMedia = true;
            continue;
        }
        // An item whose file is gone stays in the list with time 0, whereas ReadElements drops a
        // clip in that case.
        item->lastModification = RegularFileTime(item->filePath).value_or(0);
        m_mediaItems.push_back(std::move(item));
    }
}

void CLegacyProjectConverter::ReadCaptionDefaults(CArchive& ar) {
    std::int32_t sizeIndex = 0, unused = 0;
    // The two values after the index are read only to move the archive on.
    ar >> sizeIndex >> unused >> unused;
    // An index outside the table keeps the size there was.
    if (sizeIndex >= 0 && sizeIndex < static_cast<std::int32_t>(kCaptionFontSizes.size()))
        m_captionFontSize = kCaptionFontSizes[static_cast<std::size_t>(sizeIndex)];
    else
        LogWarning(kLog, "version-2.0 caption font-size index %d outside the table", sizeIndex);
    m_captionFontName = L"Arial";
}

void CLegacyProjectConverter::ReadTracks(CArchive& ar) {
    std::int32_t unused = 0;
    ar >> unused;
    // It takes index 0, so the four tracks read below get 1 to 4 when the list was empty before.
    m_tracks.push_back(std::make_shared<CSimpleTrack20>()); // the virtual track
    for (int i = 0; i < kLegacyTrackRecords; ++i) {
        auto track = std::make_shared<CSimpleTrack20>();
        track->Read(ar);
        m_tracks.push_back(std::move(track));
    }
}

// The first match wins. The pointer is borrowed from m_tracks and valid only while the track stays
// there; null means no such track, which callers must test.
CSimpleTrack20* CLegacyProjectConverter::FindTrackByKind(std::int32_t kind) const {
    for (const auto& track : m_tracks)
        if (track->kind == kind)
            return track.get();
    return nullptr;
}

void CLegacyProjectConverter::ReadElements(CArchive& ar) {
    std::int32_t count = 0;
    ar >> count;
    ar.CheckCount(count, kClipEntryBytes);
    for (std::int32_t i = 0; i < count; ++i) {
        std::int32_t storedKind = 0, separated = 0;
        ar >> storedKind >> separated;
        // A set flag overrides the stored kind, and the result chooses both the record layout and
        // the track.
        const std::int32_t kind = separated ? kLegacySeparatedAudio : storedKind;
        std::shared_ptr<CSimpleElement20> clip = CreateLegacyElement(kind);
        if (!clip) {
            // No record layout is known for the kind, so nothing after it can be read.
            LogWarning(kLog, "version-2.0 clip of unknown kind %d", kind);
            throw CArchiveException(CArchiveException::badClass);
        }
        // The record is read before any decision to drop the clip, so that the archive stands at
        // the next entry in either case.
        clip->Read(ar);
        CSimpleTrack20* track = FindTrackByKind(kind);
        if (!track) {
            LogWarning(kLog, "version-2.0 clip of kind %d has no track; dropped", kind);
            continue;
        }
        // mediaFlag is what justifies the static_cast below: a class that sets it must derive from
        // CSimpleMediaElement20. A clip whose media is no longer a regular file is left out.
        if (clip->mediaFlag) {
            const auto* media = static_cast<const CSimpleMediaElement20*>(clip.get());
            if (!RegularFileTime(media->mediaPath))
                continue;
        }
        track->AddElement(std::move(clip));
    }
}

// Compares the video clips with the separated sounds by media path and begin frame; lengths are
// not compared, so a sound trimmed at its end still matches. Clips of other classes fail the
// dynamic_cast and are passed over.
void CLegacyProjectConverter::MarkSeparatedSound() {
    const CSimpleTrack20* sounds = FindTrackByKind(kLegacySeparatedAudio);
    if (!sounds)
        return;
    for (const auto& track : m_tracks) {
        if (track->kind != kLegacyVideo)
            continue;
        for (const auto& clip : track->clips) {
            auto* video = dynamic_cast<CSimpleVideoElement20*>(clip.get());
            if (!video)
                continue;
            for (const auto& sound : sounds->clips) {
                const auto* audio = dynamic_cast<const CSimpleAudioElement20*>(sound.get());
                if (audio && audio->mediaPath == video->mediaPath &&
                    LegacySameFrame(audio->begin, video->begin))
                    video->soundSeparated = true;
            }
        }
    }
}

// Only the caption font, the media list and the timeline come from the model; the rest is fixed,
// such as a 1920x1080 canvas at rate 30. The references into root stay valid while further members
// are added, since jsoncpp keeps an object's members in a map.
Json::Value CLegacyProjectConverter::BuildCurrentProject() const {
    Json::Value root(Json::objectValue);
    Json::Value& client = root["appclient"];
    client["name"] = "Kestra Reelforge";
    client["platform"] = "Windows";
    client["version"] = "4.0.0.933";
    root["projectsetting"]["iszip"] = 0;
    root["projectsetting"]["isautosave"] = 0;

    Json::Value& canvas = root["canvassetting"];
    canvas["dimensionpreset"] = 2;
    canvas["width"] = 1920;
    canvas["height"] = 1080;
    canvas["editrate"] = 30;
    canvas["lockratio"] = 1;
    canvas["backgroundcolor"]["r"] = 0;
    canvas["backgroundcolor"]["g"] = 0;
    canvas["backgroundcolor"]["b"] = 0;
    canvas["scale"]["scalefitchecked"] = 1;
    canvas["scale"]["scaletype"] = 8;
    canvas["scale"]["scalevalue"] = 100;
    canvas["scale"]["scaletext"] = "100%";

    Json::Value& captions = root["globalcaptionattributes"];
    captions["fontname"] = m_captionFontName.ToUtf8();
    captions["fontsize"] = m_captionFontSize;
    captions["alignment"] = 2;
    captions["opacity"] = 100;
    captions["position"] = 0;
    for (const char* colour : {"backgroundcolor", "foregroundcolor"}) {
        // One value serves all three channels: black for the background, white for the text.
        const int value = std::strcmp(colour, "backgroundcolor") == 0 ? 0 : 255;
        captions[colour]["r"] = value;
        captions[colour]["g"] = value;
        captions[colour]["b"] = value;
    }

    root["mediabin"] = WriteMediaBin();
    root["timeline"] = WriteTimeline();
    return root;
}

Json::Value CLegacyProjectConverter::WriteMediaBin() const {
    Json::Value media(Json::arrayValue);
    for (const auto& item : m_mediaItems) {
        Json::Value entry(Json::objectValue);
        item->WriteJson(entry);
        media.append(entry);
    }
    return media;
}

Json::Value CLegacyProjectConverter::WriteTimeline() const {
    Json::Value timeline(Json::objectValue);
    timeline["duration"] = 0;
    timeline["leftselection"] = 0;
    timeline["rightselection"] = 0;
    timeline["playhead"] = 0;
    // Must equal the length of the "tracks" array below. The cast picks one definite jsoncpp
    // integer constructor for the size.
    timeline["trackcount"] = static_cast<Json::UInt64>(m_tracks.size());
    Json::Value tracks(Json::arrayValue);
    for (std::size_t i = 0; i < m_tracks.size(); ++i) {
        Json::Value entry(Json::objectValue);
        // The position in the list is handed over as the track's index, so the order of m_tracks
        // matters.
        m_tracks[i]->WriteJson(entry, static_cast<int>(i));
        tracks.append(entry);
    }
    timeline["tracks"] = tracks;
    return timeline;
}

bool CLegacyProjectConverter::WriteCurrentProject(CString& outPath) const {
    CString folder = TempFolderSetting();
    folder += L"/20ToHigher/";
    const int made = SHCreateDirectoryExW(nullptr, folder.GetString(), nullptr);
    // A folder left by an earlier conversion is as good as a new one.
    if (made != ERROR_SUCCESS && made != ERROR_ALREADY_EXISTS) {
        LogError(kLog, "converted-project folder cannot be made: %s (error %d)",
                 folder.ToUtf8().c_str(), made);
        outPath.Empty();
        return false;
    }
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "   ";
    // The text is complete before a file is created, so an exception while building it leaves no
    // empty file behind.
    const std::string text = Json::writeString(builder, BuildCurrentProject()) + "\n";
    // A name taken by anything, a link included, moves on to the next number.
    for (int n = 1; n < INT_MAX; ++n) {
        CString path;
        path.Format(L"%stemp%d.rfpjx", folder.GetString(), n);
        const std::string native = path.ToUtf8();
        // O_EXCL makes the test for a free name and the creation one step: two writers cannot get
        // the same file. With temp1 and temp2 present the third round creates temp3.
        const int fd =
            ::open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST)
            continue;
        outPath = path;
        if (fd < 0) {
            LogError(kLog, "converted project cannot be created: %s (errno %d)", native.c_str(),
                     errno);
            outPath.Empty();
            return false;
        }
        const bool written = WriteAll(fd, text);
        // Closing is a statement of its own so that the descriptor is released even after a failed
        // write. Its result counts too, because some file systems report write errors only then.
        const bool closed = ::close(fd) == 0;
        // A partly written project is removed and outPath emptied, so the caller cannot open it.
        if (!written || !closed) {
            LogError(kLog, "converted project cannot be written: %s (errno %d)", native.c_str(),
                     errno);
            ::unlink(native.c_str());
            outPath.Empty();
            return false;
        }
        return true;
    }
    outPath.Empty();
    return false;
}
