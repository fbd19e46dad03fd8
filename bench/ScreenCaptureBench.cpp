// The screen library beside ffmpeg's x11grab: a 1920 x 1080 screen of our own Xvfb, animated
// by this program, recorded at 30 frames a second for the same time by each, both with
// libx264 (veryfast, a key frame a second, 4:2:0) into fragmented MP4. Printed: CPU seconds of
// the recording process per recorded second, frames dropped, and our figures over ffmpeg's.
//   bench_screen_capture [SECONDS]
#include "bench/PeerRun.h"
#include "bench/Stated.h"
#include "tests/recorder/x11/PrivateXServer.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <vector>
#include <xcb/xcb.h>

namespace {

namespace fs = std::filesystem;
constexpr int kWidth = 1920, kHeight = 1080, kRate = 30;

// Moves and repaints parts of the screen at 60 steps a second while it lives: a 640 x 360
// "video" of changing blocks, a window sliding across, and a still background.
class Animator {
public:
    // The thread starts inside the constructor, so the animation is already under way, or about to
    // be, when the declaration returns. Run touches stop_, which is why that member has to be
    // built before the thread.
    Animator() : thread_([this] { Run(); }) {}
    // Asks the loop to end and waits for it. The flag is read once a step, so the join takes about
    // one step's sleep, some 17 ms. Without the join, destroying a running std::thread would end
    // the process.
    ~Animator() {
        stop_ = true;
        thread_.join();
    }

private:
    // Works over its own connection to the display named by DISPLAY, so the server must be up
    // before an Animator is made.
    void Run() {
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        const auto window = [&](int x, int y, int w, int h, uint32_t colour) {
            const xcb_window_t id = xcb_generate_id(c);
            // The values must stand in the order of their mask bits: background pixel first, then
            // override-redirect. The latter keeps a window manager from moving or framing the
            // windows.
            const uint32_t values[] = {colour, 1};
            xcb_create_window(c, XCB_COPY_FROM_PARENT, id, screen->root, int16_t(x), int16_t(y),
                              uint16_t(w), uint16_t(h), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                              XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT,
                              values);
            xcb_map_window(c, id);
            return id;
        };
        // Later siblings are stacked above earlier ones, so the desk has to be created first or it
        // would cover the other two.
        const xcb_window_t desk = window(0, 0, kWidth, kHeight, 0x3A6EA5);
        const xcb_window_t video = window(200, 150, 640, 360, 0);
        const xcb_window_t sliding = window(0, 600, 480, 300, 0xF0F0F0);
        // One graphics context serves both the desk and the video, which X allows because the two
        // share a root and a depth.
        const xcb_gcontext_t gc = xcb_generate_id(c);
        xcb_create_gc(c, gc, desk, 0, nullptr);
        uint32_t seed = 12345;
        // The seed is fixed and the unsigned arithmetic wraps at 32 bits, so both recordings draw
        // from one repeatable sequence.
        const auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
        for (int step = 0; !stop_; ++step) {
            // Blocks of the "video" in new colours, and a stripe pattern on the desk.
            for (int i = 0; i < 60; ++i) {
                const uint32_t colour = next() & 0xFFFFFF;
                xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &colour);
                // Braces evaluate left to right, so x, y, width and height take successive draws.
                // A block may reach past the window, for instance x 599 with width 87 ends at 686
                // of 640, and the server clips it.
                const xcb_rectangle_t r{int16_t(next() % 600), int16_t(next() % 330),
                                        uint16_t(8 + next() % 80), uint16_t(8 + next() % 60)};
                xcb_poly_fill_rectangle(c, video, gc, 1, &r);
            }
            // Repaints the stripes about twice a second: 20 rows painted out of every 40, 27
            // stripes in all.
            if (step % 30 == 0)
                for (int y = 0; y < kHeight; y += 40) {
                    // The shade index moves on by one each repaint, so the pattern climbs one
                    // stripe: the stripe at y = 40 has shade 1 at step 0, and the one at y = 0 has
                    // it at step 30. The largest addition is 7 x 8 = 0x38 per channel, giving
                    // 0x72A6DD, so no channel carries into the next.
                    const uint32_t colour = 0x3A6EA5 + ((y / 40 + step / 30) % 8) * 0x080808;
                    xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &colour);
                    const xcb_rectangle_t r{0, int16_t(y), kWidth, 20};
                    xcb_poly_fill_rectangle(c, desk, gc, 1, &r);
                }
            // Six pixels a step, back to the left edge after 240 steps (1440 / 6). The last
            // position, 1434, still leaves the window wholly on the screen.
            const uint32_t place[] = {uint32_t((step * 6) % (kWidth - 480)), 600};
            xcb_configure_window(c, sliding, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, place);
            // xcb only queues requests, so without the flush the step might not reach the server
            // before the sleep.
            xcb_flush(c);
            std::this_thread::sleep_for(std::chrono::microseconds(16667));
        }
        xcb_disconnect(c);
    }

    // Declared before thread_ because members are built in order: the new thread reads this flag
    // at once.
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The defaults stand for a failed run, so Measure can return early without setting anything.
struct Run {
    double cpuSeconds = 0;
    bool ok = false;
};

// Runs the program to its end with its output dropped; the CPU time it and its threads used.
Run Measure(const std::vector<std::string>& args) {
    Run run;
    const pid_t pid = rfbench::SpawnQuiet(args);
    int status = 0;
    rusage usage{};
    // The zero test must come first: wait4 with pid 0 would wait for any child in the process
    // group instead of the recorder.
    if (pid == 0 || wait4(pid, &status, 0, &usage) != pid)
        return run;
    // A program ended by a signal counts as failed, as does one with a non-zero exit status.
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return run;
}

