// A recording from start to end with the real programs: the editor, its New Recording starting
// the recorder, the webcam switched on (a clip camera), the start hotkey recording after the
// countdown, a screen flash with a tone into the sound server, the save hotkey saving under the
// first default name, and the editor's listener taking the saved file, which shows the screen
// and the camera with the sound in step. On this program's X server and a sound server of the
// test's own.
#include "engine/MediaSample.h"
#include "engine/StreamInfoImpl.h"
#include "platform/win/NamedEvent.h"
#include "platform/win/Process.h"
#include "platform/win/Registry.h"
#include "platform/win/SharedMemory.h"
#include "platform/win/TextConversion.h"
#include "recorder/KestraCaptureApp.h"
#include "recorder/WebcamOverlay.h"
#include "shell/RecorderHandOff.h"
#include "tests/engine/TestMediaWriter.h"
#include "tests/library/PrivateSoundServer.h"
#include "tests/platform/win/TempFolder.h"
#include "tests/recorder/x11/RecorderTempFolder.h"
#include "tests/recorder/x11/RecordingProbe.h"
#include "tests/recorder/x11/X11Windows.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The processes of the program file whose environment names this test's folder.
std::vector<pid_t> ProcessesOf(const std::string& program, const std::string& mark) {
    std::vector<pid_t> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::error_code error;
        if (fs::read_symlink(entry.path() / "exe", error) != fs::path(program))
            continue;
        std::ifstream environ(entry.path() / "environ");
        const std::string text((std::istreambuf_iterator<char>(environ)), {});
        if (text.find(mark) != std::string::npos)
            found.push_back(static_cast<pid_t>(std::stoi(name)));
    }
    return found;
}

// The panel's top left client point on the screen, once its window is shown at the panel's width.
std::optional<POINT> PanelClientOrigin() {
    std::map<std::string, int> g;
    std::istringstream lines(Shell("/usr/bin/xdotool search --name '^Kestra Reelcapture 4$' "
                                   "getwindowgeometry --shell 2>/dev/null"));
    for (std::string line; std::getline(lines, line);)
        if (const auto equals = line.find('='); equals != std::string::npos)
            g[line.substr(0, equals)] = std::atoi(line.c_str() + equals + 1);
    if (!g.count("WIDTH") || g.at("WIDTH") != 691)
        return std::nullopt;
    // The caption and the menu bar lie above the 410 rows of the client area.
    return POINT{g.at("X"), g.at("Y") + g.at("HEIGHT") - 410 - 1};
}

void StoreDword(const wchar_t* name, DWORD value) {
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, kRecorderRegistryKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                    &key, nullptr);
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
    RegCloseKey(key);
}

