// Big projects in the real editor beside melt: projects of 2,000, 20,000 and 100,000 clips (ten
// tracks of clips end to end) and of 6,000 tracks (one clip each, staggered or all at 0 s) are
// built through the model (timed: "build"), written as a project file and as MLT XML, then
// opened by the editor as a whole process on an Xvfb screen of our own, and by melt (its XML
// consumer: the timeline loaded and written out, nothing rendered). Printed for each project:
// the editor's time to its main window, the time until it is idle (a whole second under 3 % of
// a core), its peak resident size and thread count; melt's time to loaded and peak resident
// size; and ours over melt's for both. Once idle, the timeline is scrolled as a user scrolls
// it (xdotool's wheel over the track area: Shift for across, plain for down) and the time from
// the input to its repaint reaching the screen is taken from the X server's pixels (the median
// of five, the xdotool start included; its own start time is printed beside). A project of
// 100 tracks of 1,000 captions has no melt peer: its resident size stands alone.
//   bench_big_project [--keep] [CASE...]   cases: 2000 20000 100000 tracks tracks0 captions (all
//   by default); --keep leaves the generated projects and media in their folder for a profile
#include "bench/PeerRun.h"
#include "bench/Stated.h"
#include "document/CurrentDocument.h"
#include "document/ElementFactories.h"
#include "document/EngineMediaProber.h"
#include "document/MediaBinLinks.h"
#include "document/MediaInfoManager.h"
#include "document/ProjectFile.h"
#include "document/TCaption.h"
#include "document/TDocument.h"
#include "document/TTrack.h"
#include "document/TextInfo.h"
#include "document/TrackElementFactory.h"
#include "engine_api/Engine.h"
#include "platform/win/TextConversion.h"
#include "tests/engine/TestMediaWriter.h"
#include "tests/recorder/x11/PrivateXServer.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

// Last: Xlib's macros (Status, None, Bool) would reach into the headers above.
#include "bench/ScreenWatch.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kClipSeconds = 10;
constexpr int kRate = 30;

struct Case {
    const char* name;
    int tracks;
    int clips;
    bool allAtZero;        // one clip a track, every one at 0 s; otherwise end to end on each track
    bool captions = false; // caption clips with a line of text each, not media clips
};

const Case kCases[] = {
    {"2000", 10, 2000, false},     {"20000", 10, 20000, false},
    {"100000", 10, 100000, false}, {"tracks", 6000, 6000, false},
    {"tracks0", 6000, 6000, true}, {"captions", 100, 100000, false, true},
};

// Where clip `i` goes: its track and its start in seconds.
std::pair<int, int> Place(const Case& c, int i) {
    if (c.tracks == c.clips)
        return {i, c.allAtZero ? 0 : i};
    return {i % c.tracks, (i / c.tracks) * kClipSeconds};
}

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Bytes the heap holds in use.
double HeapBytes() {
    const struct mallinfo2 heap = mallinfo2();
    return double(heap.uordblks) + double(heap.hblkhd);
}

// The heap the last BuildProject's model held per clip, the media item and tracks included.
double g_modelBytesPerClip = 0;

