/*
 * Records the screen at a constant rate on a thread of its own. Create checks the settings and
 * opens the capture source, Start opens the encoder and the clock before it launches the thread,
 * and Wait joins that thread before it finishes the file. Run sleeps until a frame is due, grabs a
 * picture, draws over it and offers it to the encoder's queue. Pausing, stopping, the counts and
 * the failure text cross between threads under the one mutex in Shared, whose condition variable
 * wakes the loop.
 */
#include "capture/screen/ScreenRecorder.h"

#include "capture/screen/CaptureSource.h"
#include "capture/screen/FrameOverlays.h"
#include "engine/EncoderThread.h"
#include "engine/MediaSample.h"
#include "engine/MediaWriter.h"
#include "engine_api/FormatIds.h"
#include "platform/win/FileSystem.h"
#include "platform/win/Log.h"
#include "platform/win/TextConversion.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace rf::capture {
namespace {

constexpr const char* kLog = "capture";
// Frames waiting for the encoder: about a third of a second at 30 frames a second.
constexpr size_t kEncoderQueue = 10;

// Null gives an empty string. The text must end in a zero unit, since its length is counted up to
// that.
std::string Utf8(const uint16_t* text) {
    if (!text)
        return {};
    size_t n = 0;
    while (text[n])
        ++n;
    return WideToUtf8(Utf16ToWide(std::u16string_view(reinterpret_cast<const char16_t*>(text), n)));
}

// A new empty file of our own in the folder; empty with a log line when none can be made.
std::string MakeWorkingFile(const std::string& folder) {
    std::string pattern = (std::filesystem::path(folder) / "screen-XXXXXX.mp4").string();
    // The 4 is the length of ".mp4", so that mkstemps replaces the X's in front of it; the chosen
    // name is written back into pattern.
    const int fd = mkstemps(pattern.data(), 4);
    if (fd < 0) {
        LogError(kLog, "cannot make the video working file in \"%s\": %s", folder.c_str(),
                 std::strerror(errno));
        return {};
    }
    // mkstemps makes the file readable by its owner alone; this lets other accounts read it too.
    fchmod(fd, 0644);
    ::close(fd);
    return pattern;
}

// The picture as the encoder takes it: rows bottom-up, an odd height padded with a black row
// at the bottom.
QorVE::ComPtr<QorVE::impl::PictureSample> EncoderPicture(const FrameView& frame, int height) {
    // The sample comes uncleared, so the two loops together have to write all its rows. With 5
    // rows padded to 6, picture row 0 lands in memory row 5, row 4 in row 1, and the black one in
    // row 0.
    auto sample = QorVE::impl::PictureSample::CreateUncleared(frame.width, height);
    if (!sample)
        return sample;
    BYTE* const pixels = sample->Pixels();
    const size_t row = size_t(frame.width) * 4;
    for (int y = 0; y < frame.height; ++y)
        std::memcpy(pixels + size_t(height - 1 - y) * row, frame.pixels + size_t(y) * frame.stride,
                    row);
    for (int y = frame.height; y < height; ++y)
        std::memset(pixels + size_t(height - 1 - y) * row, 0, row);
    sample->SetOpaque(true);
    return sample;
}

} // namespace

// Once the thread runs, the mutex guards stopping, clock, counts and failure. The encoder is
// pushed to without it, so a push does not hold up Stop or Counts.
struct ScreenRecorder::Shared {
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
    bool stopping = false;
    // Null until Start, which is how TogglePause knows there is nothing to pause.
    std::unique_ptr<FrameClock> clock;
    RecordingCounts counts;
    std::string failure;

    // Let go of once the file is complete, so that none of the encoder's threads outlives Wait.
    std::unique_ptr<QorVE::impl::MediaWriter> writer = std::make_unique<QorVE::impl::MediaWriter>();
    // Declared after writer and so destroyed before it, because it is built on a reference to that
    // writer.
    std::unique_ptr<QorVE::impl::EncoderThread> encoder;
};

