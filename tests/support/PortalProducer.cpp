// The fake portal's screen: a PipeWire video stream of 320 x 240 BGRx pictures at 30 a second,
// four coloured quarters (red, green / blue, white), each stamped with its monotonic time, and a
// 16 x 16 magenta pointer at (200, 60) in the cursor metadata. Prints the stream's node id on
// a line once it is ready; ends at SIGTERM.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

namespace {

constexpr int kWidth = 320, kHeight = 240, kRate = 30;
constexpr int kCursorSide = 16;
// Room for the cursor header, the bitmap header and 16 * 16 * 4 = 1024 bytes of pixels, laid end
// to end. OnProcess writes just this layout, so a larger pointer or another pixel size must change
// both.
constexpr size_t kCursorMetaBytes =
    sizeof(spa_meta_cursor) + sizeof(spa_meta_bitmap) + size_t(kCursorSide) * kCursorSide * 4;

// The state every callback gets as its data pointer. It lives in main's frame, which outlasts the
// loop and the stream.
struct Producer {
    pw_main_loop* loop = nullptr;
    pw_stream* stream = nullptr;
    spa_hook listener{};
    spa_source* timer = nullptr;
    bool announced = false;
};

// The right half starts at x = 160 and the lower half at y = 120: (160, 119) is green, (160, 120)
// white.
uint32_t QuarterColour(int x, int y) { // 0xRRGGBB
    if (y < kHeight / 2)
        return x < kWidth / 2 ? 0xFF0000 : 0x00FF00;
    return x < kWidth / 2 ? 0x0000FF : 0xFFFFFF;
}

// Fills one buffer per cycle and hands it back to the stream. With no free buffer the picture is
// skipped; a dequeued one must reach the queue call at the end, or the stream would run out of
// buffers.
void OnProcess(void* data) {
    auto* p = static_cast<Producer*>(data);
    pw_buffer* b = pw_stream_dequeue_buffer(p->stream);
    if (!b)
        return;
    spa_buffer* buffer = b->buffer;
    spa_data& d = buffer->datas[0];
    if (d.data) {
        auto* pixels = static_cast<uint8_t*>(d.data);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const uint32_t c = QuarterColour(x, y);
                uint8_t* px = pixels + size_t(y) * kWidth * 4 + size_t(x) * 4;
                // BGRx puts blue first in memory, so red, 0xFF0000, becomes the bytes 00 00 FF FF.
                px[0] = c & 0xFF;
                px[1] = (c >> 8) & 0xFF;
                px[2] = (c >> 16) & 0xFF;
                px[3] = 0xFF;
            }
        // The consumer reads the extent of the picture from the chunk: a stride of 1280 bytes and
        // a size of 307200.
        d.chunk->offset = 0;
        d.chunk->stride = kWidth * 4;
        d.chunk->size = kWidth * kHeight * 4;
    }
    // The header is there only if it was negotiated, hence the test; the same goes for the cursor
    // below.
    if (auto* h = static_cast<spa_meta_header*>(
            spa_buffer_find_meta_data(buffer, SPA_META_Header, sizeof(spa_meta_header)))) {
        timespec t{};
        clock_gettime(CLOCK_MONOTONIC, &t);
        // Nanoseconds, widened before the multiplication: 2 s and 5 ns give 2000000005.
        h->pts = int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
        h->flags = 0;
        h->seq = 0;
        h->dts_offset = 0;
    }
    if (auto* c = static_cast<spa_meta_cursor*>(
            spa_buffer_find_meta_data(buffer, SPA_META_Cursor, sizeof(spa_meta_cursor)))) {
        // An id of 0 would mean that there is no cursor information.
        c->id = 1;
        c->flags = 0;
        c->position = {200, 60};
        c->hotspot = {0, 0};
        // Each offset counts from the start of its own struct: the bitmap follows the cursor
        // header, the pixels follow the bitmap header.
        c->bitmap_offset = sizeof(spa_meta_cursor);
        auto* bitmap = SPA_PTROFF(c, c->bitmap_offset, spa_meta_bitmap);
        bitmap->format = SPA_VIDEO_FORMAT_BGRA;
        bitmap->size = {kCursorSide, kCursorSide};
        bitmap->stride = kCursorSide * 4;
        bitmap->offset = sizeof(spa_meta_bitmap);
        auto* px = SPA_PTROFF(bitmap, bitmap->offset, uint8_t);
        for (int i = 0; i < kCursorSide * kCursorSide; ++i) {
            px[i * 4 + 0] = 0xFF;
            px[i * 4 + 1] = 0x00;
            px[i * 4 + 2] = 0xFF;
            px[i * 4 + 3] = 0xFF;
        }
    }
    pw_stream_queue_buffer(p->stream, b);
}