// The project through the model, as the editor's own edits make it; seconds taken.
double BuildProject(const Case& c, const std::string& media, const std::string& path) {
    const double heapBefore = HeapBytes();
    const auto start = Clock::now();
    auto document = std::make_unique<CTDocument>();
    document->NewDocument();
    SetCurrentDocument(document.get());
    while (document->GetChildCount() < c.tracks + 1)
        document->AddChild(CreateTrackElement(document.get(), 0));
    CMediaInfoManager::ItemList items;
    std::vector<CString> rejected;
    document->GetMediaInfoManager()->CreateItemsForFiles({CString(Utf8ToWide(media).c_str())}, 0,
                                                         items, rejected);
    if (items.empty() || !items[0]->ProbeWith(*GetDefaultMediaBinServices().prober)) {
        std::fprintf(stderr, "bench_big_project: %s could not be probed\n", media.c_str());
        return 0;
    }
    document->GetMediaInfoManager()->AddItems(items);
    for (int i = 0; i < c.clips; ++i) {
        const auto [t, at] = Place(c, i);
        auto track = std::dynamic_pointer_cast<CTTrack>(document->GetChildAt(1 + t));
        std::shared_ptr<CTElement> clip;
        if (!c.captions) {
            clip = CreateMediaElement(document.get(), track.get(), items[0].get());
        } else if (auto caption = CreateCaptionElement(document.get(), track.get())) {
            caption->GetTextInfo().SetText(CString(L"Caption ") +
                                           CString(std::to_wstring(i).c_str()) + L"\r\n");
            caption->SetSelected(0);
            caption->SetNewMark(0);
            clip = caption;
        }
        if (!track || !clip) {
            std::fprintf(stderr, "bench_big_project: no clip %d\n", i);
            return 0;
        }
        clip->SetBegin(CTimeStamp(at, 0));
        clip->SetEnd(CTimeStamp(at + kClipSeconds, 0));
        track->AddChild(clip);
    }
    const double built = Seconds(Clock::now() - start);
    g_modelBytesPerClip = (HeapBytes() - heapBefore) / c.clips;
    std::ofstream(path) << WriteProjectText(*document, 0, 0);
    SetCurrentDocument(nullptr);
    return built;
}

// The same timeline for melt: a playlist a track, with blanks where a track waits.
void WriteMlt(const Case& c, const std::string& media, const std::string& path) {
    std::vector<std::vector<int>> starts(c.tracks);
    for (int i = 0; i < c.clips; ++i) {
        const auto [t, at] = Place(c, i);
        starts[t].push_back(at);
    }
    std::ofstream out(path);
    out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<mlt>\n"
        << "<profile width=\"1920\" height=\"1080\" frame_rate_num=\"30\" frame_rate_den=\"1\" "
           "progressive=\"1\" sample_aspect_num=\"1\" sample_aspect_den=\"1\" "
           "display_aspect_num=\"16\" display_aspect_den=\"9\" colorspace=\"709\"/>\n"
        << "<producer id=\"media\"><property name=\"resource\">" << media
        << "</property></producer>\n";
    const int last = kClipSeconds * kRate - 1;
    for (int t = 0; t < c.tracks; ++t) {
        out << "<playlist id=\"track" << t << "\">";
        int at = 0;
        for (const int start : starts[t]) {
            if (start > at)
                out << "<blank length=\"" << (start - at) * kRate << "\"/>";
            out << "<entry producer=\"media\" in=\"0\" out=\"" << last << "\"/>";
            at = start + kClipSeconds;
        }
        out << "</playlist>\n";
    }
    out << "<tractor id=\"timeline\"><multitrack>";
    for (int t = 0; t < c.tracks; ++t)
        out << "<track producer=\"track" << t << "\"/>";
    out << "</multitrack></tractor>\n</mlt>\n";
}

struct ProcessFacts {
    double cpuSeconds = 0;
    long rssKb = 0, peakRssKb = 0;
    int threads = 0;
    bool alive = false;
};

ProcessFacts ReadFacts(pid_t pid) {
    ProcessFacts facts;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        facts.alive = true;
        if (line.rfind("VmRSS:", 0) == 0)
            facts.rssKb = std::atol(line.c_str() + 6);
        else if (line.rfind("VmHWM:", 0) == 0)
            facts.peakRssKb = std::atol(line.c_str() + 6);
        else if (line.rfind("Threads:", 0) == 0)
            facts.threads = std::atoi(line.c_str() + 8);
        else if (line.rfind("State:", 0) == 0 && line.find('Z') != std::string::npos)
            facts.alive = false;
    }
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // Fields after the command's closing parenthesis: utime and stime are the 12th and 13th.
    if (const auto close = text.rfind(')'); close != std::string::npos) {
        std::istringstream rest(text.substr(close + 2));
        std::string field;
        long long ticks = 0;
        for (int n = 1; n <= 13 && rest >> field; ++n)
            if (n >= 12)
                ticks += std::atoll(field.c_str());
        facts.cpuSeconds = double(ticks) / double(sysconf(_SC_CLK_TCK));
    }
    return facts;
}

