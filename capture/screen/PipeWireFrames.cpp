/*
 * Receives a screen share's pictures from a PipeWire node and keeps the latest one, with the
 * pointer, in newest_. Connect starts a loop thread, connects the core over the given descriptor
 * and offers the accepted formats. From then on the callbacks in Impl do the work on that thread:
 * OnParamChanged settles the format and the buffers, and OnProcess passes the newest buffer to
 * Take, which copies it. The callbacks change newest_ and ended_ under mutex_, since other threads
 * may read them. The first failure or disconnection is kept as the text that Ended returns.
 */
#include "capture/screen/PipeWireFrames.h"

#include "platform/win/Log.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>
#include <spa/utils/result.h>
#include <unistd.h>

namespace rf::capture {
namespace {

constexpr const char* kLog = "capture";
// The pointer's metadata: room for a picture of up to 256 x 256, 64 x 64 preferred.
constexpr int kCursorSide = 256;
// The size of the pointer's metadata block for a square picture: both headers and 4 bytes a pixel,
// so a side of 64 adds 16384 bytes to the headers.
constexpr int CursorMetaBytes(int side) {
    return int(sizeof(spa_meta_cursor) + sizeof(spa_meta_bitmap)) + side * side * 4;
}

int64_t MonotonicNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// Red and blue swapped, for the R, G, B orders.
bool RedFirst(uint32_t format) {
    return format == SPA_VIDEO_FORMAT_RGBx || format == SPA_VIDEO_FORMAT_RGBA;
}

} // namespace

// Holds the PipeWire objects and the callbacks. The callbacks are static because the library calls
// them through plain function pointers; data is the Impl given when the listener was added.
struct PipeWireFrames::Impl {
    PipeWireFrames* owner = nullptr;
    uint32_t node = 0;
    pw_thread_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    pw_registry* registry = nullptr;
    pw_stream* stream = nullptr;
    spa_hook coreListener{};
    spa_hook registryListener{};
    spa_hook streamListener{};
    spa_video_info_raw format{};
    bool streamed = false;
    bool closing = false; // our own disconnection is no end of the share

    void End(const std::string& why) {
        std::lock_guard lock(owner->mutex_);
        // Only the first reason is kept: one failure can set off several callbacks, and the later
        // ones say less about the cause.
        if (owner->ended_.empty()) {
            LogWarning(kLog, "the screen share's stream ended: %s", why.c_str());
            owner->ended_ = why;
        }
    }

    static void OnCoreError(void* data, uint32_t id, int, int res, const char* message) {
        auto* self = static_cast<Impl*>(data);
        // Errors reported for other objects are ignored here; one on the core means that the
        // connection itself is broken.
        if (id == PW_ID_CORE)
            self->End(std::string("The PipeWire connection broke (") +
                      (message ? message : spa_strerror(res)) + ").");
    }

    static void OnGlobalRemove(void* data, uint32_t id) {
        auto* self = static_cast<Impl*>(data);
        if (id == self->node)
            self->End("The screen share's stream went away.");
    }

    static void OnStateChanged(void* data, pw_stream_state, pw_stream_state state,
                               const char* error) {
        auto* self = static_cast<Impl*>(data);
        // Remembered so that an unconnected state before the first streaming does not count as an
        // end of the share.
        if (state == PW_STREAM_STATE_STREAMING)
            self->streamed = true;
        if (state == PW_STREAM_STATE_ERROR)
            self->End(std::string("The screen share's stream failed: ") + (error ? error : "") +
                      ".");
        else if (state == PW_STREAM_STATE_UNCONNECTED && self->streamed && !self->closing)
            self->End("The screen share's stream was disconnected.");
    }