// The video pictures stored in the file, -1 when it cannot be read.
int64_t Frames(const fs::path& path) {
    AVFormatContext* input = nullptr;
    if (avformat_open_input(&input, path.c_str(), nullptr, nullptr) < 0)
        return -1;
    int64_t frames = 0;
    const int stream = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    AVPacket* packet = av_packet_alloc();
    while (stream >= 0 && av_read_frame(input, packet) >= 0) {
        frames += packet->stream_index == stream;
        // Packets of other streams are released here too, since each successful read hands over a
        // reference.
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&input);
    return stream >= 0 ? frames : -1;
}

// The first entry of the folder, for a recording whose file name is not known here. An empty
// folder gives an empty path, which Frames then reports as -1.
fs::path OnlyFile(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder))
        return entry.path();
    return {};
}

} // namespace

int main(int argc, char** argv) {
    rfbench::PrintStated(
        "screen capture", "ffmpeg's x11grab as a whole process on the same Xvfb screen",
        "1920x1080 animated screen at 30 fps for the same time; libx264 veryfast, key frame a "
        "second, 4:2:0, fragmented MP4 on both sides; CPU seconds per recorded second");
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10;
    // The screen size here has to agree with kWidth and kHeight, which both recorders are given as
    // the area to grab.
    PrivateXServer server({}, "1920x1080x24");
    if (!server.Running()) {
        std::fprintf(stderr, "bench_screen_capture: Xvfb did not start\n");
        return 1;
    }
    const fs::path folder =
        fs::temp_directory_path() / ("bench-screen-" + std::to_string(getpid()));
    const fs::path ours = folder / "ours", theirs = folder / "ffmpeg";
    fs::create_directories(ours);
    fs::create_directories(theirs);
    // The rate also serves as ffmpeg's key frame interval: 30 frames make one second.
    const std::string rate = std::to_string(kRate), time = std::to_string(seconds);
    const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);

    Run ourRun, ffmpegRun;
    {
        // Lives through both recordings, which run one after the other and so do not compete with
        // each other for the processor. The pause lets the windows appear before the first one
        // starts.
        Animator animator;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        ourRun = Measure({RF_BENCH_CAPTURE_DRIVE, RF_BENCH_PROGRAM_DIR "/GrabixRecorder.so",
                          ours.string(), "0", "0", std::to_string(kWidth), std::to_string(kHeight),
                          rate, time, "1"});
        // The same encoder and settings as the library's; frames kept at the times they were
        // grabbed, so that dropped frames are missing from the file on both sides.
        ffmpegRun = Measure({"ffmpeg",
                             "-nostdin",
                             "-hide_banner",
                             "-loglevel",
                             "error",
                             "-f",
                             "x11grab",
                             "-framerate",
                             rate,
                             "-video_size",
                             size,
                             "-draw_mouse",
                             "1",
                             "-i",
                             server.Display() + "+0,0",
                             "-t",
                             time,
                             "-c:v",
                             "libx264",
                             "-preset",
                             "veryfast",
                             "-g",
                             rate,
                             "-pix_fmt",
                             "yuv420p",
                             "-fps_mode",
                             "passthrough",
                             "-movflags",
                             "frag_keyframe+empty_moov+default_base_moof",
                             (theirs / "ffmpeg.mp4").string()});
    }
    // Rounded, not cut off: 10 s at 30 fps gives 300 frames due, 2.5 s gives 75.
    const int64_t expected = std::llround(seconds * kRate);
    const int64_t ourFrames = Frames(OnlyFile(ours));
    const int64_t ffmpegFrames = Frames(theirs / "ffmpeg.mp4");
    // Comes after the counting, which needs the files, and before the failure check, so that a
    // failed recording leaves no folder behind.
    fs::remove_all(folder);
    if (!ourRun.ok || !ffmpegRun.ok || ourFrames < 0 || ffmpegFrames < 0) {
        std::fprintf(stderr, "bench_screen_capture: a recording failed (ours %s, ffmpeg %s)\n",
                     ourRun.ok ? "ok" : "failed", ffmpegRun.ok ? "ok" : "failed");
        return 1;
    }
    // Time summed over all threads, so it can exceed 1: 15 CPU seconds over a 10 s recording give
    // 1.5.
    const double ourCpu = ourRun.cpuSeconds / seconds, ffmpegCpu = ffmpegRun.cpuSeconds / seconds;
    // A recorder may store a frame more than is due; 301 of 300 then counts as 0 dropped, not -1.
    const int64_t ourDropped = std::max<int64_t>(0, expected - ourFrames);
    const int64_t ffmpegDropped = std::max<int64_t>(0, expected - ffmpegFrames);
    std::printf("screen capture %s at %d fps for %.0f s (%lld frames due)\n", size.c_str(), kRate,
                seconds, static_cast<long long>(expected));
    std::printf("%-10s %14s %10s %16s\n", "", "CPU s per s", "frames", "frames dropped");
    std::printf("%-10s %14.3f %10lld %16lld\n", "ours", ourCpu, static_cast<long long>(ourFrames),
                static_cast<long long>(ourDropped));
    std::printf("%-10s %14.3f %10lld %16lld\n", "ffmpeg", ffmpegCpu,
                static_cast<long long>(ffmpegFrames), static_cast<long long>(ffmpegDropped));
    std::printf("ratio ours / ffmpeg: CPU %.2f, frames dropped %lld against %lld\n",
                ffmpegCpu > 0 ? ourCpu / ffmpegCpu : 0.0, static_cast<long long>(ourDropped),
                static_cast<long long>(ffmpegDropped));
    return 0;
}
