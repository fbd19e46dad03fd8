/*
 * Drives one recording session from set-up through capture to the saved file. The setters fill a
 * record that both capture libraries are given, and starting, pausing and stopping go through
 * functions those libraries export. Saving hands the captured files to a worker thread, which
 * either moves the video or mixes the sound and muxes it with the video, and reports to the main
 * window by messages. The record holds bare pointers into strings and buffers kept as members, so
 * these must outlive its use. The phase is shared with the worker, and a cancel is one of its
 * values.
 */
#include "recorder/Transcribe.h"

#include "engine_api/Engine.h"
#include "engine_api/FormatIds.h"
#include "engine_api/JobOptions.h"
#include "engine_api/StreamInfo.h"
#include "platform/gdiplus/Image.h"
#include "platform/mfc/CommonDialogs.h"
#include "platform/mfc/MessageBox.h"
#include "platform/win/Clock.h"
#include "platform/win/DebugOutput.h"
#include "platform/win/FileSystem.h"
#include "platform/win/Log.h"
#include "platform/win/Module.h"
#include "platform/win/NativePath.h"
#include "platform/win/Paths.h"
#include "platform/win/TextConversion.h"
#include "recorder/FileMove.h"
#include "recorder/InputOptions.h"
#include "recorder/KestraCaptureApp.h"
#include "recorder/LangText.h"
#include "recorder/MyMessageBox.h"
#include "recorder/Options.h"
#include "recorder/RecordOptions.h"
#include "recorder/TickTimer.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace recorder {

namespace {

constexpr const char* kLog = "recorder";
constexpr const wchar_t* kSection = L"TranscribeDlg";

// Guards the folder between SetLibraryFolder and a session that is loading its libraries. An empty
// folder means the program's own.
std::mutex g_libraryFolderMutex;
std::wstring g_libraryFolder;

std::wstring LibraryFolder() {
    std::lock_guard lock(g_libraryFolderMutex);
    return g_libraryFolder.empty() ? GetProgramFolder() : g_libraryFolder;
}

CaptionFontRecord FontRecordOf(const LOGFONTW& font) {
    CaptionFontRecord record{};
    record.height = font.lfHeight;
    record.width = font.lfWidth;
    record.escapement = font.lfEscapement;
    record.orientation = font.lfOrientation;
    record.weight = font.lfWeight;
    record.italic = font.lfItalic;
    record.underline = font.lfUnderline;
    record.strikeOut = font.lfStrikeOut;
    record.charSet = font.lfCharSet;
    record.outPrecision = font.lfOutPrecision;
    record.clipPrecision = font.lfClipPrecision;
    record.quality = font.lfQuality;
    record.pitchAndFamily = font.lfPitchAndFamily;
    // The face name may fill its array without a terminator, so the search for its end is bounded
    // by LF_FACESIZE. At most 31 UTF-16 units are copied; the rest of the record's name keeps the
    // zeros of the initialiser.
    const std::wstring_view face(font.lfFaceName, wcsnlen(font.lfFaceName, LF_FACESIZE));
    const std::u16string name = WideToUtf16(face);
    std::copy_n(name.begin(), std::min<std::size_t>(name.size(), 31), record.faceName);
    return record;
}

// Gives the record's view of a string without copying it. The pointer is good only while the
// string lives unchanged, which is why callers pass strings held as members, not locals.
const uint16_t* Units(const std::u16string& text) {
    return reinterpret_cast<const uint16_t*>(text.c_str());
}

std::filesystem::path PathOf(const uint16_t* text) {
    // A null or empty name becomes an empty path, so callers can pass a block's name before it has
    // been filled in.
    if (!text || !*text)
        return {};
    return NativePath(Utf16ToWide(reinterpret_cast<const char16_t*>(text)));
}

int FramesPerSecond(int selection) {
    static constexpr int kRates[] = {120, 60, 30, 15, 10, 1};
    // Selection 2 gives 30; a value outside 0 to 5, such as -1 or 6, falls back to 120.
    return selection >= 0 && selection < 6 ? kRates[selection] : 120;
}

struct RecorderSettings {
    CString tempFolder;
    CString outputFolder;
    int frameRateSel = 0;
    int linkedRegion = 0;
};

// Copies the values out of one option group after another, so callers work on a snapshot. Without
// an app or its options the defaults stand: empty folders and selection 0, which FramesPerSecond
// turns into 120.
RecorderSettings ReadSettings() {
    RecorderSettings settings;
    CKestraCaptureApp* app = GetKestraCaptureApp();
    COptions* options = app ? app->GetOptions() : nullptr;
    if (!options)
        return settings;
    WithGroup<CGeneralOptions>(*options, &COptions::GetGeneralOptions, [&](CGeneralOptions& g) {
        settings.tempFolder = g.GetTempFolder();
        settings.outputFolder = g.GetOutputFolder();
    });
    WithGroup<CInputOptions>(*options, &COptions::GetInputOptions, [&](CInputOptions& input) {
        settings.frameRateSel = input.GetVideoFrameRateSel();
    });
    WithGroup<CRecordOptions>(*options, &COptions::GetRecordOptions, [&](CRecordOptions& r) {
        settings.linkedRegion = r.GetWndLinkedRegionWnd();
    });
    return settings;
}

void StoreOutputFolder(const CString& folder) {
    CKestraCaptureApp* app = GetKestraCaptureApp();
    if (COptions* options = app ? app->GetOptions() : nullptr)
        WithGroup<CGeneralOptions>(*options, &COptions::GetGeneralOptions,
                                   [&](CGeneralOptions& g) { g.SetOutputFolder(folder); });
}

bool IsRegularOrMissing(const std::filesystem::path& path) {
    struct stat info {};
    // lstat looks at the entry itself, so a symbolic link is refused as a target, and so is a
    // directory. A failed lookup passes only when the name does not exist, not when, for example,
    // access is denied.
    if (lstat(path.c_str(), &info) != 0)
        return errno == ENOENT;
    return S_ISREG(info.st_mode);
}

// A dangling symbolic link counts as existing, since lstat does not follow it; DefaultTarget
// therefore passes over its name.
bool Exists(const std::filesystem::path& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

// Shows the start-up cursor while it lives.
class CBusyCursor {
public:
    CBusyCursor() : m_previous(SetCursor(LoadCursor(nullptr, IDC_APPSTARTING))) {}
    ~CBusyCursor() { SetCursor(m_previous ? m_previous : LoadCursor(nullptr, IDC_ARROW)); }
    CBusyCursor(const CBusyCursor&) = delete;
    CBusyCursor& operator=(const CBusyCursor&) = delete;

private:
    HCURSOR m_previous;
};

} // namespace

// The functions looked up by name in the two libraries. They are null until InitRecorders finds
// them, and Call turns a null one into no action, so the destructor can stop and free after a
// start that failed part way.
struct CTranscribe::Exports {
    RecorderInitProc initVideo = nullptr;
    RecorderStepProc startVideo = nullptr;
    RecorderStepProc pauseVideo = nullptr;
    RecorderStepProc stopVideo = nullptr;
    RecorderStepProc mergeVideoAndAudio = nullptr;
    RecorderStepProc freeVideo = nullptr;
    RecorderProgressWindowProc setProgressHwnd = nullptr;
    RecorderStepProc waitVideo = nullptr;
    RecorderFailureProc videoFailure = nullptr; // optional
    RecorderInitProc initAudio = nullptr;
    RecorderStepProc startAudio = nullptr;
    RecorderStepProc pauseAudio = nullptr;
    RecorderStepProc stopAudio = nullptr;
    RecorderStepProc waitAudio = nullptr;