std::unique_ptr<ScreenRecorder> ScreenRecorder::Create(RecorderSettingsRecord* record,
                                                       std::string* reason) {
    if (!record || !record->video || !record->tempFolder) {
        *reason = "the record has no video block or no temporary folder";
        LogError(kLog, "InitVideoRecorder: %s", reason->c_str());
        return nullptr;
    }
    const RecorderVideoBlock& video = *record->video;
    // 4:2:0 pictures need an even width; the recorder makes it so, and an odd one loses its
    // last column here.
    const int width = video.width & ~1;
    const int height = video.height;
    // The checks see the trimmed width: 1 has become 0 and is refused. The upper limit is even, so
    // padding an odd height cannot pass it: 32765 becomes 32766.
    if (width < 2 || height < 1 || width > 32766 || height > 32766) {
        *reason = "no region to record (" + std::to_string(video.width) + " x " +
                  std::to_string(video.height) + ")";
        LogError(kLog, "InitVideoRecorder: %s", reason->c_str());
        return nullptr;
    }
    const int rate = video.framesPerSecond;
    if (rate < 1 || rate > 240) {
        *reason = std::to_string(rate) + " frames a second cannot be recorded";
        LogError(kLog, "InitVideoRecorder: %s", reason->c_str());
        return nullptr;
    }
    auto source = OpenCaptureSource(*record, width, height, reason);
    if (!source) {
        LogError(kLog, "InitVideoRecorder: %s", reason->c_str());
        return nullptr;
    }
    return std::unique_ptr<ScreenRecorder>(
        new ScreenRecorder(record, std::move(source), width, height, rate));
}

// The record is kept as a bare pointer that Run reads and Wait writes to, so it has to outlive the
// recorder.
ScreenRecorder::ScreenRecorder(RecorderSettingsRecord* record,
                               std::unique_ptr<CaptureSource> source, int width, int height,
                               int rate)
    : record_(record), source_(std::move(source)), width_(width), height_(height), rate_(rate),
      shared_(std::make_unique<Shared>()) {}

ScreenRecorder::~ScreenRecorder() {
    Stop();
    Wait();
}

bool ScreenRecorder::Start() {
    // started is never cleared, so one recorder makes one recording. After a failed Start it is
    // still false, and another call gets past this check.
    if (shared_->started) {
        LogWarning(kLog, "StartVideoRecorder: already recording");
        return false;
    }
    const std::string folder = Utf8(record_->tempFolder);
    std::error_code ec;
    if (folder.empty() || !std::filesystem::is_directory(folder, ec)) {
        LogError(kLog, "StartVideoRecorder: the temporary folder \"%s\" does not exist",
                 folder.c_str());
        return false;
    }
    path_ = MakeWorkingFile(folder);
    if (path_.empty())
        return false;
    const RecorderVideoBlock& block = *record_->video;
    QorVE::impl::VideoOutput video;
    video.codecId = QorVE::kCodecH264;
    video.width = width_;
    // The encoder is told the padded height, 1080 for 1079, and Run has to pad its pictures to the
    // same.
    video.height = height_ + (height_ & 1);
    video.frameRate = rate_;
    video.live = true;
    video.hardware = block.useHardwareEncoder != 0;
    video.hardwareKind = block.hardwareEncoderKind;
    if (!video.hardware)
        LogInfo(kLog, "recording \"%s\" with libx264 (hardware encoding is off)", path_.c_str());
    std::string why;
    if (!shared_->writer->Open(path_, QorVE::kContainerMp4, &video, nullptr, 0, &why)) {
        LogError(kLog, "StartVideoRecorder: the encoder does not open: %s", why.c_str());
        // MakeWorkingFile has already created the file, so a failed open must not leave it behind.
        std::remove(path_.c_str());
        path_.clear();
        return false;
    }
    shared_->encoder =
        std::make_unique<QorVE::impl::EncoderThread>(*shared_->writer, nullptr, kEncoderQueue);
    // The clock starts once the encoder is open, so the time spent opening it does not count as
    // missed frames. Both must exist before the thread, which uses them without a null check.
    shared_->clock = std::make_unique<FrameClock>(rate_, FrameClock::Clock::now());
    shared_->started = true;
    thread_ = std::thread([this] { Run(); });
    return true;
}

