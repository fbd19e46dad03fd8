/*
 * Takes a media item from a bare path to probed facts, and reads and writes those facts as project
 * JSON and tooltip text. A refresh checks the file and may read its header; a load then runs the
 * full probe, lets the kind take its parts through OnProbed, stores the remaining facts, and only
 * then marks the item finished and Loaded. Facts live under m_resultLock, while the load state and
 * finished flag are atomics. Failed items are marked finished too, which keeps later loads from
 * probing them again.
 */
#include "document/MediaInfo.h"

#include "document/JsonRead.h"
#include "document/TextHelpers.h"
#include "document/TimeCode.h"
#include "platform/win/Log.h"
#include "platform/win/RegularFile.h"
#include "platform/win/TextConversion.h"
#include "shell/MultiLanguage.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What the probe finds out, as the project file names it.
constexpr const char* kProbedFactKeys[] = {"width", "height", "size", "lastmodification",
                                           "duration"};

// "clip.old.mov" gives "MOV", "README" gives "README", and a name that ends in a dot gives an
// empty extension.
CString UpperExtension(const CString& name) {
    const int dot = name.ReverseFind(L'.');
    CString extension = dot < 0 ? name : name.Mid(dot + 1);
    return extension.MakeUpper();
}

// Folders count as existing too; LoadThrough uses this only to choose between Unsupported and
// Missing after a failed probe.
bool FileExistsAt(const CString& path) {
    struct stat st {};
    return ::stat(path.ToUtf8().c_str(), &st) == 0;
}

} // namespace

int IMediaProber::ReadKind(const CString&) {
    return kMediaKindNone;
}

bool IMediaProber::ReadHeader(const CMediaInfo& item, CMediaProbeResult& out) {
    if (!Probe(item, out))
        return false;
    out.thumbnail.reset();
    return true;
}

CMediaInfo::CMediaInfo(const CString& path, int kind)
    : m_path(path), m_fileName(GetFileNamePart(path)),
      m_extension(UpperExtension(GetFileNamePart(path))), m_kind(kind) {}

int CMediaInfo::FileStateAt(const CString& path, std::uint64_t* size, std::int64_t* modified) {
    // A relative name with folders would resolve against whatever the working folder is.
    if (path.IsEmpty() || path[0] != L'/')
        return MediaLoadState::Missing;
    const std::string native = path.ToUtf8();
    struct stat st {};
    // Checked before opening so that a path naming nothing is reported as Missing, not as
    // Unreadable.
    if (::stat(native.c_str(), &st) != 0)
        return MediaLoadState::Missing;
    // Opened to learn that it can be read, and closed again: a bin of thousands of items would
    // otherwise run out of descriptors.
    bool notRegular = false;
    const int fd = OpenRegularFileForReading(native, &notRegular);
    if (fd < 0) {
        LogWarning("document", "media file %s: %s", native.c_str(),
                   notRegular ? "no regular file" : std::strerror(errno));
        return MediaLoadState::Unreadable;
    }
    // Asked of the open descriptor, so size and time belong to the file that was just opened even
    // if the path is replaced meanwhile. The result is kept in a variable so that the descriptor
    // is closed on both outcomes.
    const int statResult = ::fstat(fd, &st);
    ::close(fd);
    if (statResult != 0)
        return MediaLoadState::Unreadable;
    if (size)
        *size = static_cast<std::uint64_t>(st.st_size);
    if (modified)
        *modified = static_cast<std::int64_t>(st.st_mtime);
    return MediaLoadState::NotProbed;
}

bool CMediaInfo::RefreshFileState() {
    if (IsProbed())
        return false;
    std::uint64_t size = 0;
    std::int64_t modified = 0;
    const int state = FileStateAt(m_path, &size, &modified);
    if (state != MediaLoadState::NotProbed) {
        SetLoadState(state);
        return false;
    }
    // Success stores the file's facts but does not write the load state, which is why Load and
    // LoadThrough still test for NotProbed afterwards.
    std::lock_guard<std::mutex> hold(m_resultLock);
    m_fileName = GetFileNamePart(m_path);
    m_extension = UpperExtension(m_fileName);
    m_fileSize = size;
    m_modificationTime = modified;
    return true;
}

bool CMediaInfo::Load(int refresh) {
    if (refresh)
        return RefreshFileState() && !IsProbed() && GetLoadState() == MediaLoadState::NotProbed;
    if (IsProbed())
        return false;
    SetLoadState(MediaLoadState::Probing);
    return true;
}

