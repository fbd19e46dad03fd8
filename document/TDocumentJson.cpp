// The document's part of the project file: "mediabin", "timeline", the canvas settings and the
// global caption attributes.
#include "document/ElementFactories.h"
#include "document/JsonRead.h"
#include "document/MediaInfoManager.h"
#include "document/PauseBudget.h"
#include "document/ProjectFile.h"
#include "document/TDocument.h"
#include "document/TTrack.h"
#include "document/TimelineItems.h"
#include "platform/win/Clock.h"
#include "settings/Options.h"
#include "shell/MultiLanguage.h"

#include <algorithm>
#include <chrono>

namespace {

// Times in the "timeline" object are whole frame counts, as WriteJson stores them with
// ToFrameCount.
CTimeStamp DecodeFrames(const Json::Value& object, const char* key) {
    return CTimeStamp::FromFrameCount(JsonInt(object, key));
}

// The progress steps pause so that the progress window can be read; the whole load waits at most
// kLoadPauseBudgetMs, so that the pauses do not grow with the number of tracks. A step's text
// comes its pause after the one before: the work done since that one was shown is part of the
// pause, not added to it.
class LoadProgress {
public:
    // The clock starts at construction, so the work done before the first Report already counts
    // towards that step's pause.
    LoadProgress(ProgressReporterFn reporter, void* context)
        : m_reporter(reporter), m_context(context), m_pauses(kLoadPauseBudgetMs),
          m_lastShown(CurrentClock().Now()) {}
    void Report(DWORD pause, const wchar_t* key, const wchar_t* english, int percent) {
        // The budget may grant less than was asked for. A grant of zero skips the wait, but the
        // text is still shown.
        if (const DWORD granted = m_pauses.Take(pause)) {
            // With 100 ms granted and 70 ms of work since the last text, this sleeps for 30 ms;
            // after 150 ms of work it does not sleep.
            const auto due = m_lastShown + std::chrono::milliseconds(granted);
            if (CurrentClock().Now() < due)
                CurrentClock().SleepUntil(due);
        }
        // Taken after the sleep and before the reporter runs, so time spent inside the reporter is
        // part of the next pause.
        m_lastShown = CurrentClock().Now();
        if (m_reporter)
            m_reporter(m_context, GetMultiLanguage()->GetString(L"Deserialization", key, english),
                       percent);
    }

private:
    ProgressReporterFn m_reporter;
    void* m_context;
    // One budget serves the whole load, because ReadProject makes a single LoadProgress and uses
    // it for its own steps.
    PauseBudget m_pauses;
    std::chrono::nanoseconds m_lastShown;
};

} // namespace

void CTDocument::WriteCanvasJson(Json::Value& root) const {
    const CCanvasDimensionSettings& c = *m_canvas;
    Json::Value canvas(Json::objectValue);
    canvas["width"] = c.width;
    canvas["height"] = c.height;
    // A constant, not a setting: ReadCanvasJson does not read it back.
    canvas["editrate"] = 30;
    canvas["lockratio"] = c.lockRatio ? 1 : 0;
    canvas["backgroundcolor"] = ColourJson(c.backgroundColor);
    Json::Value scale(Json::objectValue);
    scale["scalefitchecked"] = c.fitChecked ? 1 : 0;
    scale["scaletype"] = c.scaleType;
    scale["scalevalue"] = c.scaleValue;
    scale["scaletext"] = c.scaleText.ToUtf8();
    canvas["scale"] = std::move(scale);
    root["canvassetting"] = std::move(canvas);
}

// Width and height fall back to their current values when the key is missing. The other fields are
// given no such fallback and are overwritten.
void CTDocument::ReadCanvasJson(const Json::Value& canvas) {
    CCanvasDimensionSettings& c = *m_canvas;
    // A project file may hold any size: kept to what the display-area dialog allows, so that
    // zooming and centring never divide by zero and no absurd frame is allocated.
    c.width = ClampDisplayAreaSide(JsonInt(canvas, "width", c.width));
    c.height = ClampDisplayAreaSide(JsonInt(canvas, "height", c.height));
    c.lockRatio = JsonBool(canvas, "lockratio") ? 1 : 0;
    c.backgroundColor = ColourOf(JsonMember(canvas, "backgroundcolor"));
    const Json::Value& scale = JsonMember(canvas, "scale");
    c.fitChecked = JsonBool(scale, "scalefitchecked") ? 1 : 0;
    c.scaleType = JsonInt(scale, "scaletype");
    c.scaleValue = JsonInt(scale, "scalevalue");
    c.scaleText = JsonString(scale, "scaletext");
}