void ScreenRecorder::TogglePause() {
    std::lock_guard lock(shared_->mutex);
    if (!shared_->clock)
        return;
    const auto now = FrameClock::Clock::now();
    if (shared_->clock->Paused())
        shared_->clock->Resume(now);
    else
        shared_->clock->Pause(now);
    // Run may be asleep with no deadline, or until a due time that the pause has changed; the wake
    // makes it look at the clock again.
    shared_->changed.notify_all();
}

// Run looks at the flag only while it waits for a frame, so a picture already in the making is
// still offered to the encoder.
void ScreenRecorder::Stop() {
    std::lock_guard lock(shared_->mutex);
    shared_->stopping = true;
    shared_->changed.notify_all();
}

void ScreenRecorder::Wait() {
    Stop();
    // Nothing was started, or an earlier Wait has done the work; the destructor's call then ends
    // here.
    if (!thread_.joinable())
        return;
    thread_.join();
    const RecordingCounts counts = Counts();
    // The recording thread is gone, so nothing more is pushed. The encoder has to finish and be
    // released before the writer it works on, and the writer's own Finish is skipped when encoding
    // failed.
    const bool encoded = shared_->encoder->Finish();
    shared_->encoder.reset();
    if (!encoded || !shared_->writer->Finish()) {
        LogError(kLog, "the video working file \"%s\" is incomplete: %s", path_.c_str(),
                 shared_->writer->Failure().c_str());
    }
    shared_->writer.reset();
    LogInfo(kLog,
            "recorded \"%s\": %lld frames, %lld of them the last repeated for a missed slot; "
            "dropped %lld late and %lld for want of room",
            path_.c_str(), static_cast<long long>(counts.written),
            static_cast<long long>(counts.repeated), static_cast<long long>(counts.late),
            static_cast<long long>(counts.noRoom));
    const std::u16string name = WideToUtf16(Utf8ToWide(path_));
    // The record gets a pointer into this member, not a copy, so the name is valid only while the
    // recorder lives. It is set even when the file is incomplete.
    videoFile_ = name;
    record_->video->videoFile = reinterpret_cast<const uint16_t*>(videoFile_.c_str());
}

RecordingCounts ScreenRecorder::Counts() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->counts;
}

std::string ScreenRecorder::Failure() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->failure;
}