bool CMediaInfo::RefreshThrough(IMediaProber* prober) {
    // The qualified call runs the base check alone and bypasses the kind's override. A file that
    // fails it is finished, with the state the check has set.
    if (!CMediaInfo::RefreshFileState()) {
        SetProbed(1);
        return false;
    }
    // Counts as a successful refresh while the item stays unfinished and NotProbed, so a following
    // load still probes it.
    if (DefersHeaderRead()) {
        SetDecodeSkipped();
        return true;
    }
    if (!prober)
        return true;
    CMediaProbeResult result;
    if (!prober->ReadHeader(*this, result)) {
        LogWarning("document", "import of %s: its kind cannot read it", m_path.ToUtf8().c_str());
        SetLoadState(MediaLoadState::Unsupported);
        SetProbed(1);
        return false;
    }
    // The picture is dropped before OnProbed, so at this stage the kinds see facts only. The item
    // stays unfinished and the full probe can still follow.
    result.thumbnail.reset();
    OnProbed(result);
    StoreFacts(std::move(result));
    return true;
}

bool CMediaInfo::LoadThrough(IMediaProber* prober, int refresh) {
    if (refresh) {
        // With refresh the header read comes first and the full probe second, so OnProbed can run
        // twice for one load: first without a thumbnail, then with whatever picture the probe
        // delivered.
        if (!RefreshThrough(prober) || IsProbed() || GetLoadState() != MediaLoadState::NotProbed)
            return false;
    } else if (!CMediaInfo::Load(0)) {
        return false;
    }
    // With no prober the item is finished without media facts; after a refresh its state remains
    // NotProbed.
    if (!prober) {
        SetProbed(1);
        return false;
    }
    CMediaProbeResult result;
    if (!prober->Probe(*this, result)) {
        SetProbed(1);
        // The path is looked up again because the file may have vanished since the refresh, which
        // makes the item Missing instead of Unsupported.
        SetLoadState(FileExistsAt(m_path) ? MediaLoadState::Unsupported : MediaLoadState::Missing);
        return false;
    }
    // The order matters: the kind takes its parts while the result still has them, the facts are
    // stored next, and Loaded is set last, so whoever sees Loaded finds the facts complete and the
    // item finished.
    OnProbed(result);
    StoreFacts(std::move(result));
    SetProbed(1);
    SetLoadState(MediaLoadState::Loaded);
    return true;
}

bool CMediaInfo::ProbeWith(IMediaProber& prober, int refresh) {
    return LoadThrough(&prober, refresh);
}

void CMediaInfo::StoreFacts(CMediaProbeResult result) {
    result.thumbnail.reset();
    std::lock_guard<std::mutex> hold(m_resultLock);
    m_result = std::move(result);
    // Clearing the project's values keeps WriteJson from laying them over the facts just stored.
    m_projectFacts = Json::Value();
}

std::uint64_t CMediaInfo::GetFileSize() const {
    std::lock_guard<std::mutex> hold(m_resultLock);
    return m_fileSize;
}

std::int64_t CMediaInfo::GetModificationTime() const {
    std::lock_guard<std::mutex> hold(m_resultLock);
    return m_modificationTime;
}

CString CMediaInfo::GetModifiedTimeText() const {
    return FormatModifiedTime(GetModificationTime());
}