void CTDocument::WriteJson(Json::Value& root, int isZip) const {
    if (m_mediaBin)
        m_mediaBin->WriteJson(root, isZip);
    else
        root["mediabin"] = Json::Value(Json::arrayValue);
    Json::Value timeline(Json::objectValue);
    // Only the length is kept, not the start: a range from frame 30 to 330 is stored as 300 and
    // loads as 0 to 300.
    timeline["duration"] = m_end.Minus(m_begin).ToFrameCount();
    // A missing handle or playhead is stored as frame 0, so the key is present either way.
    timeline["leftselection"] = m_leftHandle ? m_leftHandle->GetTime().ToFrameCount() : 0;
    timeline["rightselection"] = m_rightHandle ? m_rightHandle->GetTime().ToFrameCount() : 0;
    timeline["playhead"] = m_playhead ? m_playhead->GetTime().ToFrameCount() : 0;
    // Loading does not use this count; ReadProject goes by the size of the "tracks" array.
    timeline["trackcount"] = GetChildCount();
    Json::Value tracks(Json::arrayValue);
    // The class name is needed: an unqualified call would pick this same method and recurse
    // without end.
    CTContainer::WriteJson(tracks, isZip);
    timeline["tracks"] = std::move(tracks);
    root["timeline"] = std::move(timeline);
}

void CTDocument::ReadJson(const Json::Value& root, ProgressReporterFn reporter, void* context,
                          const CString& projectPath) {
    ReadProject(root, reporter, context, projectPath, false);
}

void CTDocument::ReadJsonV3(const Json::Value& root, ProgressReporterFn reporter, void* context,
                            const CString& projectPath) {
    ReadProject(root, reporter, context, projectPath, true);
}

// Shared by both entry points; version3 only chooses which read method each track gets.
void CTDocument::ReadProject(const Json::Value& root, ProgressReporterFn reporter, void* context,
                             const CString& projectPath, bool version3) {
    m_isZip = JsonBool(JsonMember(root, "projectsetting"), "iszip") ? 1 : 0;
    LoadProgress progress(reporter, context);

    progress.Report(100, L"IDS_LOAD_PROJECT_CANVAS_SETTING", L"Loading canvas settings...", 2);
    ReadCanvasJson(JsonMember(root, "canvassetting"));

    progress.Report(100, L"IDS_LOAD_PROJECT_CAPTION_ATTR", L"Loading caption attributes...", 3);
    // The lock lasts only for this block, so it is released before the slow decoding of media
    // begins. If the group cannot be locked, the caption attributes are left as they were.
    if (COptions* options = GetOptions()) {
        // The main thread may read the group meanwhile.
        LockedHolderGuard<CCaptionOptions> guard(options->GetCaptionOptions());
        if (CCaptionOptions* captions = guard.LockOptionsGroup())
            ReadCaptionAttributesJson(JsonMember(root, "globalcaptionattributes"), *captions);
    }

    progress.Report(100, L"IDS_LOAD_PROJECT_DECODING_START", L"Decoding media files...", 4);
    // The media bin and the tracks get the plain reporter, not the LoadProgress, so what they
    // report does not draw on its pause budget.
    if (m_mediaBin)
        m_mediaBin->ReadJson(JsonMember(root, "mediabin"), reporter, context, projectPath);
    progress.Report(100, L"IDS_LOAD_PROJECT_DECODING_COMPLETED",
                    L"Decoding of media files has completed.", 95);

    progress.Report(500, L"IDS_LOAD_PROJECT_RECOVER_LAYOUT", L"Recovering document layout...", 95);
    const Json::Value& timeline = JsonMember(root, "timeline");
    // The start goes back to zero because the file holds only a duration, which then serves
    // directly as the end.
    m_begin = CTimeStamp();
    m_end = DecodeFrames(timeline, "duration");
    if (m_leftHandle)
        m_leftHandle->SetTime(DecodeFrames(timeline, "leftselection"));
    if (m_rightHandle)
        m_rightHandle->SetTime(DecodeFrames(timeline, "rightselection"));
    if (m_playhead)
        m_playhead->SetTime(DecodeFrames(timeline, "playhead"));

    const Json::Value& tracks = JsonMember(timeline, "tracks");
    const Json::ArrayIndex n = JsonSize(tracks);
    // Renumbered once at the end: after every track it made loading quadratic.
    const int firstLoaded = GetChildCount();
    for (Json::ArrayIndex i = 0; i < n; ++i) {
        // The percentage climbs by one per track from 95 and stays at 100 from the sixth on: index
        // 3 gives 98, index 5 and above give 100.
        progress.Report(100, L"IDS_LOAD_PROJECT_LAYOUT_START", L"Loading document layout...",
                        static_cast<int>(std::min<Json::ArrayIndex>(95 + i, 100)));
        const Json::Value& entry = JsonAt(tracks, i);
        // The virtual flag is needed at creation, so it is taken from the entry before the track
        // reads the rest of it.
        std::shared_ptr<CTTrack> track =
            CreateTrackElement(this, JsonBool(entry, "isvirtual") ? 1 : 0);
        if (version3)
            track->ReadJsonV3(entry, reporter, context, projectPath);
        else
            track->ReadJson(entry, reporter, context, projectPath);
        // Added only once fully read. The qualified call goes straight to the container's version,
        // past any handling this class has for a new track; the names are put right after the
        // loop.
        CTContainer::AddChild(track);
    }
    RenumberLoadedTrackNames(firstLoaded);
}