TEST(EndToEndRecording, NewRecordingRecordsSavesAndHandsTheFileToTheEditor) {
    TempFolder folder;
    const std::string run = folder.File("run");
    fs::create_directories(run);
    fs::permissions(run, fs::perms::owner_all);
    for (const char* sub : {"home/Documents", "config", "data"})
        fs::create_directories(folder.File(sub));
    PrivateSoundServer sound;
    if (!sound.Answers())
        GTEST_SKIP() << "no PulseAudio";
    ScopedEnv runtime("XDG_RUNTIME_DIR", run);
    ScopedEnv registry("QOR_REGISTRY_PATH", folder.File("registry.sqlite3"));
    ScopedEnv home("HOME", folder.File("home"));
    ScopedEnv config("XDG_CONFIG_HOME", folder.File("config"));
    ScopedEnv data("XDG_DATA_HOME", folder.File("data"));
    ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
    RegistryCloseStore();
    StoreDword(L"ScreenCapturePrompt", 0);
    StoreDword(L"ScreenCaptureIsFullScreen", 1);
    StoreDword(L"ScreenCaptureIsSystemAudio", 1);
    StoreDword(L"ScreenCaptureIsMicrophone", 0);
    StoreDword(L"ScreenCaptureWebCamPosition", 9);
    StoreDword(L"ScreenCaptureWebCamSize", 30);
    RegistryCloseStore();
    ASSERT_TRUE(StoreRecorderTempFolder(folder.File("temp")));
    // The camera: a clip of numbered pictures.
    rf::testmedia::MediaSpec camera;
    camera.withSound = false;
    std::string reason;
    if (!rf::testmedia::EncodersAvailable(camera, &reason))
        GTEST_SKIP() << reason;
    fs::create_directories(folder.File("cameras"));
    ASSERT_TRUE(rf::testmedia::WriteMedia(folder.File("cameras/video0.mp4"), camera, &reason))
        << reason;
    ScopedEnv cameras("RF_CAMERA_CLIP_FOLDER", folder.File("cameras"));

    auto editor = CChildProcess::Start(RF_TEST_PROGRAM_DIR "/reelforge", {});
    ASSERT_NE(editor, nullptr);
    std::string editorWindow;
    ASSERT_TRUE(Await([&] { return !(editorWindow = FirstWindow("Kestra Reelforge")).empty(); }));
    // New Recording, as the user presses it in the editor.
    ASSERT_TRUE(Await(
        [&] {
            Shell("/usr/bin/xdotool windowfocus --sync " + editorWindow + " key ctrl+r");
            return Await([] { return !FirstWindow("^Kestra Reelcapture 4$").empty(); }, 30);
        },
        5));
    const std::string recorder = RF_TEST_PROGRAM_DIR "/reelcapture";
    EXPECT_EQ(ProcessesOf(recorder, run).size(), 1u);

    // The webcam switch, at client (652, 153).
    std::optional<POINT> panel;
    ASSERT_TRUE(Await([&] { return (panel = PanelClientOrigin()).has_value(); }));
    std::this_thread::sleep_for(1s);
    Shell("/usr/bin/xdotool mousemove " + std::to_string(panel->x + 652) + " " +
          std::to_string(panel->y + 153) + " click 1");

    // The start hotkey; the countdown, then the recording.
    ScreenFlashWithTone stimulus;
    std::this_thread::sleep_for(1s);
    Shell("/usr/bin/xdotool key F9");
    // Recording: the recorder holds its working screen file open.
    const auto working = [&] {
        for (pid_t pid : ProcessesOf(recorder, run)) {
            std::error_code error;
            for (const auto& fd :
                 fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
                const std::string target = fs::read_symlink(fd.path(), error).string();
                if (target.find("/screen-") != std::string::npos && target.ends_with(".mp4"))
                    return true;
            }
        }
        return false;
    };
    const bool started = Await(working, 150);
    ASSERT_TRUE(started) << "recording after the countdown";
    // A second of the desktop, then the flash and a second of tone into the sound server's
    // speakers, whose monitor is the system sound.
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(stimulus.Fire(&reason)) << reason;
    std::this_thread::sleep_for(1500ms);

    // The save hotkey with the prompt off: the first default name, then the hand-off.
    Shell("/usr/bin/xdotool key F10");
    // The default output folder in the documents folder.
    const std::string output = folder.File("home/Documents/Qor Systems/Kestra Reelforge/40");
    const std::string saved = output + "/Capture-1.mp4";
    ASSERT_TRUE(Await([&] { return fs::exists(saved) && !working(); })) << "saved";
    ASSERT_TRUE(Await([] { return FirstWindow("^Kestra Reelforge 4$").empty(); }, 100))
        << "the progress dialog closed";
    const RecorderHandOffNames names = GetRecorderHandOffNames();
    auto block = CSharedMemory::Open(names.map, kRecorderHandOffBytes, nullptr, nullptr);
    auto event = CNamedEvent::Open(names.event, true, false, nullptr);
    ASSERT_TRUE(block && event);
    EXPECT_TRUE(Await([&] {
        return ReadRecorderHandOffPath(block->Data(), kRecorderHandOffBytes) == Utf8ToWide(saved) &&
               !event->IsSet();
    })) << "the editor's listener took the path";
    EXPECT_FALSE(fs::exists(output + "/Capture-2.mp4"));

    auto info = QorVE::impl::ProbeMediaFile(saved, false);
    ASSERT_TRUE(info && info->video_);
    EXPECT_EQ(info->video_->GetWidth(), 1280) << "the full screen of the X server";
    EXPECT_EQ(info->video_->GetHeight(), 800);
    EXPECT_TRUE(info->audio_) << "the system sound";

    const RECT box = recorder::WebcamOverlayBox(1280, 800, 30, 9, camera.width, camera.height);
    const auto facts = ReadRecordingFacts(saved, box, &reason);
    ASSERT_TRUE(facts) << reason;
    ASSERT_TRUE(facts->flashSeconds) << "the screen's picture";
    ASSERT_TRUE(facts->toneSeconds) << "the system sound";
    // The sound in step with the picture: the tone within two frames of the flash, which came
    // after the last frame without it (more than one frame before when the capture ran late,
    // at any time from the start when it made no frame before).
    EXPECT_GE(*facts->toneSeconds, facts->beforeFlashSeconds.value_or(0) - 2 * facts->frameSeconds);
    EXPECT_LE(*facts->toneSeconds, *facts->flashSeconds + 2 * facts->frameSeconds);
    EXPECT_GE(facts->framesWithCamera * 2, facts->frames) << "the camera in most frames";

    for (pid_t pid : ProcessesOf(recorder, run))
        kill(pid, SIGTERM);
    kill(editor->Pid(), SIGTERM);
    editor->Wait(10000);
}

} // namespace