    static void Call(RecorderStepProc proc) {
        if (proc)
            proc();
    }
};

const char16_t CTranscribe::kEmpty[1] = {0};
std::atomic<int> CTranscribe::s_paused{0};

void CTranscribe::SetLibraryFolder(const std::wstring& folder) {
    std::lock_guard lock(g_libraryFolderMutex);
    g_libraryFolder = folder;
}

CTranscribe::CTranscribe() : m_exports(std::make_unique<Exports>()) {
    const auto* empty = reinterpret_cast<const uint16_t*>(kEmpty);
    m_record.tempFolder = empty;
    m_record.targetPath = empty;
    m_record.thirdString = empty;
    m_record.audio = 1;
    m_record.webcamSizePercent = 10;
    m_record.webcamPosition = 9;
    m_record.caption.position = 1;
    m_record.caption.text = empty;
    m_record.caption.textColor = 0x00FF00;
    m_record.watermark.position = 1;
    m_record.watermark.opacity = 100;
    m_record.watermark.imagePath = empty;
    m_record.timeStamp.position = 1;
    m_record.timeStamp.textColor = 0x00FF00;
    m_record.monitorCount = 1;
    // The flag is static and so shared by sessions; a new one clears what the last one left.
    s_paused.store(0);
}

void CTranscribe::SetCaption(int on, const LOGFONTW& font, const CString& text, int position,
                             COLORREF textColor, COLORREF backgroundColor,
                             int backgroundTransparent) {
    // An empty text returns before anything is written, so the caption block keeps its former
    // values, the shown flag included.
    if (text.IsEmpty())
        return;
    m_captionText = WideToUtf16(std::wstring_view(text.GetString()));
    CaptureCaptionBlock& caption = m_record.caption;
    caption.shown = on;
    caption.backgroundTransparent = backgroundTransparent;
    caption.position = position;
    // Points into m_captionText. Assigning that string may move its buffer, so the pointer has to
    // be taken again after each assignment.
    caption.text = Units(m_captionText);
    caption.font = FontRecordOf(font);
    caption.textColor = textColor;
    caption.backgroundColor = backgroundColor;
}

void CTranscribe::SetTimeStamp(int on, const LOGFONTW& font, int position, COLORREF textColor,
                               COLORREF backgroundColor, int backgroundTransparent) {
    CaptureTimeStampBlock& stamp = m_record.timeStamp;
    stamp.shown = on;
    stamp.backgroundTransparent = backgroundTransparent;
    stamp.position = position;
    stamp.font = FontRecordOf(font);
    stamp.textColor = textColor;
    stamp.backgroundColor = backgroundColor;
}

void CTranscribe::SetWatermark(int on, int position, const CString& imagePath, int, int opacity) {
    // A path that is empty or names nothing leaves the block as it was. Whether the file decodes
    // as a picture is settled later, in InitRecorders.
    if (imagePath.IsEmpty() || !Exists(NativePath(imagePath.GetString())))
        return;
    m_watermarkPathText = WideToUtf16(std::wstring_view(imagePath.GetString()));
    CaptureWatermarkBlock& mark = m_record.watermark;
    mark.shown = on;
    mark.position = position;
    mark.opacity = opacity;
    mark.imagePath = Units(m_watermarkPathText);
}

void CTranscribe::SetRegion(int x, int y, int width, int height, int constant1, int constant2) {
    m_region[0] = x;
    m_region[1] = y;
    m_region[2] = width;
    m_region[3] = height;
    m_region[4] = constant1;
    m_region[5] = constant2;
}

void CTranscribe::SetWebcamOverlay(int on, RecorderWebcamOverlayProc callback, void* context,
                                   int position, int sizePercent) {
    // The switch, callback and context are held aside, and InitRecorders passes the callback and
    // context on only when the overlay is on. Position and size go straight into the record.
    m_webcam = on;
    m_webcamCallback = callback;
    m_webcamContext = context;
    m_record.webcamPosition = position;
    m_record.webcamSizePercent = sizePercent;
}

void CTranscribe::SetMicLostCallback(RecorderMicrophoneLostProc callback, void* context) {
    m_record.microphoneLostCallback = callback;
    m_record.microphoneLostContext = context;
}

void CTranscribe::SetGpu(int useGpu, int gpuType) {
    m_useGpu = useGpu;
    // Turning the GPU off keeps the kind chosen earlier.
    if (useGpu)
        m_gpuType = gpuType;
}

bool CTranscribe::MakeWorkingFolder() {
    // A session has one working folder; one already made or adopted is reused.
    if (!m_workingFolder.empty())
        return true;
    const RecorderSettings settings = ReadSettings();
    std::filesystem::path base = settings.tempFolder.IsEmpty()
                                     ? std::filesystem::temp_directory_path()
                                     : NativePath(settings.tempFolder.GetString());
    // mkdtemp writes the real name over the six X characters in this buffer, so the string has to
    // be writable and holds the folder's path afterwards.
    std::string pattern = (base / "reelcapture-XXXXXX").string();
    // mkdtemp makes the folder exclusively, readable by the user only.
    if (!mkdtemp(pattern.data())) {
        LogError(kLog, "cannot make a working folder in %s: %s", base.c_str(),
                 std::strerror(errno));
        return false;
    }
    m_workingFolder = pattern;
    m_workingFolderText = WideToUtf16(WidePath(m_workingFolder));
    // Claims the folder for this session; Adopt takes a folder over only when it can hold such a
    // claim.
    m_workingFolderClaim = CWorkingFolderClaim(m_workingFolder);
    return true;
}

// Lets the ordinary save run on files found in a folder, by putting their names into the blocks.
// It needs a held claim, a video file and a session without a working folder; otherwise it returns
// false before changing anything in the session.
bool CTranscribe::Adopt(const std::filesystem::path& folder) {
    CWorkingFolderClaim claim(folder);
    const WorkingFiles files = FindWorkingFiles(folder);
    if (!claim.Held() || files.video.empty() || !m_workingFolder.empty())
        return false;
    m_workingFolder = folder;
    m_workingFolderText = WideToUtf16(WidePath(folder));
    m_workingFolderClaim = std::move(claim);
    if (!m_record.sound)
        m_record.sound = new RecorderAudioBlock{};
    if (!m_record.video) {
        m_record.video = new RecorderVideoBlock{};
        pthread_mutex_init(&m_record.video->originLock, nullptr);
    }
    // The two arrays run in parallel, so their order must match. The converted names are kept in
    // m_adoptedTexts because the blocks only point at them.
    const std::filesystem::path* paths[] = {&files.video, &files.microphone, &files.systemSound};
    const uint16_t** names[] = {&m_record.video->videoFile, &m_record.sound->microphoneFile,
                                &m_record.sound->systemSoundFile};
    for (int i = 0; i < 3; ++i) {
        m_adoptedTexts[i] = WideToUtf16(WidePath(*paths[i]));
        *names[i] = Units(m_adoptedTexts[i]);
    }
    m_record.tempFolder = Units(m_workingFolderText);
    // The sound flags follow from the files found, so a folder with a video alone takes the plain
    // move in StartSaveWorker.
    m_microphone = files.microphone.empty() ? 0 : 1;
    m_systemSound = files.systemSound.empty() ? 0 : 1;
    m_audio = (m_microphone || m_systemSound) ? 1 : 0;
    // Marks the capture as over: StopAndSave then returns at once and the destructor does not ask
    // about discarding.
    m_finished = 1;
    LogInfo(kLog, "taking over the recording left in %s", folder.c_str());
    return true;
}

int CTranscribe::SaveAdopted(CWnd* mainWindow) {
    // A second call is refused once a worker exists: StartSaveWorker assigns to m_worker, and
    // assigning over a joinable std::thread terminates the program.
    if (m_workingFolder.empty() || m_worker.joinable())
        return 0;
    m_mainWindow = mainWindow;
    StartSaveWorker(DefaultTarget());
    return 1;
}

void CTranscribe::RemoveWorkingFolder() {
    // NoteSaveFailure sets the flag, so after a failed save the folder outlives the session.
    if (m_workingFolder.empty() || m_keepWorkingFolder.load())
        return;
    std::error_code error;
    // remove_all removes links themselves, never what they point at.
    m_workingFolderClaim = CWorkingFolderClaim();
    std::filesystem::remove_all(m_workingFolder, error);
    if (error)
        LogWarning(kLog, "the working folder %s stays: %s", m_workingFolder.c_str(),
                   error.message().c_str());
    m_workingFolder.clear();
}

// Prepares capture in stages: working folder, record, video library, sound library. A failing
// stage returns 0 at once, the library stages leaving a text in m_startFailure, and
// m_librariesReady becomes 1 only after both libraries were initialised. What was loaded or
// allocated before a failure stays for the destructor to release.
int CTranscribe::InitRecorders() {
    const RecorderSettings settings = ReadSettings();
    m_audio = (m_systemSound || m_microphone) ? 1 : 0;
    m_finished = 0;
    s_paused.store(0);

    if (!m_record.sound)
        m_record.sound = new RecorderAudioBlock{};
    if (!m_record.video) {
        m_record.video = new RecorderVideoBlock{};
        pthread_mutex_init(&m_record.video->originLock, nullptr);
    }
    RecorderVideoBlock& video = *m_record.video;
    RecorderAudioBlock& sound = *m_record.sound;
    const auto* empty = reinterpret_cast<const uint16_t*>(kEmpty);
    // DeleteWorkingFiles skips empty names, so a start that fails before a name is filled in
    // deletes nothing.
    video.videoFile = empty;
    sound.microphoneFile = empty;
    sound.systemSoundFile = empty;

    m_targetText.clear();
    m_record.targetPath = empty;
    if (!MakeWorkingFolder())
        return 0;
    m_record.tempFolder = Units(m_workingFolderText);

    video.constant00 = 0;
    sound.constant28 = 0;
    m_record.reserved = 0;

    CaptureWatermarkBlock& mark = m_record.watermark;
    if (!mark.imagePath || !*mark.imagePath)
        mark.shown = 0;
    // The picture is decoded once and reused by a later call. Locking it as 32-bit premultiplied
    // pixels gives four bytes a pixel whatever the file's own format: a row of 101 pixels takes
    // 404 bytes.
    if (mark.shown && !mark.picture) {
        auto bitmap = Gdiplus::Bitmap::FromFile(
            m_watermarkPathText.empty() ? L"" : Utf16ToWide(m_watermarkPathText).c_str());
        Gdiplus::BitmapData data;
        if (bitmap && bitmap->GetLastStatus() == Gdiplus::Ok && bitmap->GetWidth() > 0) {
            const Gdiplus::Rect all(0, 0, static_cast<INT>(bitmap->GetWidth()),
                                    static_cast<INT>(bitmap->GetHeight()));
            if (bitmap->LockBits(&all, Gdiplus::ImageLockModeRead, Gdiplus::PixelFormat32bppPARGB,
                                 &data) == Gdiplus::Ok) {
                const int rowBytes = static_cast<int>(data.Width) * 4;
                m_watermarkPixels.resize(static_cast<std::size_t>(rowBytes) * data.Height);
                // Rows are copied one at a time because Stride may be larger than the bytes used,
                // or negative. The packed copy lives in a member, so it remains when the bitmap is
                // gone.
                for (UINT row = 0; row < data.Height; ++row)
                    std::memcpy(m_watermarkPixels.data() + static_cast<std::size_t>(row) * rowBytes,
                                static_cast<const std::uint8_t*>(data.Scan0) +
                                    static_cast<std::ptrdiff_t>(row) * data.Stride,
                                static_cast<std::size_t>(rowBytes));
                bitmap->UnlockBits(&data);
                m_watermarkPicture = std::make_unique<RecorderPicture>(RecorderPicture{
                    static_cast<int32_t>(data.Width), static_cast<int32_t>(data.Height), rowBytes,
                    0, m_watermarkPixels.data()});
                mark.picture = m_watermarkPicture.get();
            }
        }
        if (!mark.picture) {
            LogWarning(kLog, "the watermark picture does not decode: it is left out");
            mark.shown = 0;
        }
    }

    m_record.constant1C = 1;
    m_record.constant20 = 0;

    // Makes the width even, 801 becoming 800, in m_region itself. Start builds the border from the
    // same array, so the border and the video agree.
    if (m_region[2] % 2 != 0)
        m_region[2] -= 1;
    // Both coordinates are written under the lock, so a reader that takes it never sees the x of
    // one position with the y of another.
    pthread_mutex_lock(&video.originLock);
    video.x = m_region[0];
    video.y = m_region[1];
    pthread_mutex_unlock(&video.originLock);
    video.constant08 = m_region[4];
    video.constant0C = m_region[5];
    video.width = m_region[2];
    video.height = m_region[3];

    video.constant30 = 200;
    video.constant20 = 7000;
    video.constant24 = 5;
    video.constant2C = 1;
    video.framesPerSecond = FramesPerSecond(settings.frameRateSel);

    sound.channels = 2;
    sound.bitsPerSample = 16;
    sound.samplesPerSecond = 48000;
    sound.constant18 = 1;
    sound.constant10 = 100;
    sound.constant14 = 0;

    m_record.audio = m_audio;
    sound.recordSystemSound = m_systemSound;
    sound.recordMicrophone = m_microphone;
    sound.systemSoundAbsent = 0;
    video.constant28 = 0;
    sound.microphoneDevice = m_soundDevice;

    m_record.webcamOverlay = m_webcam;
    m_record.webcamCallback = m_webcam ? m_webcamCallback : nullptr;
    m_record.webcamContext = m_webcam ? m_webcamContext : nullptr;
    m_record.monitorCount = m_monitorCount;
    video.useHardwareEncoder = m_useGpu;
    video.hardwareEncoderKind = m_gpuType;
    m_record.engineValue = m_engineValue;

    const std::wstring folder = LibraryFolder();
    // A library loaded by an earlier call is kept, so the single FreeLibrary in the destructor
    // balances the load.
    if (!m_videoLibrary)
        m_videoLibrary = LoadLibraryFromFolder(L"" RF_SCREEN_CAPTURE_LIBRARY, folder);
    if (!m_videoLibrary) {
        OutputDebugStringW(L"GrabixRecorder.dll--load failed!\n");
        m_startFailure = L"The screen capture library cannot be loaded.";
        return 0;
    }
    Exports& e = *m_exports;
    // GetProcAddress returns an untyped address, and the cast takes its type from the slot. The
    // compiler cannot check that an export fits its slot, so each pair below has to be right by
    // hand. A missing export leaves the slot null.
    const auto find = [](HMODULE module, const char* name, auto& slot) {
        slot =
            reinterpret_cast<std::remove_reference_t<decltype(slot)>>(GetProcAddress(module, name));
    };
    find(m_videoLibrary, RF_EXPORT_INIT_VIDEO_RECORDER, e.initVideo);
    find(m_videoLibrary, RF_EXPORT_START_VIDEO_RECORDER, e.startVideo);
    find(m_videoLibrary, RF_EXPORT_PAUSE_VIDEO_RECORDER, e.pauseVideo);
    find(m_videoLibrary, RF_EXPORT_STOP_VIDEO_RECORDER, e.stopVideo);
    find(m_videoLibrary, RF_EXPORT_MERGE_VIDEO_AND_AUDIO, e.mergeVideoAndAudio);
    find(m_videoLibrary, RF_EXPORT_FREE_VIDEO_RECORDER, e.freeVideo);
    find(m_videoLibrary, RF_EXPORT_SET_PROGRESS_HWND, e.setProgressHwnd);
    find(m_videoLibrary, RF_EXPORT_WAIT_VIDEO_STOP_EVENT_END, e.waitVideo);
    find(m_videoLibrary, RF_EXPORT_GET_VIDEO_RECORDER_FAILURE, e.videoFailure);
    if (e.initVideo)
        e.initVideo(&m_record);
    // setProgressHwnd is not required here, because StartSaveWorker tests it before the call.
    if (!e.initVideo || !e.startVideo || !e.pauseVideo || !e.stopVideo || !e.mergeVideoAndAudio ||
        !e.freeVideo || !e.waitVideo) {
        OutputDebugStringW(L"GrabixRecorder.dll--init failed!\n");
        m_startFailure = L"The screen capture library lacks some of its functions.";
        return 0;
    }
    // A library that cannot record says why (in a Wayland session: the screen share was
    // refused or cancelled).
    if (const CString failure = GetCaptureFailure(); !failure.IsEmpty()) {
        OutputDebugStringW(L"GrabixRecorder.dll--init failed!\n");
        m_startFailure = failure;
        return 0;
    }
    if (!m_soundLibrary)
        m_soundLibrary = LoadLibraryFromFolder(L"" RF_SOUND_CAPTURE_LIBRARY, folder);
    if (!m_soundLibrary) {
        m_startFailure = L"The sound capture library cannot be loaded.";
        return 0;
    }
    find(m_soundLibrary, RF_EXPORT_INIT_AUDIO_RECORDER, e.initAudio);
    find(m_soundLibrary, RF_EXPORT_START_AUDIO_RECORDER, e.startAudio);
    find(m_soundLibrary, RF_EXPORT_PAUSE_AUDIO_RECORDER, e.pauseAudio);
    find(m_soundLibrary, RF_EXPORT_STOP_AUDIO_RECORDER, e.stopAudio);
    find(m_soundLibrary, RF_EXPORT_WAIT_AUDIO_STOP_EVENT_END, e.waitAudio);
    if (!e.initAudio || !e.startAudio || !e.pauseAudio || !e.stopAudio || !e.waitAudio) {
        OutputDebugStringW(L"GrabixAudioRecorder.dll--init failed!\n");
        m_startFailure = L"The sound capture library lacks some of its functions.";
        return 0;
    }
    e.initAudio(&m_record);
    m_librariesReady = 1;
    return 1;
}

// A missing export and a null text both give an empty string, which InitRecorders takes as no
// failure.
CString CTranscribe::GetCaptureFailure() const {
    const uint16_t* text = m_exports->videoFailure ? m_exports->videoFailure() : nullptr;
    return text ? CString(Utf16ToWide(reinterpret_cast<const char16_t*>(text)).c_str()) : CString();
}

int CTranscribe::Start(CWnd* mainWindow) {
    m_mainWindow = mainWindow;
    const int ready = InitRecorders();
    if (ready)
        StartRecorders();
    else
        m_finished = 1; // nothing records, so there is nothing to ask about or discard

    m_border.SetBounds(m_monitorRect);
    // Read after InitRecorders, which may have lowered the width by one.
    const RECT region{m_region[0], m_region[1], m_region[0] + m_region[2],
                      m_region[1] + m_region[3]};
    if (m_border.Create(region)) {
        // The border now holds a pointer to the video block, which FreeBlocks has to take away
        // again.
        m_border.SetVideoBlock(m_record.video);
        m_border.ShowWindow(SW_SHOW);
    } else {
        LogError(kLog, "the recording border cannot be made");
    }
    if (ReadSettings().linkedRegion)
        PlacePanel();
    return ready;
}

// Tries below, above, left and then right of the region and takes the first side with enough room
// on the monitor; with none, the panel stays where it is. On a monitor 1080 high, a region from
// 150 to 1000 leaves 80 below, too little for a panel 100 high, so the panel goes above, at 50.
void CTranscribe::PlacePanel() {
    if (!m_mainWindow || !m_mainWindow->GetSafeHwnd())
        return;
    m_mainWindow->GetWindowRect(&m_panelRect);
    const RECT r{m_region[0], m_region[1], m_region[0] + m_region[2], m_region[1] + m_region[3]};
    const RECT& m = m_monitorRect;
    const int pw = m_panelRect.right - m_panelRect.left;
    const int ph = m_panelRect.bottom - m_panelRect.top;
    // The panel lines up with the region's left edge unless it would pass the monitor's right
    // edge. With the monitor ending at 1920, a region from 1700 to 1900 and a panel 400 wide, 2100
    // is too far, so the right edges meet and left is 1500.
    const int alignedLeft = r.left + pw > m.right ? r.right - pw : r.left;
    int left = 0;
    int top = 0;
    if (m.bottom - r.bottom >= ph) {
        top = r.bottom;
        left = alignedLeft;
    } else if (r.top - m.top >= ph) {
        top = r.top - ph;
        left = alignedLeft;
    } else if (r.left - m.left >= pw) {
        left = r.left - pw;
        top = r.top;
    } else if (m.right - r.right >= pw) {
        left = r.right;
        top = r.top;
    } else {
        return;
    }
    m_mainWindow->SetWindowPos(nullptr, left, top, 0, 0, SWP_NOSIZE);
}

void CTranscribe::StartRecorders() {
    Exports::Call(m_exports->startVideo);
    if (m_record.audio == 1)
        Exports::Call(m_exports->startAudio);
    m_startClock = CurrentClock().Now().count();
    // Made after the recorders were started, so no tick precedes them. The timer keeps a reference
    // to s_paused, whose static storage meets the need for a flag that outlives it.
    m_timer = std::make_unique<CTickTimer>(m_mainWindow ? m_mainWindow->GetSafeHwnd() : nullptr,
                                           WM_RECORDER_TICK, s_paused);
}

void CTranscribe::TimerProc(HWND target) {
    if (!s_paused.load())
        SendMessage(target, WM_RECORDER_TICK, 0, 0);
}

double CTranscribe::GetElapsedSeconds() const {
    // The clock counts nanoseconds: a difference of 2,500,000,000 gives 2.5. Only the start is
    // subtracted, so paused time is included.
    return static_cast<double>(CurrentClock().Now().count() - m_startClock) / 1e9;
}

// The same exports serve to pause and to resume, so the libraries only ever flip their state. Each
// change of s_paused during capture must therefore go with exactly one call of this, or flag and
// libraries fall out of step.
void CTranscribe::PausePair() {
    Exports::Call(m_exports->pauseVideo);
    if (m_record.audio == 1)
        Exports::Call(m_exports->pauseAudio);
}

void CTranscribe::TogglePause() {
    s_paused.store(s_paused.load() ? 0 : 1);
    PausePair();
}

// The pointer is empty after the first call, so the destructor can call this again after a stop.
void CTranscribe::KillTimer() {
    if (m_timer)
        m_timer->Kill();
    m_timer.reset();
}

// Both stops are requested before the first wait, so neither recorder runs on while the other is
// waited for. The waits come before the return because the save worker goes on to read the files.
void CTranscribe::StopForSave() {
    CBusyCursor busy;
    if (m_record.audio == 1)
        Exports::Call(m_exports->stopAudio);
    Exports::Call(m_exports->stopVideo);
    Exports::Call(m_exports->waitVideo);
    Exports::Call(m_exports->waitAudio);
}

void CTranscribe::StopForDiscard() {
    Exports::Call(m_exports->stopVideo);
    if (m_record.audio == 1)
        Exports::Call(m_exports->stopAudio);
    // The callers delete the files or the blocks next, so the waits have to be over first.
    Exports::Call(m_exports->waitVideo);
    Exports::Call(m_exports->waitAudio);
}

CString CTranscribe::DefaultTarget() {
    const CString folder = ReadSettings().outputFolder;
    const CString name =
        LoadLangIniString(kSection, L"IDS_STATIC_TRANSCRIBE_SAVE_DEFAULT_NAME", L"Capture");
    // Takes the lowest free number: with Capture-1.mp4 and Capture-2.mp4 present the result is
    // Capture-3.mp4.
    for (int n = 1;; ++n) {
        CString target;
        target.Format(L"%s/%s-%d.mp4", folder.GetString(), name.GetString(), n);
        if (!Exists(NativePath(target.GetString())))
            return target;
    }
}

// Asks until the user picks a file that can be replaced or cancels; false is returned only for a
// cancel. An accepted choice also stores its folder as the output folder, where the next prompt
// opens.
bool CTranscribe::ChooseTarget(CString& target, bool& cancelled) {
    const CString filter =
        LoadLangIniString(kSection, L"IDS_STATIC_TRANSCRIBE_SAVE_FILTER", L"MPEG-4 Video Files") +
        L" (*.mp4)|*.mp4|";
    const CString suggested =
        LoadLangIniString(kSection, L"IDS_STATIC_TRANSCRIBE_SAVE_FILE_NAME", L"Recorder") + L".mp4";
    const CString title =
        LoadLangIniString(kSection, L"IDS_STATIC_TRANSCRIBE_SAVE_TITLE", L"Save File");
    const CString initialFolder = ReadSettings().outputFolder;
    for (;;) {
        CFileDialog dialog(FALSE, L".mp4", suggested.GetString(),
                           OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY,
                           filter.GetString(), m_mainWindow, 0, TRUE);
        // m_ofn takes bare pointers, so title and initialFolder are declared outside the loop and
        // live through DoModal.
        dialog.m_ofn.lpstrTitle = title.GetString();
        dialog.m_ofn.lpstrInitialDir = initialFolder.GetString();
        if (dialog.DoModal() != IDOK) {
            cancelled = true;
            return false;
        }
        target = dialog.GetPathName();
        const std::filesystem::path chosen = NativePath(target.GetString());
        // The old file stays until the new one is complete: only check that it can be replaced.
        const std::filesystem::path folder = chosen.parent_path();
        // Mux puts its result in place by a rename, which needs write and search rights on the
        // folder, not on the old file.
        if (IsRegularOrMissing(chosen) && access(folder.c_str(), W_OK | X_OK) == 0) {
            const int slash = target.ReverseFind(L'/');
            // The slash is kept: "/clips/a.mp4" stores "/clips/".
            StoreOutputFolder(slash >= 0 ? target.Left(slash + 1) : CString());
            return true;
        }
        LogError(kLog, "the target %s cannot be replaced", chosen.c_str());
        MessageBox(m_mainWindow ? m_mainWindow->GetSafeHwnd() : nullptr,
                   LoadLangIniString(kSection, L"IDS_MESSAGE_OVERWRITTEN_FAILED",
                                     L"The target file cannot be overwritten!")
                       .GetString(),
                   L"Error", MB_OK | MB_ICONERROR);
    }
}

// Returns 1 once a save worker is started, and 0 when the session was already finished or the
// prompt was cancelled, whether capture then resumes or is discarded. Capture is paused before the
// prompt, so the time spent in the dialog is not recorded.
int CTranscribe::StopAndSave(int* discardOnCancel) {
    if (m_finished)
        return 0;
    // Set before the modal prompt, whose message loop could deliver a second stop request. A
    // cancel that goes back to recording sets it to 0 again.
    m_finished = 1;
    bool pausedHere = false;
    if (!s_paused.load()) {
        s_paused.store(1);
        PausePair();
        CBusyCursor busy;
        Sleep(500);
        pausedHere = true;
    }
    bool discard = false;
    CString target;
    if (m_prompt) {
        bool cancelled = false;
        if (!ChooseTarget(target, cancelled)) {
            if (discardOnCancel && *discardOnCancel) {
                discard = true;
            } else {
                // Undoes only a pause made above, and only if it still holds: a recording the user
                // had paused stays paused, and a toggle made during the prompt is not reversed.
                if (pausedHere && s_paused.load()) {
                    Sleep(200);
                    TogglePause();
                }
                m_finished = 0;
                return 0;
            }
        }
    } else {
        target = DefaultTarget();
    }
    if (m_librariesReady)
        StopForSave();
    Sleep(50);
    KillTimer();
    if (discard) {
        DeleteWorkingFiles();
        return 0;
    }
    StartSaveWorker(target);
    return 1;
}

// The target and the phase are set before the thread is created, because the worker reads both
// from its start.
void CTranscribe::StartSaveWorker(const CString& target) {
    m_target = target;
    m_targetText = WideToUtf16(std::wstring_view(target.GetString()));
    m_record.targetPath = Units(m_targetText);
    if (m_exports->setProgressHwnd)
        m_exports->setProgressHwnd(m_mainWindow ? m_mainWindow->GetSafeHwnd() : nullptr);
    // Sound has to be mixed and muxed in; without any, the captured video file is already the
    // result and only needs moving.
    if (m_audio == 1 && NeedsPostProcessing()) {
        if (m_border.GetSafeHwnd() && m_border.IsWindowVisible())
            m_border.ShowWindow(SW_HIDE);
        m_phase.store(kPhasePostProcess);
        m_worker = std::thread([this] { PostProcessThread(this); });
    } else {
        m_phase.store(kPhaseMove);
        m_worker = std::thread([this] { MoveFileThread(this); });
    }
}

bool CTranscribe::NeedsPostProcessing() const {
    const RecorderAudioBlock* sound = m_record.sound;
    // System sound that was asked for but is marked absent in the sound block does not count, so
    // without a microphone the save is a plain move.
    const bool systemSound = m_systemSound && !(sound && sound->systemSoundAbsent);
    return systemSound || m_microphone;
}

// Pauses, asks, and then either resumes or tears the session down. It returns 1 when the recording
// was discarded and 0 when the user refused. A recording that was already paused stays paused
// after a refusal.
int CTranscribe::Discard() {
    bool pausedHere = false;
    if (!s_paused.load()) {
        s_paused.store(1);
        PausePair();
        pausedHere = true;
    }
    CMyMessageBox box(m_mainWindow);
    box.UseApplicationImages();
    box.SetText(LoadLangIniString(kSection, L"IDS_DELETE_MESSAGE", L"Do you want to delete?"));
    box.SetButtonsAndIcon(CMyMessageBox::kOkCancel, 1);
    if (box.DoModal() != IDOK) {
        if (pausedHere && s_paused.load())
            TogglePause();
        return 0;
    }
    KillTimer();
    m_finished = 1;
    StopForDiscard();
    Sleep(500);
    // Comes before FreeBlocks because the file names are read from the blocks, and after the stop
    // so that the recorders are done with the files.
    DeleteWorkingFiles();
    FreeBlocks();
    return 1;
}

int CTranscribe::ConfirmDiscard() {
    // A finished session has nothing left to ask about and counts as confirmed.
    return m_finished ? 1 : Discard();
}

// The pointers are set to null after deletion, so the destructor can call this again after
// Discard. The mutex is destroyed before the block that contains it is deleted.
void CTranscribe::FreeBlocks() {
    if (m_record.sound) {
        delete m_record.sound;
        m_record.sound = nullptr;
    }
    if (m_record.video) {
        pthread_mutex_destroy(&m_record.video->originLock);
        delete m_record.video;
        m_record.video = nullptr;
    }
    if (m_border.GetSafeHwnd())
        m_border.SetVideoBlock(nullptr);
}

// Deletes the captured files but not their folder, which RemoveWorkingFolder handles in the
// destructor. Null blocks and empty names are skipped, and a file that cannot be deleted is only
// logged.
void CTranscribe::DeleteWorkingFiles() {
    const RecorderVideoBlock* video = m_record.video;
    const RecorderAudioBlock* sound = m_record.sound;
    for (const uint16_t* name :
         {video ? video->videoFile : nullptr, sound ? sound->microphoneFile : nullptr,
          sound ? sound->systemSoundFile : nullptr}) {
        const std::filesystem::path path = PathOf(name);
        if (!path.empty() && Exists(path) && unlink(path.c_str()) != 0)
            LogWarning(kLog, "cannot delete %s: %s", path.c_str(), std::strerror(errno));
    }
}

// The message carries the address of m_lastPercent, not its value. The handler reads the
// percentage current when it runs, and this session must still exist then.
void CTranscribe::PostResult(WPARAM result) {
    if (m_mainWindow && m_mainWindow->GetSafeHwnd())
        PostMessage(m_mainWindow->GetSafeHwnd(), WM_RECORDER_SAVE_PROGRESS, result,
                    reinterpret_cast<LPARAM>(&m_lastPercent));
}

// Lets the percentage only rise and posts only when it does, so frequent progress calls do not
// flood the window: a second 12 in a row posts nothing.
bool CTranscribe::RaisePercent(int percent) {
    if (percent <= m_lastPercent.load())
        return false;
    m_lastPercent.store(percent);
    PostResult(0);
    return true;
}

// Records the outcome and tells the window: 1 is saved, 2 cancelled, 3 failed, while 0 is plain
// progress. The exchange returns the phase it replaces in one step, so a cancel set just before is
// still noticed.
void CTranscribe::Finish(int result) {
    const int before = m_phase.exchange(result);
    // The target was never touched before success: failure and cancel leave it as it was.
    if (result == kPhaseSaved) {
        if (CKestraCaptureApp* app = GetKestraCaptureApp())
            app->SetSavedRecordingPath(m_target);
        DeleteWorkingFiles();
        PostResult(1);
    } else if (result == kPhaseFailed && before != kPhaseCancel) {
        // The recording is all the user has: it stays until saved or discarded.
        NoteSaveFailure();
        // Posted after the text is stored, so a handler for this message can fetch it with
        // GetSaveFailure.
        PostResult(3);
    } else {
        // Cancelled by the user, also when the run then failed.
        DeleteWorkingFiles();
        PostResult(result == kPhaseFailed ? 3 : 2);
    }
}

namespace {

// The language text with the folder in place of its "%s": a text read from a file is never
// used as a format.
CString WithFolder(const CString& text, const std::filesystem::path& folder) {
    std::wstring out(text.GetString());
    // Only the first "%s" is replaced; a text without one comes back unchanged.
    if (const std::size_t at = out.find(L"%s"); at != std::wstring::npos)
        out.replace(at, 2, WidePath(folder));
    return CString(out.c_str());
}

} // namespace

CString CTranscribe::GetSaveFailure() const {
    // The worker writes this text while another thread may ask for it, so both sides take the lock
    // and the caller gets a copy.
    std::lock_guard hold(m_saveFailureLock);
    return m_saveFailure;
}

void CTranscribe::NoteSaveFailure() {
    const std::filesystem::path target = NativePath(m_target.GetString());
    const std::filesystem::path video =
        PathOf(m_record.video ? m_record.video->videoFile : nullptr);
    std::error_code error;
    const std::uintmax_t size = video.empty() ? 0 : std::filesystem::file_size(video, error);
    // When the size cannot be read, a single byte is asked for, so the check can still tell a disk
    // with no space left.
    const std::uint64_t needed = error ? 1 : size;
    // The output folder's disk, or the temporary folder's, where the sound is mixed.
    std::filesystem::path full;
    // The output disk is checked for the size of the captured video, the working folder's disk for
    // 1 << 20 bytes, which is 1 MiB. For the latter the message names the parent folder, not the
    // session's own.
    if (IsDiskFull(target.parent_path().string(), needed))
        full = target.parent_path();
    else if (!m_workingFolder.empty() && IsDiskFull(m_workingFolder.string(), 1 << 20))
        full = m_workingFolder.parent_path();
    CString text;
    if (!full.empty()) {
        text = WithFolder(LoadLangIniString(kSection, L"IDS_MESSAGE_DISK_FULL",
                                            L"The disk holding \"%s\" is full."),
                          full);
        LogError(kLog,
                 "the save to %s failed: the disk holding %s is full; the recording stays "
                 "in %s",
                 target.c_str(), full.c_str(), m_workingFolder.c_str());
    } else {
        text = LoadLangIniString(kSection, L"IDS_MESSAGE_SAVE_FAILED",
                                 L"The recording could not be saved.");
        LogError(kLog, "the save to %s failed; the recording stays in %s", target.c_str(),
                 m_workingFolder.c_str());
    }
    const CString stays =
        WithFolder(LoadLangIniString(kSection, L"IDS_MESSAGE_RECORDING_STAYS",
                                     L"The recording stays in \"%s\". Free some space: the "
                                     L"recorder offers to save it when it next starts."),
                   m_workingFolder);
    m_keepWorkingFolder.store(true);
    std::lock_guard hold(m_saveFailureLock);
    m_saveFailure = text + L"\r\n\r\n" + stays;
}

void CTranscribe::OnProgress(double done, double total) {
    // Written as negations so that NaN is rejected along with a negative amount and a total of
    // zero.
    if (!(done >= 0) || !(total > 0))
        return;
    int percent = 0;
    const int phase = m_phase.load();
    // Each phase covers half the scale: 30 of 120 gives 12 while mixing and 62 while muxing.
    if (phase == kPhaseMix)
        percent = static_cast<int>(done * 50 / total);
    else if (phase == kPhaseMux)
        percent = static_cast<int>(done * 50 / total + 50);
    RaisePercent(percent);
}

void CTranscribe::EnterPhase(int phase) {
    // A cancel that came first is kept.
    int current = m_phase.load();
    // A failed exchange, also a spurious one, reloads current, so each round tests the latest
    // phase for a cancel.
    while (current != kPhaseCancel && !m_phase.compare_exchange_weak(current, phase)) {
    }
}

// Encodes the recorded tracks into one AAC file in the working folder and returns whether the
// engine's run succeeded. The mixed path is set as soon as the file exists, so the caller can
// delete the file after a failure too.
bool CTranscribe::Mix(std::filesystem::path& mixed) {
    using namespace QorVE;
    QorVE::IQorVideoEngine* engine = GetQorVedioEngine(kEngineModelPreview);
    options::QorVEMixAudioOption* option = CreateMixAudioOption();
    const RecorderAudioBlock& sound = *m_record.sound;
    std::vector<std::wstring> inputs;
    // The inputs follow the same conditions as NeedsPostProcessing, so a save that got here
    // through it has at least one.
    if (m_systemSound && !sound.systemSoundAbsent)
        inputs.push_back(WidePath(PathOf(sound.systemSoundFile)));
    if (m_microphone)
        inputs.push_back(WidePath(PathOf(sound.microphoneFile)));
    option->SetJobKind(options::kJobMixAudio);
    option->SetInputPaths(inputs);
    codecs::QorVEAudioStreamInfo* stream = CreateAudioStreamInfo();
    stream->SetCodecId(kCodecAac);
    stream->SetSampleRate(48000);
    stream->SetBitRate(128000);
    option->SetAudioStreamInfo(stream);
    stream->Release();
    // The mix's container id is the MP3 id, as the engine expects it; the ".aac" name makes
    // the engine write ADTS.
    option->SetContainerId(kContainerMp3);
    // The mix goes into the session's own folder under a name nobody else can have taken.
    std::string pattern = (m_workingFolder / "mix-XXXXXX.aac").string();
    // The 4 is the length of ".aac", which mkstemps leaves in place while it fills in the X
    // characters. The empty file stays behind to hold the name, since the engine is given a path
    // and not the descriptor.
    const int fd = mkstemps(pattern.data(), 4);
    if (fd >= 0) {
        close(fd);
        mixed = pattern;
    }
    option->SetOutputPath(WidePath(mixed).c_str());
    EnterPhase(kPhaseMix);
    bool ran = false;
    if (engine && fd >= 0) {
        QorVETranscoder* transcoder = engine->GetTranscoder();
        transcoder->SetCallback(this);
        ran = transcoder->Run(option);
        // Taken back before the release, so the transcoder is not left with a pointer to this
        // session.
        transcoder->SetCallback(nullptr);
        transcoder->Release();
    } else {
        LogError(kLog, "the sound mix cannot start: %s", std::strerror(errno));
    }
    option->Release();
    return ran;
}

// Joins the captured video and the mixed sound into an MP4. True means only that the run
// succeeded: it is also returned when a cancel came in, and PostProcessThread looks at the phase
// to tell the two apart.
bool CTranscribe::Mux(const std::filesystem::path& mixed) {
    using namespace QorVE;
    QorVE::IQorVideoEngine* engine = GetQorVedioEngine(kEngineModelRecorder);
    const std::filesystem::path target = NativePath(m_target.GetString());
    // Written beside the target and put in its place only once complete.
    const std::filesystem::path partial = MakeFileBeside(target, ".mp4");
    if (!engine || partial.empty())
        return false;
    options::QorVEMuxVideoAudioOption* option = CreateMuxVideoAudioOption();
    option->SetVideoInputPath(WidePath(PathOf(m_record.video->videoFile)).c_str());
    option->SetVideoFormat(kCodecH264);
    option->SetAudioInputPath(WidePath(mixed).c_str());
    option->SetAudioFormat(kCodecAac);
    option->SetJobKind(options::kJobMuxVideoAudio);
    codecs::QorVEVideoStreamInfo* videoStream = CreateVideoStreamInfo();
    videoStream->SetCodecId(kCodecH264);
    option->SetVideoStreamInfo(videoStream);
    videoStream->Release();
    codecs::QorVEAudioStreamInfo* audioStream = CreateAudioStreamInfo();
    audioStream->SetCodecId(kCodecAac);
    option->SetAudioStreamInfo(audioStream);
    audioStream->Release();
    option->SetContainerId(kContainerMp4);
    option->SetOutputPath(WidePath(partial).c_str());
    EnterPhase(kPhaseMux);
    QorVETranscoder* transcoder = engine->GetTranscoder();
    transcoder->SetCallback(this);
    bool ran = transcoder->Run(option);
    transcoder->SetCallback(nullptr);
    transcoder->Release();
    option->Release();
    // The partial file lies in the target's folder, so the rename replaces an old file in one
    // step. A cancel seen here skips the rename, and the partial file is removed below.
    if (ran && m_phase.load() != kPhaseCancel && rename(partial.c_str(), target.c_str()) != 0) {
        LogError(kLog, "cannot put the recording in place at %s: %s", target.c_str(),
                 std::strerror(errno));
        ran = false;
    }
    if (!ran || m_phase.load() == kPhaseCancel)
        unlink(partial.c_str());
    return ran;
}

// Mixes and then muxes on the worker thread, looking for a cancel after each step. Each path calls
// Finish exactly once, and the mix file is deleted afterwards on all of them.
unsigned CTranscribe::PostProcessThread(CTranscribe* session) {
    Sleep(100);
    std::filesystem::path mixed;
    bool failed = false;
    if (session->m_microphone || session->m_systemSound) {
        if (!session->Mix(mixed)) {
            session->Finish(kPhaseFailed);
            failed = true;
        }
    }
    if (!failed) {
        if (session->m_phase.load() == kPhaseCancel) {
            session->Finish(kPhaseCancelled);
        } else {
            // Muxing reports from 50 upwards, so the percentage is lifted there even if mixing
            // ended short of it.
            session->m_lastPercent.store(50);
            if (!session->Mux(mixed)) {
                session->Finish(kPhaseFailed);
            } else if (session->m_phase.load() == kPhaseCancel) {
                session->Finish(kPhaseCancelled);
            } else {
                session->m_lastPercent.store(100);
                session->Finish(kPhaseSaved);
            }
        }
    }
    if (!mixed.empty())
        unlink(mixed.c_str());
    return 0;
}

// Reports the share moved, 30 of 120 bytes being 25 percent, and answers at each call whether the
// move should go on. An empty file has a total of 0 and reports nothing.
bool CTranscribe::MoveProgress(std::uint64_t transferred, std::uint64_t total,
                               CTranscribe* session) {
    if (total > 0)
        session->RaisePercent(static_cast<int>(static_cast<double>(transferred) * 100.0 /
                                               static_cast<double>(total)));
    return session->ShouldContinue();
}

unsigned CTranscribe::MoveFileThread(CTranscribe* session) {
    session->m_lastPercent.store(0);
    const MoveOutcome outcome = MoveFileWithProgressW(
        PathOf(session->m_record.video ? session->m_record.video->videoFile : nullptr),
        NativePath(session->m_target.GetString()),
        [session](std::uint64_t transferred, std::uint64_t total) {
            return MoveProgress(transferred, total, session);
        });
    if (outcome == MoveOutcome::Moved) {
        session->m_lastPercent.store(100);
        // Posted directly: with 100 already stored, RaisePercent would see no rise and stay
        // silent.
        session->PostResult(0);
        session->Finish(kPhaseSaved);
    } else {
        // A move that did not complete counts as cancelled only if the phase says so; otherwise it
        // is a failure and the recording is kept.
        session->Finish(session->m_phase.load() == kPhaseCancel ? kPhaseCancelled : kPhaseFailed);
    }
    return 0;
}

void CTranscribe::WaitForWorker() {
    if (m_worker.joinable())
        m_worker.join();
}

// Ends what still runs before releasing what it uses. The worker is joined before the blocks go
// because it reads file names from them, and freeVideo is called while its library is still
// loaded. The working folder is removed late, once nothing of the session works in it.
CTranscribe::~CTranscribe() {
    if (!m_finished && !Discard()) {
        // Refused: the libraries must stop before their blocks go.
        KillTimer();
        StopForDiscard();
        m_finished = 1;
    }
    WaitForWorker();
    KillTimer();
    FreeBlocks();
    m_watermarkPicture.reset();
    m_record.watermark.picture = nullptr;
    Exports::Call(m_exports->freeVideo);
    if (m_videoLibrary)
        FreeLibrary(m_videoLibrary);
    if (m_soundLibrary)
        FreeLibrary(m_soundLibrary);
    RemoveWorkingFolder();
    if (m_border.GetSafeHwnd())
        m_border.DestroyWindow();
}

} // namespace recorder