    static void OnParamChanged(void* data, uint32_t id, const spa_pod* param) {
        auto* self = static_cast<Impl*>(data);
        // A null param means that the format was cleared; the last one parsed is kept.
        if (id != SPA_PARAM_Format || !param)
            return;
        uint32_t mediaType = 0, mediaSubtype = 0;
        if (spa_format_parse(param, &mediaType, &mediaSubtype) < 0 ||
            mediaType != SPA_MEDIA_TYPE_video || mediaSubtype != SPA_MEDIA_SUBTYPE_raw)
            return;
        spa_format_video_raw_parse(param, &self->format);
        LogInfo(kLog, "screen share stream: %u x %u, format %u", self->format.size.width,
                self->format.size.height, self->format.format);
        // The pods built below lie in this buffer, so they are good only while it is in scope.
        uint8_t buffer[1024];
        spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
        const spa_pod* params[3];
        // Asks for 8 buffers, accepting 2 to 16, and only for memory that the processor can read,
        // as Take copies the pixels through a plain pointer.
        params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &b, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
            SPA_POD_CHOICE_RANGE_Int(8, 2, 16), SPA_PARAM_BUFFERS_dataType,
            SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemPtr) | (1 << SPA_DATA_MemFd))));
        params[1] = static_cast<const spa_pod*>(
            spa_pod_builder_add_object(&b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta,
                                       SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Header),
                                       SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_header))));
        // The pointer's block is a range: room for 64 x 64 is preferred, 1 x 1 is the least, and
        // kCursorSide the most. TakeCursor refuses larger pictures.
        params[2] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
            SPA_POD_Id(SPA_META_Cursor), SPA_PARAM_META_size,
            SPA_POD_CHOICE_RANGE_Int(CursorMetaBytes(64), CursorMetaBytes(1),
                                     CursorMetaBytes(kCursorSide))));
        pw_stream_update_params(self->stream, params, 3);
    }

    static void OnProcess(void* data) {
        auto* self = static_cast<Impl*>(data);
        pw_buffer* newest = nullptr;
        // Empties the queue and keeps only the last buffer: of three waiting, the first two go
        // straight back unread. Every buffer taken out must be queued again, or the sender runs
        // out of them.
        while (pw_buffer* b = pw_stream_dequeue_buffer(self->stream)) {
            if (newest)
                pw_stream_queue_buffer(self->stream, newest);
            newest = b;
        }
        if (!newest)
            return;
        self->Take(newest->buffer);
        pw_stream_queue_buffer(self->stream, newest);
    }

    // Copies one buffer into newest_, so that nothing points into the buffer once OnProcess gives
    // it back. A buffer marked corrupted changes neither the picture nor the pointer.
    void Take(spa_buffer* buffer) {
        const auto* header = static_cast<const spa_meta_header*>(
            spa_buffer_find_meta_data(buffer, SPA_META_Header, sizeof(spa_meta_header)));
        if (header && (header->flags & SPA_META_HEADER_FLAG_CORRUPTED))
            return;
        const spa_data& d = buffer->datas[0];
        const int width = int(format.size.width), height = int(format.size.height);
        const bool swap = RedFirst(format.format);
        StreamFrame& frame = owner->newest_;
        std::lock_guard lock(owner->mutex_);
        // Done before the check of the pixels, because a buffer without a picture can still carry
        // a new pointer position.
        TakeCursor(buffer, frame.cursor);
        if (!d.data || !d.chunk || d.chunk->size == 0 || width <= 0 || height <= 0)
            return; // a buffer that only moves the pointer
        const int stride = d.chunk->stride > 0 ? d.chunk->stride : width * 4;
        const size_t offset = d.chunk->offset % d.maxsize;
        // The last row needs only its pixels, not a full stride: 100 x 10 with a stride of 512
        // needs 512 * 9 + 400 = 5008 bytes after the offset. A picture that would reach past the
        // buffer is dropped, and the previous one stays.
        if (offset + size_t(stride) * (height - 1) + size_t(width) * 4 > d.maxsize)
            return;
        const auto* src = static_cast<const uint8_t*>(d.data) + offset;
        frame.width = width;
        frame.height = height;
        frame.pixels.resize(size_t(width) * height * 4);
        for (int y = 0; y < height; ++y) {
            const uint8_t* s = src + size_t(y) * stride;
            uint8_t* t = frame.pixels.data() + size_t(y) * width * 4;
            if (!swap) {
                std::memcpy(t, s, size_t(width) * 4);
                continue;
            }
            // Stores the pixels as B, G, R and the fourth byte, the order that the other two
            // formats already have.
            for (int x = 0; x < width; ++x, s += 4, t += 4) {
                t[0] = s[2];
                t[1] = s[1];
                t[2] = s[0];
                t[3] = s[3];
            }
        }
        // The sender's time stamp is used when it is positive; otherwise the time of this copy
        // stands in for it.
        frame.monotonicNs = header && header->pts > 0 ? header->pts : MonotonicNs();
        // Goes up only when the pixels were replaced; a buffer that just moves the pointer leaves
        // it as it was.
        ++frame.sequence;
    }

    static void TakeCursor(spa_buffer* buffer, StreamCursor& cursor) {
        const auto* meta = static_cast<const spa_meta_cursor*>(
            spa_buffer_find_meta_data(buffer, SPA_META_Cursor, sizeof(spa_meta_cursor)));
        if (!meta)
            return;
        // An invalid block hides the pointer but keeps its last picture and position.
        if (!spa_meta_cursor_is_valid(meta)) {
            cursor.visible = false;
            return;
        }
        cursor.visible = true;
        cursor.x = meta->position.x;
        cursor.y = meta->position.y;
        cursor.hotX = meta->hotspot.x;
        cursor.hotY = meta->hotspot.y;
        if (meta->bitmap_offset < sizeof(spa_meta_cursor))
            return; // the picture is unchanged
        const auto* bitmap = SPA_PTROFF(meta, meta->bitmap_offset, const spa_meta_bitmap);
        if (bitmap->format == 0)
            return;
        const int w = int(bitmap->size.width), h = int(bitmap->size.height);
        const bool known =
            bitmap->format == SPA_VIDEO_FORMAT_BGRA || bitmap->format == SPA_VIDEO_FORMAT_RGBA;
        // A picture that cannot be used clears the size, so that the old shape is not kept for a
        // new pointer; the position and visibility set above stay.
        if (bitmap->offset < sizeof(spa_meta_bitmap) || !known || w <= 0 || h <= 0 ||
            w > kCursorSide || h > kCursorSide) {
            cursor.width = cursor.height = 0;
            return;
        }
        const bool swap = bitmap->format == SPA_VIDEO_FORMAT_RGBA;
        const int stride = bitmap->stride > 0 ? bitmap->stride : w * 4;
        // This offset counts from the bitmap's header, while bitmap_offset above counts from the
        // start of the cursor block.
        const auto* pixels = SPA_PTROFF(bitmap, bitmap->offset, const uint8_t);
        cursor.width = w;
        cursor.height = h;
        cursor.argb.resize(size_t(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint8_t* p = pixels + size_t(y) * stride + size_t(x) * 4;
                const uint32_t b = swap ? p[2] : p[0], r = swap ? p[0] : p[2];
                // Packed with alpha in the top byte: B 0x10, G 0x20, R 0x30 and A 0xFF give
                // 0xFF302010 for either byte order.
                cursor.argb[size_t(y) * w + x] =
                    (uint32_t(p[3]) << 24) | (r << 16) | (uint32_t(p[1]) << 8) | b;
            }
    }
};

