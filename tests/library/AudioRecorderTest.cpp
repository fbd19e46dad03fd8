// The audio recorder tab: the level arithmetic on buffers made here; the device list, the meter
// and device events against a private sound server; recordings through a test build of the sound
// capture library that hands back a short WAV file made here.
#include "controls/DpiScale.h"
#include "controls/UITheme.h"
#include "editing/AppShellServices.h"
#include "library/AudioRecorderWnd.h"
#include "platform/dsound/DirectSoundCapture.h"
#include "platform/mfc/CommonDialogs.h"
#include "platform/mfc/DeviceNotification.h"
#include "platform/mfc/ModalAnswers.h"
#include "platform/win/TextConversion.h"
#include "settings/AdvancedOptions.h"
#include "tests/app/AnsweredBoxes.h"
#include "tests/library/PrivateSoundServer.h"
#include "tests/platform/dsound/SoundServerModules.h"
#include "tests/platform/mfc/Harness.h"
#include "tests/platform/mfc/RecordingWnd.h"
#include "tests/platform/win/TempFolder.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <numeric>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
namespace mt = rf::mfc::test;

namespace {

// --- the level of a buffer, without a server ----------------------------------------------------

struct LevelCase {
    const char* name;
    std::vector<std::int16_t> samples; // interleaved left, right
    DWORD recordedBytes;               // of the samples given
    // One step is 64 sample units, rounded down: 32768 / 64 gives 512, 32767 gives 511, 64 gives 1
    // and 63 gives 0. The sign does not matter.
    int level;
};

TEST(AudioRecorderLevel, PeakOfTheFirstChannelInTheRecordedBytes) {
    const std::vector<LevelCase> cases{
        {"silence", std::vector<std::int16_t>(256, 0), 512, 0},
        {"full scale negative", {0, 0, -32768, 0, 100, 0}, 12, 512},
        {"full scale positive", {32767, 0}, 4, 511},
        {"second channel only", {0, -32768, 0, 32767, 0, 20000}, 12, 0},
        {"nothing recorded", {-32768, 0}, 0, 0},
        {"beyond the recorded bytes", {64, 0, -32768, 0}, 4, 1},
        {"just below one step", {63, 0, -63, 0}, 8, 0},
    };
    for (const LevelCase& c : cases) {
        // The header takes a pointer to writable memory, so each case gets its own copy, which
        // lives until the level has been computed.
        std::vector<std::int16_t> buffer = c.samples;
        WAVEHDR header{};
        header.lpData = reinterpret_cast<LPSTR>(buffer.data());
        header.dwBufferLength = static_cast<DWORD>(buffer.size() * sizeof(std::int16_t));
        // Set apart from the buffer length, so a case can hold a loud sample after the recorded
        // part and show that it is not counted.
        header.dwBytesRecorded = c.recordedBytes;
        EXPECT_EQ(LevelOfBuffer(header), c.level) << c.name;
    }
    // The fields must agree with each other: two channels of 16 bits make a block of 4 bytes, and
    // 44100 blocks a second make 176400 bytes.
    const WAVEFORMATEX f = LevelMeterFormat();
    EXPECT_EQ(f.nChannels, 2);
    EXPECT_EQ(f.nSamplesPerSec, 44100u);
    EXPECT_EQ(f.nAvgBytesPerSec, 176400u);
    EXPECT_EQ(f.nBlockAlign, 4);
    EXPECT_EQ(f.wBitsPerSample, 16);
}

// --- the pane -----------------------------------------------------------------------------------

bool PumpUntil(const std::function<bool()>& done) {
    // At most 2000 rounds with a 5 ms sleep, so it gives up after roughly ten seconds. Messages
    // are pumped before each check because the awaited state changes inside message handlers.
    for (int i = 0; i < 2000; ++i) {
        mt::PumpMessages();
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// A short stereo 16-bit WAV file: a RIFF header and a tenth of a second of a ramp.
std::string ShortWav() {
    // 4410 frames at 44100 per second last a tenth of a second; at 4 bytes a frame that makes
    // 17640 bytes of data.
    const std::uint32_t frames = 4410, data = frames * 4;
    std::string bytes;
    // Appends the low n bytes of v, lowest byte first, as WAV requires, whatever the byte order of
    // the machine.
    const auto put = [&](std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    bytes += "RIFF";
    // The RIFF size leaves out the first 8 bytes of the file: 44 header bytes less 8 is 36, plus
    // the data.
    put(36 + data, 4);
    bytes += "WAVEfmt ";
    // The format chunk in its fixed order: chunk size 16, PCM, two channels, sample rate, bytes
    // per second, block size, bits per sample.
    put(16, 4), put(1, 2), put(2, 2), put(44100, 4), put(176400, 4), put(4, 2), put(16, 2);
    bytes += "data";
    put(data, 4);
    // The left channel counts up from 0 to 4409 and the right one stays silent, so a truncated or
    // reordered copy would differ from the original.
    for (std::uint32_t i = 0; i < frames; ++i)
        put(i, 2), put(0, 2);
    return bytes;
}

// Stands in for the application shell and notes what the pane asks it to import. Paths add up over
// several recordings, while flags hold the latest call only.
class ImportRecordingShell : public IAppShellServices {
public:
    void ImportMediaFiles(const std::vector<CString>& paths, int itemFlag, int rememberFolder,
                          int checkDrives) override {
        for (const CString& p : paths)
            imported.push_back(WideToUtf8(p.GetString()));
        flags = {itemFlag, rememberFolder, checkDrives};
    }
    CString GetThemeSoundFolder() const override { return CString(); }
    void RefreshCanvasDisplayArea() override {}
    std::vector<std::string> imported;
    std::vector<int> flags;
};

// Gives each test a private sound server, its own data folder, a capture library that returns a
// known WAV file, and a parent window. Tests call Make to get the pane, and queue the answer to a
// file dialog before the action that opens it.
class AudioRecorderTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // A skip here leaves SetUp early but TearDown still runs, which is why TearDown checks the
        // page and the notification before using them.
        if (!server.Answers())
            GTEST_SKIP() << "no private sound server (pulseaudio) could be started";
        // Writing to a pipe or socket whose other end is gone then returns an error instead of
        // ending the test process.
        std::signal(SIGPIPE, SIG_IGN);
        // The layout test compares exact pixels, so the scale is fixed at 96 DPI.
        CDpiScale::SetScreenDpi(96, 96);
        CUITheme::FillColorTable();
        SetAppShellServices(&shell);
        CAudioRecorderLibrarySubWnd::SetLibraryFolder(Utf8ToWide(RF_TEST_AUDIO_PANE_DIR "/full"));
        // The temporary stream closes at the end of this statement, so the file is complete before
        // any recording reads it.
        std::ofstream(wav.File("take.wav"), std::ios::binary) << ShortWav();
        ASSERT_TRUE(parent.CreatePopup(RECT{20, 20, 420, 520}));
    }
    void TearDown() override {
        // The page goes first, while the sources, the library folder and the shell it may use are
        // still in place.
        if (page && page->GetSafeHwnd())
            page->DestroyWindow();
        page.reset();
        if (notification)
            UnregisterDeviceNotification(notification);
        // Unloads whatever the test left loaded; modules removed through Unload are no longer in
        // the list.
        for (std::uint32_t module : modules)
            sound_test::UnloadModule(module);
        CAudioRecorderLibrarySubWnd::SetLibraryFolder(L"");
        SetAppShellServices(nullptr);
        WindowTest::TearDown();
    }
    // Builds the page and returns its pane. The reference is good only until the page is destroyed
    // or Make is called again, since the fixture owns a single page.
    CAudioRecorderLibrarySubWnd& Make(int height = 400) {
        page = std::make_unique<CAudioRecorderWnd>();
        EXPECT_TRUE(page->Create(nullptr, L"Audio Recorder",
                                 WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, CRect(0, 0, 300, height),
                                 &parent, 2052));
        page->MoveWindow(0, 0, 300, height, TRUE);
        mt::PumpMessages();
        return *page->GetPane();
    }
    // Device events reach the page as the main frame forwards them.
    void HearDevices() {
        // Needs the page's window, so Make has to come first.
        DEV_BROADCAST_DEVICEINTERFACE filter{};
        filter.dbcc_size = sizeof filter;
        filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
        // With all interface classes requested, the class in the filter is ignored and can stay
        // zero. TearDown ends the registration.
        notification = RegisterDeviceNotification(page->GetSafeHwnd(), &filter,
                                                  DEVICE_NOTIFY_WINDOW_HANDLE |
                                                      DEVICE_NOTIFY_ALL_INTERFACE_CLASSES);
    }
    // Adds a silent source to the server and remembers its module for TearDown. A failed load is
    // reported as a test failure and returns 0.
    std::uint32_t LoadSource(const std::string& name, const std::string& description) {
        const auto module = sound_test::LoadModule(
            "module-null-source", "source_name=" + name + " description=" + description);
        EXPECT_TRUE(module.has_value()) << name;
        if (module)
            modules.push_back(*module);
        return module.value_or(0);
    }
    void Unload(std::uint32_t module) {
        ASSERT_TRUE(sound_test::UnloadModule(module));
        // Dropped from the list so that TearDown does not unload it a second time.
        std::erase(modules, module);
    }
    std::vector<std::wstring> Rows(CRFComboBox& box) {
        std::vector<std::wstring> rows;
        for (int i = 0; i < box.GetCount(); ++i) {
            CString text;
            box.GetLBText(i, text);
            rows.emplace_back(text.GetString());
        }
        return rows;
    }
    std::wstring Selected(CRFComboBox& box) {
        CString text;
        // With nothing selected the index is negative and the result stays empty.
        if (box.GetCurSel() >= 0)
            box.GetLBText(box.GetCurSel(), text);
        return text.GetString();
    }
    void Choose(CAudioRecorderLibrarySubWnd& pane, int row) {
        // Setting the selection from code sends no notification, so the message a user's choice
        // would cause is sent by hand below.
        pane.GetDeviceBox().SetCurSel(row);
        pane.SendMessage(WM_COMMAND, MAKEWPARAM(kAudioRecorderDeviceBoxId, CBN_SELCHANGE),
                         reinterpret_cast<LPARAM>(pane.GetDeviceBox().m_hWnd));
    }
    void Click(CAudioRecorderLibrarySubWnd& pane, UINT id) {
        // SendMessage returns after the handler has run, dialogs included, so the outcome can be
        // checked on the next line.
        pane.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
    }
    // Starts a recording that hands back the test's WAV file.
    void Start(CAudioRecorderLibrarySubWnd& pane) {
        Click(pane, kAudioRecorderStartId);
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(pane.IsRecording());
    }
    std::string TemporaryFolder() const {
        // The record holds the folder as UTF-16 units, which are converted to wide text and then
        // to UTF-8 for the file checks.
        return WideToUtf8(Utf16ToWide(
            reinterpret_cast<const char16_t*>(page->GetPane()->GetSettingsRecord().tempFolder)));
    }

    // The order of these members matters: the folders are created before the environment variables
    // that name paths in them, and destruction runs the other way round.
    PrivateSoundServer server;
    TempFolder data;
    ScopedEnv dataHome{"XDG_DATA_HOME", data.Path()};
    TempFolder wav;
    ScopedEnv captureWav{"RF_TEST_CAPTURE_WAV", wav.File("take.wav")};
    TempFolder target;
    ImportRecordingShell shell;
    RecordingWnd parent;
    std::unique_ptr<CAudioRecorderWnd> page;
    HDEVNOTIFY notification = nullptr;
    std::vector<std::uint32_t> modules;
};

TEST_F(AudioRecorderTest, ListsTheMicrophonesAndKeepsTheRememberedOneAcrossARefresh) {
    CAudioRecorderLibrarySubWnd& pane = Make();
    EXPECT_EQ(Rows(pane.GetDeviceBox()),
              (std::vector<std::wstring>{L"Studio_Mic", L"Headset_Mic"}));
    EXPECT_EQ(pane.GetDeviceIdTable(), (std::vector<int>{0, 1}));
    EXPECT_EQ(Selected(pane.GetDeviceBox()), L"Studio_Mic");
    EXPECT_EQ(pane.GetRememberedDevice(), CString(L"Studio_Mic"));
    EXPECT_TRUE(pane.GetLevelMeter().IsOpen());
    EXPECT_TRUE(pane.GetStartButton().IsEnabledLook());
    EXPECT_TRUE(pane.GetStartButton().IsWindowVisible());
    EXPECT_FALSE(pane.GetStopButton().IsWindowVisible());

    Choose(pane, 1);
    EXPECT_EQ(pane.GetRememberedDevice(), CString(L"Headset_Mic"));
    EXPECT_EQ(pane.GetSelectedDeviceId(), 1);
    // The refresh rebuilds the list, so finding the second microphone still selected shows that
    // the choice was carried over.
    Click(pane, kAudioRecorderRefreshId);
    EXPECT_EQ(Selected(pane.GetDeviceBox()), L"Headset_Mic");
    EXPECT_EQ(pane.GetSelectedDeviceId(), 1);
    EXPECT_TRUE(pane.GetLevelMeter().IsOpen());
}

TEST_F(AudioRecorderTest, ChoosingTheMonitoredDeviceDoesNotReopenTheMeterAnotherDoes) {
    CAudioRecorderLibrarySubWnd& pane = Make();
    // Creating the pane already opened the meter, so the checks count from here instead of from
    // zero.
    const int opens = pane.GetLevelMeter().GetOpenCount();
    Choose(pane, 0);
    EXPECT_EQ(pane.GetLevelMeter().GetOpenCount(), opens);
    Choose(pane, 1);
    EXPECT_EQ(pane.GetLevelMeter().GetOpenCount(), opens + 1);
    EXPECT_EQ(pane.GetSelectedDeviceId(), 1);
    Choose(pane, 1);
    EXPECT_EQ(pane.GetLevelMeter().GetOpenCount(), opens + 1);
}

TEST_F(AudioRecorderTest, TheMeterMovesTheBarWithSoundFedIntoAPipeSource) {
    const std::string fifo = data.File("mic.fifo");
    const auto module = sound_test::LoadModule("module-pipe-source",
                                               "source_name=pipe.mic file=" + fifo +
                                                   " format=s16le rate=44100 channels=2 "
                                                   "source_properties=device.description=Pipe_Mic");
    // Stops here if the source could not be loaded, because the module number is read next and the
    // third row depends on it.
    ASSERT_TRUE(module.has_value());
    modules.push_back(*module);
    CAudioRecorderLibrarySubWnd& pane = Make();
    ASSERT_EQ(Rows(pane.GetDeviceBox()).size(), 3u);
    ASSERT_EQ(Rows(pane.GetDeviceBox())[2], L"Pipe_Mic");
    Choose(pane, 2);
    ASSERT_TRUE(pane.GetLevelMeter().IsOpen());
    EXPECT_EQ(pane.GetLevelBar().GetPos(), 0);

    // Full scale in the left channel, nothing in the right one.
    std::atomic<bool> feeding{true};
    // Feeding runs on its own thread because this one has to keep pumping messages for the bar to
    // move.
    std::thread feeder([&] {
        // Opened without blocking, so that a pipe with no reader makes the open fail instead of
        // hanging the thread and the join below.
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return;
        // 441 stereo frames are 10 ms of sound, sent every 5 ms to keep the pipe supplied. Their
        // 1764 bytes are below the 4096 that Linux writes to a pipe as one piece, so a write goes
        // in whole or not at all and left and right cannot swap.
        std::vector<std::int16_t> frames(2 * 441);
        for (std::size_t i = 0; i < frames.size(); i += 2)
            frames[i] = -32768;
        while (feeding) {
            // A full pipe only means the server has not caught up yet, so that error is passed
            // over; any other one ends the feeding.
            if (::write(fd, frames.data(), frames.size() * 2) < 0 && errno != EAGAIN)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ::close(fd);
    });
    const bool reached = PumpUntil([&] { return pane.GetLevelBar().GetPos() == kLevelMeterRange; });
    // The thread uses local variables by reference and must be joined before they go, so it is
    // stopped before the result is checked.
    feeding = false;
    feeder.join();
    EXPECT_TRUE(reached) << "the bar stayed at " << pane.GetLevelBar().GetPos();
}

TEST_F(AudioRecorderTest, MoreMicrophonesThanElevenAreListedEachWithItsOwnId) {
    // Ten extra sources join the two the server already offers, which makes twelve rows with
    // Extra_9 in the last one.
    for (int i = 0; i < 10; ++i)
        LoadSource("extra" + std::to_string(i), "Extra_" + std::to_string(i));
    CAudioRecorderLibrarySubWnd& pane = Make();
    const std::vector<std::wstring> rows = Rows(pane.GetDeviceBox());
    ASSERT_EQ(rows.size(), 12u);
    EXPECT_EQ(rows[11], L"Extra_9");
    std::vector<int> ids(12);
    // Fills in 0 to 11: the id of each device equals its row.
    std::iota(ids.begin(), ids.end(), 0);
    EXPECT_EQ(pane.GetDeviceIdTable(), ids);
    Choose(pane, 11);
    EXPECT_EQ(pane.GetSelectedDeviceId(), 11);
    EXPECT_TRUE(pane.GetLevelMeter().IsOpen());
    Start(pane);
    // Must be read during the recording, since the sound part of the record is gone after the
    // stop.
    EXPECT_EQ(pane.GetSettingsRecord().sound->microphoneDevice, 11);
    // An empty answer cancels the save dialog. It is queued before the click because the dialog
    // opens and closes inside it.
    mt::AnswerNextFileDialog({});
    Click(pane, kAudioRecorderStopId);
}

TEST_F(AudioRecorderTest, NoMicrophoneDisablesTheControls) {
    // An empty list inside a filled optional: the query worked and found nothing.
    SetCaptureSourceLister([] { return std::optional(std::vector<CaptureSourceInfo>{}); });
    CAudioRecorderLibrarySubWnd& pane = Make();
    // The real lister is put back once the pane exists, so the refresh further down sees the
    // server's two microphones.
    SetCaptureSourceLister(nullptr);
    EXPECT_EQ(Rows(pane.GetDeviceBox()), (std::vector<std::wstring>{L"No microphone detected"}));
    EXPECT_EQ(pane.GetDeviceBox().GetCurSel(), 0);
    EXPECT_FALSE(pane.GetDeviceBox().IsWindowEnabled());
    EXPECT_FALSE(pane.GetStartButton().IsEnabledLook());
    EXPECT_TRUE(pane.GetRememberedDevice().IsEmpty());
    EXPECT_FALSE(pane.GetLevelMeter().IsOpen());
    // A refresh that finds one leaves it.
    Click(pane, kAudioRecorderRefreshId);
    EXPECT_EQ(Rows(pane.GetDeviceBox()).size(), 2u);
    EXPECT_TRUE(pane.GetDeviceBox().IsWindowEnabled());
}

TEST_F(AudioRecorderTest, AMicrophoneTheMeterCannotOpenGivesTheInvalidState) {
    // Listed, but no server answers the meter.
    ScopedEnv nowhere("PULSE_SERVER", "unix:" + data.File("no-server"));
    // The server cannot be asked for the list under this setting, so one invented microphone is
    // supplied.
    SetCaptureSourceLister([] {
        return std::optional(std::vector<CaptureSourceInfo>{{"ghost.mic", "Ghost_Mic", false}});
    });
    CAudioRecorderLibrarySubWnd& pane = Make();
    SetCaptureSourceLister(nullptr);
    EXPECT_EQ(Rows(pane.GetDeviceBox()),
              (std::vector<std::wstring>{L"Selected microphone is invalid"}));
    EXPECT_FALSE(pane.GetDeviceBox().IsWindowEnabled());
    EXPECT_FALSE(pane.GetStartButton().IsEnabledLook());
    EXPECT_TRUE(pane.GetRememberedDevice().IsEmpty());
    // The invented device was listed but must leave no id behind, as the only row left is a
    // message and not a device.
    EXPECT_TRUE(pane.GetDeviceIdTable().empty());
}

TEST_F(AudioRecorderTest, AStartAndStopSavesTheRecordingImportsItAndDeletesTheTemporaryFile) {
    CAudioRecorderLibrarySubWnd& pane = Make();
    Start(pane);
    EXPECT_TRUE(pane.IsLibraryLoaded());
    EXPECT_FALSE(pane.GetStartButton().IsWindowVisible());
    EXPECT_TRUE(pane.GetStopButton().IsWindowVisible());
    EXPECT_FALSE(pane.GetDeviceBox().IsWindowEnabled());
    EXPECT_FALSE(pane.GetRefreshButton().IsEnabledLook());
    // A reference into the pane, so it follows later changes; its sound pointer is valid only
    // until the stop.
    const RecorderSettingsRecord& record = pane.GetSettingsRecord();
    ASSERT_NE(record.sound, nullptr);
    EXPECT_EQ(record.audio, 1);
    EXPECT_EQ(record.sound->microphoneDevice, 0);
    EXPECT_EQ(record.sound->channels, 2);
    EXPECT_EQ(record.sound->bitsPerSample, 16);
    EXPECT_EQ(record.sound->samplesPerSecond, 44100);
    EXPECT_EQ(record.sound->recordMicrophone, 1);
    EXPECT_EQ(record.sound->recordSystemSound, 0);
    EXPECT_EQ(record.microphoneLostContext, &pane);
    // What the pane fills in beside the sound, as the recorder's record has it.
    EXPECT_EQ(std::vector<int>({record.webcamSizePercent, record.webcamPosition,
                                record.caption.position, record.watermark.position,
                                record.watermark.opacity, record.timeStamp.position}),
              std::vector<int>({10, 9, 1, 1, 100, 1}));
    EXPECT_EQ(record.caption.textColor, 0xFF00u);
    EXPECT_EQ(record.timeStamp.textColor, 0xFF00u);
    EXPECT_EQ(record.caption.shown + record.watermark.shown + record.timeStamp.shown, 0);
    ASSERT_NE(record.thirdString, nullptr);
    EXPECT_EQ(record.thirdString[0], 0u);
    EXPECT_EQ(std::vector<int>(
                  {record.sound->constant10, record.sound->constant14, record.sound->constant18}),
              std::vector<int>({100, 0, 1}));
    EXPECT_EQ(TemporaryFolder(),
              WideToUtf8(CAdvancedOptions::DefaultTempFolder().GetString()) + "/AudioRecorderTemp");
    EXPECT_EQ(TemporaryFolder().rfind(data.Path(), 0), 0u) << "under the program's own data";
    EXPECT_TRUE(fs::is_directory(TemporaryFolder()));
    // Starts at -1 to prove that the callback writes a 0 while the microphone is still there.
    std::int32_t lost = -1;
    EXPECT_EQ(record.microphoneLostCallback(&lost, record.microphoneLostContext), 0);
    EXPECT_EQ(lost, 0);

    const std::string saved = target.File("voice.wav");
    // Queued before the click, because the stop shows the dialog, saves, imports and cleans up
    // before it returns.
    mt::AnswerNextFileDialog({Utf8ToWide(saved)});
    Click(pane, kAudioRecorderStopId);
    EXPECT_FALSE(pane.IsRecording());
    const mt::ShownFileDialog* dialog = mt::LastFileDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->open);
    EXPECT_EQ(dialog->title, L"Save File");
    EXPECT_EQ(dialog->filter, L"Audio Files (*.wav)|*.wav|");
    EXPECT_EQ(dialog->defaultExt, L"wav");
    EXPECT_EQ(dialog->parent, nullptr);
    EXPECT_EQ(dialog->flags & (OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_CREATEPROMPT),
              static_cast<DWORD>(OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_CREATEPROMPT));
    // Comparing every byte shows that the take went through the temporary file to the chosen path
    // unchanged.
    EXPECT_EQ(ReadAll(saved), ShortWav());
    EXPECT_EQ(shell.imported, std::vector<std::string>{saved});
    // In order: item flag 0, do not remember the folder, check the drives.
    EXPECT_EQ(shell.flags, (std::vector<int>{0, 0, 1}));
    EXPECT_FALSE(fs::exists(TemporaryFolder() + "/Microphone-1.wav"));
    EXPECT_EQ(pane.GetSettingsRecord().sound, nullptr);
    EXPECT_FALSE(pane.IsLibraryLoaded());
    EXPECT_EQ(pane.GetLastSavedPath(), CString(Utf8ToWide(saved).c_str()));
    EXPECT_TRUE(pane.GetStartButton().IsWindowVisible());
    EXPECT_TRUE(pane.GetDeviceBox().IsWindowEnabled());
    EXPECT_EQ(pane.GetTimerText().GetText(), CString(L"00:00:00"));

    // The next dialog starts in the folder of the last save.
    Start(pane);
    mt::AnswerNextFileDialog({});
    Click(pane, kAudioRecorderStopId);
    // The target folder was used only by the first save, so finding it here shows that the pane
    // took it from there.
    EXPECT_EQ(mt::LastFileDialog()->initialFolder, Utf8ToWide(target.Path()));
}

TEST_F(AudioRecorderTest, CancellingTheSaveDeletesTheRecordingAndImportsNothing) {
    CAudioRecorderLibrarySubWnd& pane = Make();
    Start(pane);
    mt::AnswerNextFileDialog({});
    Click(pane, kAudioRecorderStopId);
    EXPECT_FALSE(pane.IsRecording());
    EXPECT_TRUE(shell.imported.empty());
    // Cancelling discards the take: the temporary file goes even though no copy was saved.
    EXPECT_FALSE(fs::exists(TemporaryFolder() + "/Microphone-1.wav"));
    EXPECT_FALSE(pane.IsLibraryLoaded());
}

TEST_F(AudioRecorderTest, SavingOverAnExistingFileReplacesIt) {
    const std::string saved = target.File("voice.wav");
    // Different content is put there first, so a save that left the old file alone would fail the
    // comparison.
    std::ofstream(saved) << "an older take";
    CAudioRecorderLibrarySubWnd& pane = Make();
    Start(pane);
    mt::AnswerNextFileDialog({Utf8ToWide(saved)});
    Click(pane, kAudioRecorderStopId);
    EXPECT_EQ(ReadAll(saved), ShortWav());
    EXPECT_EQ(shell.imported, std::vector<std::string>{saved});
}

TEST_F(AudioRecorderTest, AReadOnlyTargetKeepsBothFilesAndSaysWhy) {
    const std::string saved = target.File("voice.wav");
    std::ofstream(saved) << "an older take";
    fs::permissions(saved, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    CAudioRecorderLibrarySubWnd& pane = Make();
    Start(pane);
    // Must exist before the stop, which shows the message box while the click is still being
    // handled.
    AnsweredBoxes boxes;
    boxes.Answer(IDOK);
    mt::AnswerNextFileDialog({Utf8ToWide(saved)});
    Click(pane, kAudioRecorderStopId);
    EXPECT_EQ(ReadAll(saved), "an older take");
    // After the failed save this is the only copy of the take, so it must stay, and the message
    // has to name it along with the target.
    const std::string kept = TemporaryFolder() + "/Microphone-1.wav";
    EXPECT_EQ(ReadAll(kept), ShortWav());
    EXPECT_TRUE(shell.imported.empty());
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_NE(boxes.shown[0].find(saved), std::string::npos) << boxes.shown[0];
    EXPECT_NE(boxes.shown[0].find(kept), std::string::npos) << boxes.shown[0];
    EXPECT_NE(boxes.shown[0].find("read-only"), std::string::npos) << boxes.shown[0];
    EXPECT_FALSE(pane.IsLibraryLoaded());
}

TEST_F(AudioRecorderTest, TwoRecordingsInARowEachUseTheDeviceSelectedAtTheirStart) {
    CAudioRecorderLibrarySubWnd& pane = Make();
    Start(pane);
    EXPECT_EQ(pane.GetSettingsRecord().sound->microphoneDevice, 0);
    mt::AnswerNextFileDialog({Utf8ToWide(target.File("first.wav"))});
    Click(pane, kAudioRecorderStopId);
    // Chosen between the recordings, so the second record must show device 1 and not the one kept
    // from the first.
    Choose(pane, 1);
    Start(pane);
    EXPECT_EQ(pane.GetSettingsRecord().sound->microphoneDevice, 1);
    mt::AnswerNextFileDialog({Utf8ToWide(target.File("second.wav"))});
    Click(pane, kAudioRecorderStopId);
    EXPECT_EQ(shell.imported,
              (std::vector<std::string>{target.File("first.wav"), target.File("second.wav")}));
}

TEST_F(AudioRecorderTest, AMissingLibraryOrEntryPointShowsTheBoxAndTheInvalidState) {
    // The first folder holds just the WAV file and no library; the second covers a library that
    // lacks an entry point.
    const std::vector<std::string> folders{wav.Path(), RF_TEST_AUDIO_PANE_DIR "/nopause"};
    for (const std::string& folder : folders) {
        // Overrides the folder set in SetUp before the pane is made; TearDown clears it again.
        CAudioRecorderLibrarySubWnd::SetLibraryFolder(Utf8ToWide(folder));
        CAudioRecorderLibrarySubWnd& pane = Make();
        AnsweredBoxes boxes;
        boxes.Answer(IDCANCEL);
        Click(pane, kAudioRecorderStartId);
        EXPECT_FALSE(pane.IsRecording()) << folder;
        EXPECT_FALSE(pane.IsLibraryLoaded()) << folder;
        EXPECT_EQ(boxes.shown, std::vector<std::string>{"Failed to start audio recorder. Please "
                                                        "refresh the device and try again."})
            << folder;
        EXPECT_EQ(Rows(pane.GetDeviceBox()),
                  (std::vector<std::wstring>{L"Selected microphone is invalid"}))
            << folder;
        EXPECT_TRUE(pane.GetStartButton().IsWindowVisible()) << folder;
        // Closes this window before the next round's Make replaces the page object.
        page->DestroyWindow();
    }
}

TEST_F(AudioRecorderTest, EachTimerMessageCountsOneHundredth) {
    CAudioRecorderLibrarySubWnd& pane = Make();
    Start(pane);
    // The messages are sent straight to the window and the queue is not pumped in between, so real
    // timer ticks cannot add to the count.
    for (int i = 0; i < 100; ++i)
        pane.SendMessage(WM_TIMER, kAudioRecorderTimerId, 0);
    // The text reads minutes, seconds, hundredths: 100 ticks are one second. With 5999 more the
    // total is 6099, or 60.99 seconds, shown as 01:00:99.
    EXPECT_EQ(pane.GetTimerText().GetText(), CString(L"00:01:00"));
    for (int i = 0; i < 5999; ++i)
        pane.SendMessage(WM_TIMER, kAudioRecorderTimerId, 0);
    EXPECT_EQ(pane.GetTimerText().GetText(), CString(L"01:00:99"));
    mt::AnswerNextFileDialog({});
    Click(pane, kAudioRecorderStopId);
    EXPECT_EQ(pane.GetTimerText().GetText(), CString(L"00:00:00"));
}

TEST_F(AudioRecorderTest, RemovingTheRecordingMicrophoneStopsAndAsksToSaveAnUnrelatedOneNothing) {
    const std::uint32_t unrelated = LoadSource("mic.spare", "Spare_Mic");
    const std::uint32_t recording = LoadSource("mic.desk", "Desk_Mic");
    CAudioRecorderLibrarySubWnd& pane = Make();
    // Called once the page exists and before any source is removed, so that both removals reach
    // it.
    HearDevices();
    ASSERT_EQ(Rows(pane.GetDeviceBox())[3], L"Desk_Mic");
    Choose(pane, 3);
    Start(pane);

    Unload(unrelated);
    // The removal's event comes after the server answered; it changes nothing.
    mt::PumpMessages();
    // An event that changes nothing cannot be waited for, so a fixed pause gives it time to arrive
    // before the checks.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    mt::PumpMessages();
    EXPECT_TRUE(pane.IsRecording());
    EXPECT_EQ(Rows(pane.GetDeviceBox()).size(), 4u) << "nothing refreshed while recording";

    const std::string saved = target.File("lost.wav");
    // Queued before the unload, because the save dialog is opened by the removal event and not by
    // a click.
    mt::AnswerNextFileDialog({Utf8ToWide(saved)});
    Unload(recording);
    // The removal reaches the pane as a message after the server has answered, hence the wait.
    ASSERT_TRUE(PumpUntil([&] { return !pane.IsRecording(); }));
    // Starts at 0, so the 1 below must have been written by the call. The lost state outlasts the
    // end of the recording.
    std::int32_t lost = 0;
    EXPECT_EQ(CAudioRecorderLibrarySubWnd::IsDeviceLost(&lost, &pane), 1);
    EXPECT_EQ(lost, 1);
    EXPECT_EQ(ReadAll(saved), ShortWav());
    EXPECT_EQ(shell.imported, std::vector<std::string>{saved});
    EXPECT_EQ(Rows(pane.GetDeviceBox()), (std::vector<std::wstring>{L"Studio_Mic", L"Headset_Mic"}))
        << "the list was rebuilt";
}

TEST_F(AudioRecorderTest, ClosingTheApplicationWhileRecordingEndsTheMeterAndOffersTheSave) {
    CAudioRecorderLibrarySubWnd& pane = Make();
    Start(pane);
    const std::string saved = target.File("closing.wav");
    mt::AnswerNextFileDialog({Utf8ToWide(saved)});
    // Called directly, in place of the application's own closing; the recording is stopped and
    // saved before it returns.
    page->OnAppClosing();
    EXPECT_FALSE(pane.IsRecording());
    EXPECT_FALSE(pane.GetLevelMeter().IsRunning());
    EXPECT_FALSE(pane.GetLevelMeter().IsOpen());
    EXPECT_EQ(ReadAll(saved), ShortWav());
    EXPECT_EQ(shell.imported, std::vector<std::string>{saved});
    EXPECT_FALSE(pane.IsLibraryLoaded());
}

TEST_F(AudioRecorderTest, AShortPaneShortensTheUpperAreaAndKeepsTheTimerCentredInIt) {
    struct Case {
        int height;
        // Nothing is cut down to a height of 262; below that each missing pixel comes off the
        // upper area, so 200 gives 62 and 150 gives 112.
        int shortfall;
    };
    for (const Case c : {Case{400, 0}, Case{262, 0}, Case{200, 62}, Case{150, 112}}) {
        // The page is made 34 pixels taller than the height given in the case, and the shortfall
        // is counted from the case's height.
        CAudioRecorderLibrarySubWnd& pane = Make(c.height + 34);
        EXPECT_EQ(pane.GetUpperShortfall(), c.shortfall) << c.height;
        CRect timer;
        pane.GetTimerText().GetWindowRect(&timer);
        pane.ScreenToClient(&timer);
        const int upper = 130 - c.shortfall;
        // The timer is 40 high and centred below a 1 pixel offset: an upper area of 130 puts its
        // top at 46, one of 68 at 15. With only 18 left the top is -10, above the pane's edge.
        EXPECT_EQ(timer.top, 1 + (upper - 40) / 2) << c.height;
        EXPECT_EQ(timer.Width(), 114);
        EXPECT_EQ(timer.left, (300 - 114) / 2);
        CRect bar;
        pane.GetLevelBar().GetWindowRect(&bar);
        pane.ScreenToClient(&bar);
        // The bar keeps its size and moves up by the shortfall: for a height of 200 it spans 78 to
        // 100 instead of 140 to 162.
        EXPECT_EQ(bar, CRect(8, 140 - c.shortfall, 292, 162 - c.shortfall)) << c.height;
        page->DestroyWindow();
    }
}

} // namespace