void OnStateChanged(void* data, pw_stream_state, pw_stream_state state, const char* error) {
    auto* p = static_cast<Producer*>(data);
    if (state == PW_STREAM_STATE_ERROR) {
        std::fprintf(stderr, "producer: stream error: %s\n", error ? error : "");
        pw_main_loop_quit(p->loop);
    }
    // The node id is known by the time the stream pauses. The stream may move between paused and
    // streaming repeatedly, so the flag keeps the id to a single line.
    if ((state == PW_STREAM_STATE_PAUSED || state == PW_STREAM_STATE_STREAMING) && !p->announced) {
        p->announced = true;
        std::printf("%u\n", pw_stream_get_node_id(p->stream));
        // Into a pipe, stdout is fully buffered, and a reader waiting for the id would not get it
        // without the flush.
        std::fflush(stdout);
    }
    if (p->timer) {
        // The timer runs only while streaming, every 1000000000 / 30 = 33333333 ns. The first shot
        // is set to 1 ns because a zero time would disarm the timer; null times do just that in
        // the other states.
        timespec interval{0, 1'000'000'000 / kRate};
        timespec start{0, 1};
        const bool run = state == PW_STREAM_STATE_STREAMING;
        pw_loop_update_timer(pw_main_loop_get_loop(p->loop), p->timer, run ? &start : nullptr,
                             run ? &interval : nullptr, false);
    }
}

// Answers an agreed format with the buffers and metadata the stream wants. A null param means the
// format was cleared, so there is nothing to answer.
void OnParamChanged(void* data, uint32_t id, const spa_pod* param) {
    auto* p = static_cast<Producer*>(data);
    if (id != SPA_PARAM_Format || !param)
        return;
    uint8_t storage[1024];
    // The pods are built inside storage, so they must be handed over before this function returns.
    spa_pod_builder b = SPA_POD_BUILDER_INIT(storage, sizeof storage);
    const spa_pod* params[3];
    // Four buffers by default, from 2 to 8, each with one block holding a whole picture. The data
    // types are a set of bits, one per accepted memory type.
    params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
        SPA_POD_CHOICE_RANGE_Int(4, 2, 8), SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1),
        SPA_PARAM_BUFFERS_size, SPA_POD_Int(kWidth * kHeight * 4), SPA_PARAM_BUFFERS_stride,
        SPA_POD_Int(kWidth * 4), SPA_PARAM_BUFFERS_dataType,
        SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr))));
    params[1] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
        SPA_POD_Id(SPA_META_Header), SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_header))));
    // Without this request OnProcess would find no cursor metadata and send no pointer.
    params[2] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
        SPA_POD_Id(SPA_META_Cursor), SPA_PARAM_META_size, SPA_POD_Int(int(kCursorMetaBytes))));
    pw_stream_update_params(p->stream, params, 3);
}

// The stream drives its own graph, so each tick has to start a cycle, which leads to OnProcess.
void OnTimer(void* data, uint64_t) {
    auto* p = static_cast<Producer*>(data);
    pw_stream_trigger_process(p->stream);
}

void OnSignal(void* data, int) {
    pw_main_loop_quit(static_cast<Producer*>(data)->loop);
}

} // namespace

int main(int argc, char** argv) {
    pw_init(&argc, &argv);
    Producer p;
    p.loop = pw_main_loop_new(nullptr);
    pw_loop* loop = pw_main_loop_get_loop(p.loop);
    // The loop delivers these signals as ordinary events, so OnSignal may call into PipeWire;
    // quitting lets main go on to its cleanup.
    pw_loop_add_signal(loop, SIGTERM, OnSignal, &p);
    pw_loop_add_signal(loop, SIGINT, OnSignal, &p);
    // Made before the stream connects, since OnStateChanged arms it; it stays idle until then.
    p.timer = pw_loop_add_timer(loop, OnTimer, &p);
    // Static because the stream keeps a pointer to this table rather than a copy.
    static const pw_stream_events events = [] {
        pw_stream_events e{};
        e.version = PW_VERSION_STREAM_EVENTS;
        e.state_changed = OnStateChanged;
        e.param_changed = OnParamChanged;
        e.process = OnProcess;
        return e;
    }();
    p.stream = pw_stream_new_simple(
        loop, "fake-screen",
        pw_properties_new(PW_KEY_MEDIA_CLASS, "Video/Source", PW_KEY_MEDIA_TYPE, "Video",
                          PW_KEY_MEDIA_CATEGORY, "Source", PW_KEY_MEDIA_ROLE, "Screen", nullptr),
        &events, &p);
    uint8_t storage[1024];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(storage, sizeof storage);
    spa_rectangle size{kWidth, kHeight};
    spa_fraction rate{kRate, 1};
    const spa_pod* params[1];
    // Every property has one fixed value, so a consumer takes this format or none.
    params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
        SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype,
        SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
        SPA_POD_Id(SPA_VIDEO_FORMAT_BGRx), SPA_FORMAT_VIDEO_size, SPA_POD_Rectangle(&size),
        SPA_FORMAT_VIDEO_framerate, SPA_POD_Fraction(&rate)));
    // The driver flag lets OnTimer trigger cycles, and mapped buffers give OnProcess its data
    // pointer. Connecting only begins here; the state changes follow while the loop runs.
    if (pw_stream_connect(p.stream, PW_DIRECTION_OUTPUT, PW_ID_ANY,
                          pw_stream_flags(PW_STREAM_FLAG_DRIVER | PW_STREAM_FLAG_MAP_BUFFERS),
                          params, 1) < 0) {
        std::fprintf(stderr, "producer: the stream does not connect\n");
        return 1;
    }
    pw_main_loop_run(p.loop);
    // The stream goes before the loop it is attached to.
    pw_stream_destroy(p.stream);
    pw_main_loop_destroy(p.loop);
    pw_deinit();
    return 0;
}