namespace {

// The listener keeps a pointer to its table, so this one and the two below have static lifetime.
// Callbacks that are not set stay null and are not called.
const pw_core_events kCoreEvents = [] {
    pw_core_events e{};
    e.version = PW_VERSION_CORE_EVENTS;
    e.error = &PipeWireFrames::Impl::OnCoreError;
    return e;
}();

const pw_registry_events kRegistryEvents = [] {
    pw_registry_events e{};
    e.version = PW_VERSION_REGISTRY_EVENTS;
    e.global_remove = &PipeWireFrames::Impl::OnGlobalRemove;
    return e;
}();

const pw_stream_events kStreamEvents = [] {
    pw_stream_events e{};
    e.version = PW_VERSION_STREAM_EVENTS;
    e.state_changed = &PipeWireFrames::Impl::OnStateChanged;
    e.param_changed = &PipeWireFrames::Impl::OnParamChanged;
    e.process = &PipeWireFrames::Impl::OnProcess;
    return e;
}();

} // namespace

PipeWireFrames::PipeWireFrames() : impl_(std::make_unique<Impl>()) {
    impl_->owner = this;
}

// Takes over fd. It is closed by hand on the failures before pw_context_connect_fd; from that call
// on PipeWire owns it, also when the call fails. On failure *reason is set, and the destructor of
// frames clears up what was made so far.
std::unique_ptr<PipeWireFrames> PipeWireFrames::Connect(int fd, uint32_t node, int frameRate,
                                                        std::string* reason) {
    pw_init(nullptr, nullptr);
    std::unique_ptr<PipeWireFrames> frames(new PipeWireFrames());
    Impl& p = *frames->impl_;
    p.node = node;
    p.loop = pw_thread_loop_new("reelcapture-screen", nullptr);
    if (!p.loop) {
        ::close(fd);
        *reason = "PipeWire's thread cannot be made";
        return nullptr;
    }
    p.context = pw_context_new(pw_thread_loop_get_loop(p.loop), nullptr, 0);
    if (!p.context || pw_thread_loop_start(p.loop) < 0) {
        ::close(fd);
        *reason = "PipeWire cannot be started";
        return nullptr;
    }
    // The loop's thread is already running, so the objects are made under its lock; this keeps
    // callbacks from running while they are half set up.
    pw_thread_loop_lock(p.loop);
    p.core = pw_context_connect_fd(p.context, fd, nullptr, 0);
    if (!p.core) {
        // Unlocked before the return destroys frames: the destructor stops the loop and waits for
        // its thread, which cannot finish while this thread holds the lock.
        pw_thread_loop_unlock(p.loop);
        *reason = "the desktop's PipeWire connection cannot be used";
        return nullptr;
    }
    pw_core_add_listener(p.core, &p.coreListener, &kCoreEvents, &p);
    p.registry = pw_core_get_registry(p.core, PW_VERSION_REGISTRY, 0);
    // Watching the registry is what lets OnGlobalRemove notice that the shared node has gone.
    pw_registry_add_listener(p.registry, &p.registryListener, &kRegistryEvents, &p);
    p.stream = pw_stream_new(p.core, "reelcapture",
                             pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY,
                                               "Capture", PW_KEY_MEDIA_ROLE, "Screen", nullptr));
    if (!p.stream) {
        pw_thread_loop_unlock(p.loop);
        *reason = "the screen share's stream cannot be made";
        return nullptr;
    }
    pw_stream_add_listener(p.stream, &p.streamListener, &kStreamEvents, &p);
    uint8_t buffer[1024];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    spa_rectangle defaultSize{1920, 1080}, minSize{1, 1}, maxSize{16384, 16384};
    spa_fraction defaultRate{uint32_t(frameRate), 1}, minRate{0, 1}, maxRate{240, 1};
    const spa_pod* params[1];
    // The first format listed is the preferred one, and the four after it are the choices. All
    // have 4 bytes a pixel, which Take relies on. The least rate of 0/1 also admits senders with a
    // variable rate.
    params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
        SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype,
        SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
        SPA_POD_CHOICE_ENUM_Id(5, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx,
                               SPA_VIDEO_FORMAT_BGRA, SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_RGBA),
        SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&defaultSize, &minSize, &maxSize),
        SPA_FORMAT_VIDEO_framerate,
        SPA_POD_CHOICE_RANGE_Fraction(&defaultRate, &minRate, &maxRate)));
    // MAP_BUFFERS has the library map the memory, so that Take finds a pointer in data. Without
    // the real-time flag, OnProcess runs on the loop's thread like the other callbacks, so format
    // needs no lock.
    const int connected = pw_stream_connect(
        p.stream, PW_DIRECTION_INPUT, node,
        pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS), params, 1);
    pw_thread_loop_unlock(p.loop);
    // Catches only what fails at once; a later failure arrives through OnStateChanged and shows in
    // Ended.
    if (connected < 0) {
        *reason =
            std::string("the screen share's stream does not connect: ") + spa_strerror(connected);
        return nullptr;
    }
    return frames;
}

// Also runs after a Connect that failed halfway, hence the null checks. The loop is stopped first,
// so that its thread runs no callback while the objects go; then they are destroyed in the reverse
// order of their making, the loop last because the context uses it.
PipeWireFrames::~PipeWireFrames() {
    Impl& p = *impl_;
    if (p.loop) {
        pw_thread_loop_lock(p.loop);
        // Set before the stream is destroyed, since that disconnects it and OnStateChanged would
        // otherwise record an end of the share.
        p.closing = true;
        pw_thread_loop_unlock(p.loop);
        pw_thread_loop_stop(p.loop);
    }
    if (p.stream)
        pw_stream_destroy(p.stream);
    if (p.registry)
        pw_proxy_destroy(reinterpret_cast<pw_proxy*>(p.registry));
    if (p.core)
        pw_core_disconnect(p.core);
    if (p.context)
        pw_context_destroy(p.context);
    if (p.loop)
        pw_thread_loop_destroy(p.loop);
}

std::string PipeWireFrames::Ended() const {
    // Returns a copy made under the lock, as End may be writing the text on the loop's thread.
    std::lock_guard lock(mutex_);
    return ended_;
}

} // namespace rf::capture
