// The real recorder on an X server of the test's own: it shows its control panel at its size,
// and the collapse button shortens it to its upper part.
#include "platform/win/Process.h"
#include "platform/win/Registry.h"
#include "tests/platform/win/TempFolder.h"
#include "tests/recorder/x11/RecorderTempFolder.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <signal.h>
#include <sstream>
#include <thread>

namespace {

// The panel's geometry as xdotool reports it (X, Y, WIDTH, HEIGHT), once its window exists.
std::map<std::string, int> PanelGeometry() {
    std::map<std::string, int> values;
    FILE* pipe = popen("/usr/bin/xdotool search --name '^Kestra Reelcapture 4$' "
                       "getwindowgeometry --shell 2>/dev/null",
                       "r");
    if (!pipe)
        return values;
    char line[256];
    while (fgets(line, sizeof line, pipe)) {
        std::string text(line);
        const auto equals = text.find('=');
        if (equals != std::string::npos)
            values[text.substr(0, equals)] = std::atoi(text.c_str() + equals + 1);
    }
    pclose(pipe);
    return values;
}

std::optional<std::map<std::string, int>>
AwaitGeometry(const std::function<bool(const std::map<std::string, int>&)>& wanted,
              int rounds = 1000) {
    for (int round = 0; round < rounds; ++round) {
        auto g = PanelGeometry();
        if (g.count("WIDTH") && wanted(g))
            return g;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
}

TEST(PanelOnScreen, TheRecorderShowsItsPanelAndCollapsesIt) {
    TempFolder folder;
    std::filesystem::create_directories(folder.File("run"));
    std::filesystem::permissions(folder.File("run"), std::filesystem::perms::owner_all);
    ScopedEnv runtime("XDG_RUNTIME_DIR", folder.File("run"));
    ScopedEnv registry("QOR_REGISTRY_PATH", folder.File("registry.sqlite3"));
    ScopedEnv home("HOME", folder.File("home"));
    // No sound server: the microphone list shows its placeholder.
    ScopedEnv sound("PULSE_SERVER", "unix:" + folder.File("none"));
    ASSERT_TRUE(StoreRecorderTempFolder(folder.File("temp")));

    auto recorder = CChildProcess::Start(RF_TEST_PROGRAM_DIR "/reelcapture", {});
    ASSERT_NE(recorder, nullptr);
    const auto shown = AwaitGeometry([](const auto& g) { return g.at("WIDTH") == 691; });
    ASSERT_TRUE(shown) << "no panel window of the recorder's size appeared";
    const int frameHeight = shown->at("HEIGHT") - 410;
    EXPECT_GT(frameHeight, 0) << "the caption and the menu bar lie above the client area";
    // The collapse button's centre: client (346, 110) below the caption and the menu bar. A
    // loaded machine may take the first click before the panel reads input: it is clicked again.
    std::optional<std::map<std::string, int>> collapsed;
    for (int attempt = 0; attempt < 10 && !collapsed; ++attempt) {
        const auto now = AwaitGeometry([](const auto& g) { return g.at("WIDTH") == 691; });
        ASSERT_TRUE(now);
        const int x = now->at("X") + 346;
        const int y = now->at("Y") + frameHeight - 1 + 110;
        std::system(("/usr/bin/xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) +
                     " click 1")
                        .c_str());
        collapsed =
            AwaitGeometry([&](const auto& g) { return g.at("HEIGHT") == 125 + frameHeight; }, 150);
    }
    EXPECT_TRUE(collapsed) << "the panel did not shorten to its upper part";
    kill(recorder->Pid(), SIGTERM);
    recorder->Wait(10000);
}

} // namespace