// True when a window of the process whose title holds `title` is on screen (xdotool ends with
// 0 only when it found one).
bool WindowShown(pid_t pid, const std::string& title) {
    const pid_t search = rfbench::SpawnQuiet(
        {"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid), "--name", title});
    int status = 0;
    return search > 0 && waitpid(search, &status, 0) == search && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// The program's standard output, from an argument vector (no shell).
std::string OutputOf(const std::vector<std::string>& args) {
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    std::vector<char*> argv = rfbench::SpawnArgv(args);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    pid_t pid = 0;
    const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string out;
    char buffer[512];
    for (ssize_t n; !failed && (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    if (!failed)
        waitpid(pid, nullptr, 0);
    return out;
}

bool Run(const std::vector<std::string>& args) {
    const pid_t pid = rfbench::SpawnQuiet(args);
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// Grabs the area until it has not changed for `quiet` seconds (at most ten seconds).
std::vector<std::uint32_t> WaitStill(const rfbench::ScreenWatch& watch,
                                     const rfbench::ScreenArea& area, double quiet) {
    const auto start = Clock::now();
    std::vector<std::uint32_t> last = watch.Grab(area);
    auto since = Clock::now();
    while (Seconds(Clock::now() - since) < quiet && Seconds(Clock::now() - start) < 10) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::vector<std::uint32_t> now = watch.Grab(area);
        if (now != last) {
            last = std::move(now);
            since = Clock::now();
        }
    }
    return last;
}

struct ScrollRun {
    double acrossMs = 0, downMs = 0; // medians; 0 when the scroll showed no change
    double xdotoolMs = 0;            // xdotool's own start and end, the median of five
    std::string why;
};

// Milliseconds from starting the input to the area's first change on the screen, the median
// of five; 0 when it never changed within two seconds.
double TimedRepaint(const rfbench::ScreenWatch& watch, const rfbench::ScreenArea& box,
                    const std::vector<std::string>& input) {
    // Three bands across the area, looked at every millisecond: the watch must not take the
    // cores the editor and the X server share with it.
    const int rows = std::min(box.height / 3, 16);
    std::vector<rfbench::ScreenArea> bands;
    for (const int third : {1, 3, 5})
        bands.push_back({box.x, box.y + box.height * third / 6 - rows / 2, box.width, rows});
    const auto grab = [&] {
        std::vector<std::uint32_t> pixels;
        for (const rfbench::ScreenArea& band : bands) {
            const std::vector<std::uint32_t> part = watch.Grab(band);
            pixels.insert(pixels.end(), part.begin(), part.end());
        }
        return pixels;
    };
    std::vector<double> times;
    for (int round = 0; round < 5; ++round) {
        WaitStill(watch, box, 0.3);
        const std::vector<std::uint32_t> before = grab();
        const auto start = Clock::now();
        const pid_t pid = rfbench::SpawnQuiet(input);
        double changed = 0;
        while (pid > 0 && Seconds(Clock::now() - start) < 2) {
            if (grab() != before) {
                changed = Seconds(Clock::now() - start) * 1000;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (pid > 0)
            waitpid(pid, nullptr, 0);
        if (changed == 0)
            return 0;
        times.push_back(changed);
    }
    return rfbench::Median(times);
}

// Scrolls the editor's timeline with the wheel and times the repaints; the track area is the
// part of the window that a first scroll changes, found by pointing at a few heights.
ScrollRun ProbeScroll(pid_t pid, const std::string& title) {
    ScrollRun run;
    rfbench::ScreenWatch watch;
    const std::string found = OutputOf(
        {"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid), "--name", title});
    const rfbench::ScreenArea window =
        watch.IsOpen() && !found.empty() ? watch.AreaOf(std::stoul(found)) : rfbench::ScreenArea{};
    if (window.Empty()) {
        run.why = "no window to scroll";
        return run;
    }
    const std::vector<std::string> across{"xdotool", "keydown", "shift", "click",
                                          "5",       "keyup",   "shift"};
    const std::vector<std::string> down{"xdotool", "click", "5"};
    rfbench::ScreenArea box;
    for (const double height : {0.80, 0.70, 0.88, 0.62, 0.55}) {
        const int x = window.x + window.width * 6 / 10;
        const int y = window.y + static_cast<int>(window.height * height);
        Run({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y)});
        const std::vector<std::uint32_t> before = WaitStill(watch, window, 1.0);
        Run(across);
        box = rfbench::ScreenWatch::Changed(window, before, WaitStill(watch, window, 0.5));
        if (!box.Empty())
            break;
    }
    if (box.Empty()) {
        run.why = "no scroll seen";
        return run;
    }
    run.acrossMs = TimedRepaint(watch, box, across);
    run.downMs = TimedRepaint(watch, box, down);
    if (run.acrossMs == 0 || run.downMs == 0)
        run.why = "(0: no repaint reached the screen within 2 s of a scroll)";
    std::vector<double> starts;
    for (int i = 0; i < 5; ++i) {
        const auto start = Clock::now();
        Run({"xdotool", "getmouselocation"});
        starts.push_back(Seconds(Clock::now() - start) * 1000);
    }
    run.xdotoolMs = rfbench::Median(starts);
    return run;
}

struct EditorRun {
    double window = 0, idle = 0; // seconds from the start; 0 when never reached
    long peakRssKb = 0;
    int peakThreads = 0;
    ScrollRun scroll;
    std::string why;
};

EditorRun RunEditor(const std::string& project, const std::string& home, const std::string& title,
                    double limitSeconds) {
    EditorRun run;
    fs::create_directories(home);
    setenv("HOME", home.c_str(), 1);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        setenv(name, (home + "/" + name).c_str(), 1);
    const auto start = Clock::now();
    const pid_t pid = rfbench::SpawnQuiet({RF_BENCH_PROGRAM_DIR "/reelforge", project});
    if (pid == 0) {
        run.why = "the editor did not start";
        return run;
    }
    // CPU seconds at each tenth of a second, to find the first quiet second after the window.
    std::vector<std::pair<double, double>> samples; // (seconds since start, CPU seconds)
    while (Seconds(Clock::now() - start) < limitSeconds) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const double now = Seconds(Clock::now() - start);
        const ProcessFacts facts = ReadFacts(pid);
        if (!facts.alive) {
            run.why = "the editor ended by itself";
            break;
        }
        run.peakRssKb = std::max(run.peakRssKb, facts.peakRssKb);
        run.peakThreads = std::max(run.peakThreads, facts.threads);
        samples.emplace_back(now, facts.cpuSeconds);
        if (run.window == 0 && WindowShown(pid, title))
            run.window = now;
        if (run.window > 0 && samples.size() > 10) {
            const auto& second = samples[samples.size() - 11];
            if (second.first >= run.window && facts.cpuSeconds - second.second < 0.03) {
                run.idle = second.first;
                break;
            }
        }
    }
    if (run.window == 0 && run.why.empty())
        run.why = "no window within the limit";
    else if (run.idle == 0 && run.why.empty())
        run.why = "never idle within the limit";
    if (run.window > 0 && ReadFacts(pid).alive)
        run.scroll = ProbeScroll(pid, title);
    if (const ProcessFacts facts = ReadFacts(pid); facts.alive) {
        run.peakRssKb = std::max(run.peakRssKb, facts.peakRssKb);
        run.peakThreads = std::max(run.peakThreads, facts.threads);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return run;
}

struct PeerRun {
    double seconds = 0;
    long peakRssKb = 0;
};

// Melt gets the same limit as the editor; past it its figures stay 0 ("did not finish").
PeerRun RunMelt(const std::string& mlt, const std::string& out, double limitSeconds) {
    PeerRun run;
    const auto start = Clock::now();
    const pid_t pid = rfbench::SpawnQuiet({"melt", mlt, "-consumer", "xml:" + out});
    if (pid == 0)
        return run;
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, WNOHANG, &usage) == 0) {
        if (Seconds(Clock::now() - start) > limitSeconds) {
            kill(pid, SIGKILL);
            wait4(pid, &status, 0, &usage);
            return run;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return run;
    run.seconds = Seconds(Clock::now() - start);
    run.peakRssKb = usage.ru_maxrss;
    return run;
}

} // namespace

int main(int argc, char** argv) {
    rfbench::PrintStated(
        "big project",
        "melt loading the same timeline from MLT XML (its XML consumer: loaded and written "
        "out, nothing rendered), as a whole process",
        "a 320x180 10-s clip with sound at 30 fps; ten tracks of clips end to end, or 6,000 "
        "tracks of one clip; the editor opens the project file on an Xvfb screen of its own, "
        "settings in a fresh home; idle = a whole second under 3 % of a core");
    std::vector<const Case*> chosen;
    bool keep = false, any = false;
    for (int i = 1; i < argc; ++i) {
        keep = keep || std::strcmp(argv[i], "--keep") == 0;
        any = any || std::strcmp(argv[i], "--keep") != 0;
    }
    for (const Case& c : kCases) {
        bool wanted = !any;
        for (int i = 1; i < argc; ++i)
            wanted = wanted || std::strcmp(argv[i], c.name) == 0;
        if (wanted)
            chosen.push_back(&c);
    }
    const fs::path folder = fs::temp_directory_path() / ("bench-big-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const std::string media = (folder / "media.mp4").string();
    rf::testmedia::MediaSpec spec;
    spec.width = 320;
    spec.height = 180;
    spec.frameCount = kClipSeconds * kRate;
    std::string why;
    if (!rf::testmedia::WriteMedia(media, spec, &why)) {
        std::fprintf(stderr, "bench_big_project: no media: %s\n", why.c_str());
        return 1;
    }
    InstallElementFactories();
    CMediaBinServices services;
    QorVE::IQorVideoEngine* engine = QorVE::GetQorVedioEngine(QorVE::kEngineModelMain);
    services.prober = std::make_shared<CEngineMediaProber>(engine, nullptr);
    services.decodeEngine = engine;
    SetDefaultMediaBinServices(services);

    // The build's data folder first, as tools/run has it.
    const char* data = std::getenv("XDG_DATA_DIRS");
    setenv("XDG_DATA_DIRS",
           (std::string(RF_BENCH_DATA_DIR) + ":" + (data ? data : "/usr/local/share:/usr/share"))
               .c_str(),
           1);
    PrivateXServer server({}, "1920x1080x24");
    if (!server.Running()) {
        std::fprintf(stderr, "bench_big_project: Xvfb did not start\n");
        return 1;
    }
    for (const Case* c : chosen) {
        const std::string name = std::string("big") + c->name;
        const std::string project = (folder / (name + ".rfpjx")).string();
        const std::string mlt = (folder / (name + ".mlt")).string();
        const double built = BuildProject(*c, media, project);
        if (!c->captions)
            WriteMlt(*c, media, mlt);
        constexpr double kLimitSeconds = 300;
        const EditorRun ours =
            RunEditor(project, (folder / ("home-" + name)).string(), name, kLimitSeconds);
        const PeerRun melt =
            c->captions ? PeerRun{}
                        : RunMelt(mlt, (folder / (name + "-out.mlt")).string(), kLimitSeconds);
        std::printf("%-8s build %.2f s (model %.1f KB a clip)  window %.2f s  idle %.2f s (%.2f s "
                    "after the window)  "
                    "peak %.0f MB  threads %d  scroll across %.1f ms  down %.1f ms "
                    "(xdotool %.1f ms)%s%s  |  ",
                    c->name, built, g_modelBytesPerClip / 1024, ours.window, ours.idle,
                    ours.idle > 0 ? ours.idle - ours.window : 0.0, ours.peakRssKb / 1024.0,
                    ours.peakThreads, ours.scroll.acrossMs, ours.scroll.downMs,
                    ours.scroll.xdotoolMs, ours.scroll.why.empty() ? "" : " ",
                    ours.scroll.why.c_str());
        if (c->captions)
            std::printf("melt: no caption peer");
        else
            std::printf("melt loaded %.2f s  peak %.0f MB  |  window_over_melt %.2f  "
                        "peak_over_melt %.2f",
                        melt.seconds, melt.peakRssKb / 1024.0,
                        melt.seconds > 0 ? ours.window / melt.seconds : 0.0,
                        melt.peakRssKb > 0 ? double(ours.peakRssKb) / double(melt.peakRssKb) : 0.0);
        std::printf("%s%s\n", ours.why.empty() ? "" : "  (",
                    ours.why.empty() ? "" : (ours.why + ")").c_str());
        std::fflush(stdout);
    }
    if (keep) {
        std::printf("kept in %s\n", folder.c_str());
        return 0;
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return 0;
}