// Follows the success path of LoadThrough without looking at the file.
void CMediaInfo::TakeProbeResult(CMediaProbeResult result) {
    OnProbed(result);
    StoreFacts(std::move(result));
    SetProbed(1);
    SetLoadState(MediaLoadState::Loaded);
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

void CMediaInfo::WriteJson(Json::Value& object, int fileNamesOnly) const {
    // This getter and the ones below each take m_resultLock, which is not recursive, so they have
    // to run before the lock is held at the end.
    const CMediaProbeResult result = GetProbeResult();
    object["type"] = m_kind;
    object["src"] = (fileNamesOnly ? m_fileName : m_path).ToUtf8();
    object["width"] = result.width;
    object["height"] = result.height;
    object["size"] = Json::UInt64(GetFileSize());
    object["lastmodification"] = FormatModifiedTime(GetModificationTime()).ToUtf8();
    // Frames at 30 per second: whole seconds, then the truncated fraction.
    const double seconds = std::floor(result.duration);
    // A duration of 2.5 seconds gives 2 * 30 + 15 = 75.
    object["duration"] =
        Json::Int64(std::int64_t(seconds) * 30 + std::int64_t((result.duration - seconds) * 30));
    // Until a probe tells the facts, the project's are the truest there are.
    std::lock_guard<std::mutex> hold(m_resultLock);
    // These values replace the ones written above under the same names; "type" and "src" are not
    // among the kept keys and stay the item's own. After a probe the value is null, has no
    // members, and the loop does nothing.
    for (const std::string& key : m_projectFacts.getMemberNames())
        object[key] = m_projectFacts[key];
}

void CMediaInfo::ReadJson(const Json::Value& object, ProgressReporterFn reporter, void* context,
                          int percent, IMediaProber* prober) {
    {
        Json::Value facts(Json::objectValue);
        // isObject is tested first because isMember may only be asked of an object or null; any
        // other entry simply leaves no facts.
        for (const char* key : kProbedFactKeys)
            if (object.isObject() && object.isMember(key))
                facts[key] = object[key];
        std::lock_guard<std::mutex> hold(m_resultLock);
        // Has to happen before the load below: a successful probe clears these values, and storing
        // them afterwards would put the old facts over the new ones.
        m_projectFacts = std::move(facts);
    }
    if (reporter) {
        const CString text = GetMultiLanguage()->GetString(
            L"MediaInfo", L"IDS_MEDIA_INFO_DECODING_MEDIA", L"Decoding media file %s...");
        reporter(context, FillTextPlaceholders(text, {m_path}), percent);
    }
    // A given prober is used in place of the list's; without one, the virtual Load lets the kind
    // decide how to load.
    if (prober)
        ProbeWith(*prober, 1);
    else
        Load(1);
}

CString FormatModifiedTime(std::int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    // localtime_r fills the caller's own structure, so threads do not share a buffer. It fails
    // when the year does not fit.
    if (!localtime_r(&t, &local))
        return CString();
    char text[64] = {};
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return CString(Utf8ToWide(text));
}

// --- tooltips -----------------------------------------------------------------------------------

namespace {

CString InfoText(LPCWSTR key, LPCWSTR english) {
    return GetMultiLanguage()->GetString(L"MediaInfo", key, english);
}

// The media time: whole seconds, the truncated fraction in frames at 30 per second.
CTimeStamp SecondsToTimeCode(double seconds) {
    const double whole = std::floor(seconds);
    // 12.75 seconds give 12 whole seconds and 22 frames, as 0.75 * 30 = 22.5 is truncated.
    return CTimeStamp(std::int32_t(whole), std::int32_t((seconds - whole) * 30), 0, 30);
}

} // namespace

std::pair<CString, CString> CMediaInfo::NameRow() const {
    return {InfoText(L"IDS_MEDIA_INFO_NAME", L"Name:"), GetFileName()};
}

std::pair<CString, CString> CMediaInfo::SizeRow() const {
    return {InfoText(L"IDS_MEDIA_INFO_FILE_SIZE", L"File Size:"),
            FormatFileSize(GetFileSize(), false)};
}

std::pair<CString, CString> CMediaInfo::DurationRow() const {
    return {InfoText(L"IDS_MEDIA_INFO_DURATION", L"Duration:"),
            FormatTimeCode(SecondsToTimeCode(GetDuration()))};
}

CString CMediaInfo::TooltipFor(const std::vector<std::pair<CString, CString>>& rows) const {
    if (rows.empty())
        return CString();
    // The failed states below use the first row as the name row, so callers must put it first.
    // Items not yet probed or still probing fall through to the full table with whatever facts are
    // stored.
    const int state = GetLoadState();
    if (state == MediaLoadState::Missing)
        return rows[0].first + L"  " + rows[0].second + L"\n" +
               InfoText(L"IDS_MEDIA_INFO_FILE_MISSING", L"File not found.");
    if (state == MediaLoadState::Unreadable || state == MediaLoadState::Unsupported)
        return rows[0].first + L"  " + rows[0].second + L"\n" +
               InfoText(L"IDS_MEDIA_INFO_FILE_UNSUPPORTED", L"File not supported.");
    // With "Name:", "File Size:" and "Duration:" the longest label has 10 characters, so each
    // label is padded to 10 and followed by two blanks before its value.
    int width = 0;
    for (const auto& row : rows)
        width = std::max(width, row.first.GetLength());
    CString text;
    for (size_t i = 0; i < rows.size(); ++i) {
        text += PadRightWithSpaces(width, rows[i].first) + L"  " + rows[i].second;
        if (i + 1 < rows.size())
            text += L"\n";
    }
    return text;
}