void ScreenRecorder::Run() {
    RecorderVideoBlock& block = *record_->video;
    FrameOverlays overlays(*record_);
    const int encodedHeight = height_ + (height_ & 1);
    Shared& s = *shared_;
    int64_t next = 0;
    const auto fail = [&](const std::string& why) {
        LogError(kLog, "the recording ends here: %s", why.c_str());
        std::lock_guard lock(s.mutex);
        s.failure = why;
    };
    // The usual cause is a full temporary folder: the user is told which one.
    const auto failEncoder = [&] {
        const std::string folder =
            std::filesystem::path(path_).parent_path().parent_path().string();
        fail(IsDiskFull(path_, 1 << 20) ? "The disk holding \"" + folder + "\" is full."
                                        : std::string("The encoder stopped."));
    };
    using Offer = QorVE::impl::EncoderThread::Offer;
    // The last picture handed to the encoder: a slot without a new one gets it again, so that
    // the file keeps its constant rate.
    QorVE::ComPtr<QorVE::QorVEMediaSample> last;
    // repeat only notes a failed push here; the loop tests it afterwards and ends the recording.
    bool repeatFailed = false;
    const auto repeat = [&](int64_t from, int64_t to) {
        for (int64_t number = from; number < to; ++number) {
            // Before the first picture there is nothing to repeat, so the slot counts as late and
            // the file gets no frame for it.
            const Offer offer = last ? s.encoder->TryPush(last, number) : Offer::Full;
            std::lock_guard lock(s.mutex);
            if (offer == Offer::Taken) {
                ++s.counts.written;
                ++s.counts.repeated;
            } else {
                ++s.counts.late;
                repeatFailed = repeatFailed || offer == Offer::Failed;
            }
        }
    };
    for (;;) {
        int64_t dueNow = 0;
        int64_t missedFrom = 0;
        {
            std::unique_lock lock(s.mutex);
            // Until the next frame falls due, through any pause.
            while (!s.stopping &&
                   (s.clock->Paused() || FrameClock::Clock::now() < s.clock->DueTime(next))) {
                // While paused there is no due time to wait for, so the wait has no deadline. The
                // outer condition is tested after each wake, since a wait can also end without a
                // notify.
                if (s.clock->Paused())
                    s.changed.wait(lock);
                else
                    s.changed.wait_until(lock, s.clock->DueTime(next));
            }
            if (s.stopping)
                break;
            // Frames whose time passed while the last one was made are not made at all: the
            // picture before is handed over again for each.
            dueNow = s.clock->DueIndex(FrameClock::Clock::now());
            // With frame 5 next and 8 due now, slots 5, 6 and 7 are repeats and the new picture is
            // made for 8.
            missedFrom = next;
            next = std::max(next, dueNow);
        }
        repeat(missedFrom, next);
        // Text from the source is the reason it ended; empty means it goes on. A plain Stop does
        // not pass through fail, so it leaves Failure empty.
        if (const std::string ended = source_->Ended(); !ended.empty()) {
            fail(ended);
            break;
        }
        // The origin may move during the recording; reading both under the lock keeps the x of one
        // position from meeting the y of another.
        pthread_mutex_lock(&block.originLock);
        const int x = block.x, y = block.y;
        pthread_mutex_unlock(&block.originLock);

        FrameView frame;
        CaptureSource::Clock::time_point taken;
        const CaptureSource::Take take = source_->Grab(x, y, &frame, &taken);
        if (take == CaptureSource::Take::Unchanged) {
            // The desktop showed nothing new: the last picture stands for this frame too.
            repeat(next, next + 1);
            // The slot is used up whether or not the encoder took the repeat.
            ++next;
            if (repeatFailed) {
                failEncoder();
                break;
            }
            continue;
        }
        // The frame's number is the one due when the desktop showed it, never before the next
        // one (a picture from before a pause comes after it) nor after now.
        int64_t number = next;
        {
            std::lock_guard lock(s.mutex);
            number = std::clamp(s.clock->DueIndex(taken), next, std::max(next, dueNow));
        }
        // A failed grab does not end the recording: nothing is drawn or encoded, the slot counts
        // under noRoom and the loop goes on.
        bool made = take == CaptureSource::Take::Frame;
        QorVE::ComPtr<QorVE::impl::PictureSample> picture;
        if (made) {
            // The overlays come first, so the callback receives a picture that already has them.
            // Both work on the grabbed pixels, which are copied for the encoder only afterwards.
            // The callback runs on this thread, so a slow one makes frames late.
            overlays.Draw(frame, std::time(nullptr));
            if (record_->webcamCallback)
                record_->webcamCallback(frame.pixels, frame.width, frame.height, 32,
                                        record_->webcamContext);
            picture = EncoderPicture(frame, encodedHeight);
            made = static_cast<bool>(picture);
        }
        // Slots between the last and this picture's number get the last one again.
        repeat(next, number);
        const QorVE::ComPtr<QorVE::QorVEMediaSample> sample(picture.Get());
        const Offer offer = made ? s.encoder->TryPush(sample, number) : Offer::Full;
        {
            std::lock_guard lock(s.mutex);
            if (offer == Offer::Taken)
                ++s.counts.written;
            else
                ++s.counts.noRoom;
        }
        // Only a picture the encoder took is kept for repeating; a full queue leaves the earlier
        // one in place.
        if (offer == Offer::Taken)
            last = sample;
        if (offer == Offer::Failed || repeatFailed) {
            failEncoder();
            break;
        }
        next = number + 1;
    }
}

} // namespace rf::capture
