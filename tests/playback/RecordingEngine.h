// A recording engine for the graph builders: options, layers, cells and stream descriptions
// that write each setter call into one log, in order, and count their references.
#pragma once

#include "engine_api/Cell.h"
#include "engine_api/JobOptions.h"
#include "engine_api/PlayOptions.h"
#include "engine_api/StreamInfo.h"
#include "playback/EngineGraphFactory.h"

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace rec {

// Stands in for the engine's object factory so a test can see which objects a graph builder made
// and what it set on them. Engine creates each object, keeps it in a typed list and binds it to
// the engine's single log, so lines from different objects fall in one sequence. Reference counts
// are only numbers: a release deletes nothing, and the objects stay readable until the engine
// goes. Cells write no lines themselves and show up through the ids their layer reads. Time gives
// the text for time stamps, seconds, frames and rate, such as 1:15@30.
inline std::string Time(const QorVE::VETimeStamp& t) {
    return std::to_string(t.seconds) + ":" + std::to_string(t.frames) + "@" +
           std::to_string(t.rate);
}

// Starts at one for the reference the creating caller holds. The count is signed, so one release
// too many is visible as -1.
struct Counted {
    int refs = 1;
};

// A macro because the two methods override virtuals of whichever engine interface the class
// derives from, which the unrelated Counted base could not do. Release does not delete at zero,
// since a unique_ptr in Engine owns the object and tests read it after the builder has let go.
#define REC_UNKNOWN                                                                                \
    ULONG AddRef() override {                                                                      \
        return ULONG(++refs);                                                                      \
    }                                                                                              \
    ULONG Release() override {                                                                     \
        return ULONG(--refs);                                                                      \
    }

// One instance serves all objects of an engine. The order of the lines is therefore the order of
// calls across objects, not just within one.
class Log {
public:
    std::vector<std::string> lines;
    void Add(std::string line) { lines.push_back(std::move(line)); }
};

// Id, begin, duration and media are stored for tests to read back. The remaining setters drop
// their value, and their getters answer fixed neutral values such as speed 1 and gain 1.
class Cell final : public QorVE::layer::QorVECell, public Counted {
public:
    explicit Cell(Log& log) : log(log) {}
    REC_UNKNOWN
    UINT GetId() const override { return id; }
    void SetId(UINT v) override { id = v; }
    QorVE::VETimeStamp GetBegin() const override { return begin; }
    void SetBegin(QorVE::VETimeStamp v) override { begin = v; }
    QorVE::VETimeStamp GetDuration() const override { return duration; }
    void SetDuration(QorVE::VETimeStamp v) override { duration = v; }
    QorVE::layer::QorVECellMedia* GetCellMedia() const override { return media; }
    // The new media is referenced before the old one is released. Setting the same pointer again
    // then takes a count of 1 to 2 and back to 1; in the other order it would touch 0 and a real
    // media object could be destroyed. Null just drops the current media.
    void SetCellMedia(QorVE::layer::QorVECellMedia* m) override {
        if (m)
            m->AddRef();
        if (media)
            media->Release();
        media = m;
    }
    void SetRotation(UINT) override {}
    void SetGainCallback(QorVE::layer::QorVEGainCallback) override {}
    void SetCallbackContext(void*) override {}
    void SetSpeed(double) override {}
    void SetFreezeFrames(const std::vector<QorVE::layer::QorVEFreezeFrame>&) override {}
    void AttachCell(QorVE::layer::QorVECell*) override {}
    void SetAttached(bool) override {}
    UINT GetRotation() const override { return 0; }
    QorVE::layer::QorVEGainCallback GetGainCallback() const override { return nullptr; }
    void* GetCallbackContext() const override { return nullptr; }
    double GetSpeed() const override { return 1; }
    std::vector<QorVE::layer::QorVEFreezeFrame> GetFreezeFrames() const override { return {}; }
    QorVE::layer::QorVECell* GetAttachedCell() const override { return nullptr; }
    bool IsAttached() const override { return false; }
    float GainAt(QorVE::VETimeStamp) const override { return 1; }
    // Gives back the reference taken by SetCellMedia. This runs when the engine destroys its
    // lists, so media handed to a cell must still be alive then unless it was cleared before.
    ~Cell() {
        if (media)
            media->Release();
    }

    Log& log;
    UINT id = 0;
    QorVE::VETimeStamp begin, duration;
    QorVE::layer::QorVECellMedia* media = nullptr;
};

class Layer final : public QorVE::layer::QorVELayer, public Counted {
public:
    explicit Layer(Log& log) : log(log) {}
    REC_UNKNOWN
    void SetId(INT32 v) override {
        id = v;
        log.Add("layer.id " + std::to_string(v));
    }
    void SetLength(QorVE::VETimeStamp v) override {
        length = v;
        log.Add("layer.length " + Time(v));
    }
    // Takes one reference per cell, as a holder of the list would: a cell the builder creates and
    // then releases goes 1, 2, 1. The ids are read during the call, so a cell's id has to be set
    // earlier to appear in the line; one set later leaves the logged text as it was.
    void SetCells(const std::vector<QorVE::layer::QorVECell*>& list) override {
        cells = list;
        // Separates an empty list from one that was never set. An empty list still logs a bare
        // "layer.cells" and makes HasCellList answer true.
        hasCells = true;
        std::string line = "layer.cells";
        for (auto* cell : list) {
            cell->AddRef();
            line += " " + std::to_string(cell->GetId());
        }
        log.Add(line);
    }
    INT32 GetId() const override { return id; }
    QorVE::VETimeStamp GetLength() const override { return length; }
    bool HasCellList() const override { return hasCells; }
    std::vector<QorVE::layer::QorVECell*> GetCells() const override { return cells; }

    Log& log;
    INT32 id = 0;
    QorVE::VETimeStamp length;
    bool hasCells = false;
    std::vector<QorVE::layer::QorVECell*> cells;
};

// The scalar setters only log, and their getters answer zero or an empty time stamp whatever was
// set. Only the layer list can be read back, so tests check the other properties through the log.
class PlayOption final : public QorVE::options::QorVELayerPlayOption, public Counted {
public:
    explicit PlayOption(Log& log) : log(log) {}
    REC_UNKNOWN
    void SetDuration(QorVE::VETimeStamp v) override { log.Add("duration " + Time(v)); }
    void SetFrameWidth(INT32 v) override { log.Add("width " + std::to_string(v)); }
    void SetFrameHeight(INT32 v) override { log.Add("height " + std::to_string(v)); }
    void SetAspectHorizontal(INT32 v) override { log.Add("aspect.h " + std::to_string(v)); }
    void SetAspectVertical(INT32 v) override { log.Add("aspect.v " + std::to_string(v)); }
    // The fraction is cut off: 29.97 is logged as "rate 29". VideoInfo keeps it in its own rate
    // line.
    void SetFrameRate(double v) override { log.Add("rate " + std::to_string(int(v))); }
    void SetFormatCode(int v) override { log.Add("format " + std::to_string(v)); }
    void SetSampleRate(INT32 v) override { log.Add("samples " + std::to_string(v)); }
    void SetChannels(INT32 v) override { log.Add("channels " + std::to_string(v)); }
    void SetBitsPerSample(INT32 v) override { log.Add("bits " + std::to_string(v)); }
    void SetAheadBytes(UINT64 v) override { log.Add("ahead " + std::to_string(v)); }
    // References each layer and logs the ids they have at this moment, so layers with ids 1 and 2
    // give "layers 1 2". A layer whose id was not set yet appears as 0.
    void SetLayers(const std::vector<QorVE::layer::QorVELayer*>& list) override {
        layers = list;
        std::string line = "layers";
        for (auto* layer : list) {
            layer->AddRef();
            line += " " + std::to_string(layer->GetId());
        }
        log.Add(line);
    }
    QorVE::VETimeStamp GetDuration() const override { return {}; }
    INT32 GetFrameWidth() const override { return 0; }
    INT32 GetFrameHeight() const override { return 0; }
    INT32 GetAspectHorizontal() const override { return 0; }
    INT32 GetAspectVertical() const override { return 0; }
    double GetFrameRate() const override { return 0; }
    int GetFormatCode() const override { return 0; }
    INT32 GetSampleRate() const override { return 0; }
    INT32 GetChannels() const override { return 0; }
    INT32 GetBitsPerSample() const override { return 0; }
    UINT64 GetAheadBytes() const override { return 0; }
    std::vector<QorVE::layer::QorVELayer*> GetLayers() const override { return layers; }

    Log& log;
    std::vector<QorVE::layer::QorVELayer*> layers;
};

// Purely a recorder: what is set goes to the log and is not kept, so the getters answer zero, an
// empty name or null for any input.
class VideoInfo final : public QorVE::codecs::QorVEVideoStreamInfo, public Counted {
public:
    explicit VideoInfo(Log& log) : log(log) {}
    REC_UNKNOWN
    void SetCodecId(int v) override { log.Add("video.codec " + std::to_string(v)); }
    void SetBitRate(INT32 v) override { log.Add("video.bitrate " + std::to_string(v)); }
    void SetWidth(INT32 v) override { log.Add("video.width " + std::to_string(v)); }
    void SetHeight(INT32 v) override { log.Add("video.height " + std::to_string(v)); }
    // The display size is logged under "height2" and "width2", which keeps it apart from the coded
    // size in "video.height" and "video.width".
    void SetDisplayHeight(INT32 v) override { log.Add("video.height2 " + std::to_string(v)); }
    void SetDisplayWidth(INT32 v) override { log.Add("video.width2 " + std::to_string(v)); }
    void SetFrameRate(double v) override {
        // A stream drops trailing zeros and keeps up to six significant digits: 30 gives
        // "video.rate 30" and 30000/1001 gives "video.rate 29.97". std::to_string would write six
        // decimals for both.
        std::ostringstream text;
        text << "video.rate " << v;
        log.Add(text.str());
    }
    void SetFormatCode(int v) override { log.Add("video.format " + std::to_string(v)); }
    void SetLoopCount(INT32 v) override { log.Add("video.loop " + std::to_string(v)); }
    int GetCodecId() const override { return 0; }
    INT32 GetBitRate() const override { return 0; }
    INT32 GetWidth() const override { return 0; }
    INT32 GetHeight() const override { return 0; }
    INT32 GetDisplayHeight() const override { return 0; }
    INT32 GetDisplayWidth() const override { return 0; }
    double GetFrameRate() const override { return 0; }
    int GetFormatCode() const override { return 0; }
    INT32 GetLoopCount() const override { return 0; }
    double GetDuration() const override { return 0; }
    LPCWSTR GetFormatName() const override { return L""; }
    INT32 GetAspectNumerator() const override { return 0; }
    INT32 GetAspectDenominator() const override { return 0; }
    INT32 GetRotation() const override { return 0; }
    INT64 GetFrameCount() const override { return 0; }
    QorVE::QorVEMediaSample* GetFirstFrame() const override { return nullptr; }
    Log& log;
};

class AudioInfo final : public QorVE::codecs::QorVEAudioStreamInfo, public Counted {
public:
    explicit AudioInfo(Log& log) : log(log) {}
    REC_UNKNOWN
    void SetCodecId(int v) override { log.Add("audio.codec " + std::to_string(v)); }
    // Bits per sample appear under the label "audio.format", which is the text an expected log has
    // to use.
    void SetBitsPerSample(INT32 v) override { log.Add("audio.format " + std::to_string(v)); }
    void SetBitRate(INT32 v) override { log.Add("audio.bitrate " + std::to_string(v)); }
    void SetChannels(INT32 v) override { log.Add("audio.channels " + std::to_string(v)); }
    void SetSampleRate(INT32 v) override { log.Add("audio.samples " + std::to_string(v)); }
    int GetCodecId() const override { return 0; }
    INT32 GetBitsPerSample() const override { return 0; }
    INT32 GetBitRate() const override { return 0; }
    INT32 GetChannels() const override { return 0; }
    INT32 GetSampleRate() const override { return 0; }
    double GetDuration() const override { return 0; }
    LPCWSTR GetFormatName() const override { return L""; }
    Log& log;
};

// Unlike PlayOption and Layer, this option holds no references to the layers or stream
// descriptions it is given. It keeps only the two callback structures, and its destructor ends the
// composition callback.
class MergeOption final : public QorVE::options::QorVELayerMergeOption, public Counted {
public:
    explicit MergeOption(Log& log) : log(log) {}
    REC_UNKNOWN
    void SetJobKind(int v) override { log.Add("job " + std::to_string(v)); }
    void SetJobValue(int v) override { log.Add("job.value " + std::to_string(v)); }
    void SetUseGpu(int v) override { log.Add("gpu " + std::to_string(v)); }
    void SetGpuType(int v) override { log.Add("gpu.type " + std::to_string(v)); }
    // Only the fact of the call is logged, so the expected lines do not depend on where a test
    // writes its output.
    void SetOutputPath(LPCWSTR) override { log.Add("path"); }
    void SetTimeRange(const QorVE::options::QorVETimeRange& r) override {
        log.Add("range " + Time(r.begin) + " " + Time(r.end));
    }
    void SetDuration(QorVE::VETimeStamp v) override { log.Add("duration " + Time(v)); }
    void SetOutputWidth(INT32 v) override { log.Add("out.width " + std::to_string(v)); }
    void SetOutputHeight(INT32 v) override { log.Add("out.height " + std::to_string(v)); }
    void SetContainerId(int v) override { log.Add("container " + std::to_string(v)); }
    // Logs whether a description was passed, not which one. Its contents are already in the log
    // through the description's own setters.
    void SetVideoStreamInfo(QorVE::codecs::QorVEVideoStreamInfo* v) override {
        log.Add(v ? "video.info" : "video.info none");
    }
    void SetAudioStreamInfo(QorVE::codecs::QorVEAudioStreamInfo* v) override {
        log.Add(v ? "audio.info" : "audio.info none");
    }
    // Takes no reference, so a layer that went only to this option falls from 1 to 0 when the
    // builder releases it, whereas one held by a PlayOption stays at 1.
    void SetLayers(const std::vector<QorVE::layer::QorVELayer*>& list) override {
        std::string line = "layers";
        for (auto* layer : list)
            line += " " + std::to_string(layer->GetId());
        log.Add(line);
    }
    void SetCompositionCallback(const QorVE::options::QorVECompositionCallback& c) override {
        log.Add("compose " + std::to_string(c.owns));
        callback = c;
    }
    // Kept, not logged: the logged calls are the option's properties in interface order.
    void SetOcclusionTest(const QorVE::options::QorVEOcclusionTest& t) override { occlusion = t; }
    // Calls release only when the callback has one and also claims ownership of its context. That
    // happens when the engine's list is destroyed, so an owned context must stay valid until then.
    ~MergeOption() {
        if (callback.release && callback.owns)
            callback.release(callback.context, nullptr, nullptr, nullptr);
    }
    Log& log;
    QorVE::options::QorVECompositionCallback callback;
    QorVE::options::QorVEOcclusionTest occlusion;
};

#undef REC_UNKNOWN

// Hands out recording objects and keeps them; a switch makes one factory answer null.
class Engine final : public IEngineGraphFactory {
public:
    // The text in fail is compared on each call, so a test can switch a failure on or off between
    // calls. "play", "merge", "layer" and "cell" are recognised; other text changes nothing, and
    // the two stream descriptions have no failure case. A failed call adds no object to the lists.
    QorVE::options::QorVELayerPlayOption* CreateLayerPlayOption() override {
        return fail == "play" ? nullptr : Keep(playOptions, log);
    }
    QorVE::options::QorVELayerMergeOption* CreateLayerMergeOption() override {
        return fail == "merge" ? nullptr : Keep(mergeOptions, log);
    }
    QorVE::layer::QorVELayer* CreateLayer() override {
        return fail == "layer" ? nullptr : Keep(layers, log);
    }
    QorVE::layer::QorVECell* CreateCell() override {
        return fail == "cell" ? nullptr : Keep(cells, log);
    }
    QorVE::codecs::QorVEVideoStreamInfo* CreateVideoStreamInfo() override {
        return Keep(videos, log);
    }
    QorVE::codecs::QorVEAudioStreamInfo* CreateAudioStreamInfo() override {
        return Keep(audios, log);
    }
    // No real engine stands behind the factory, so null is the answer for each model number.
    QorVE::IQorVideoEngine* GetEngine(int) override { return nullptr; }

    // Returns a raw pointer while the list keeps ownership. It stays valid as the list grows,
    // because a reallocation moves the unique_ptrs and not the objects they point to.
    template <class T>
    static T* Keep(std::vector<std::unique_ptr<T>>& list, Log& log) {
        list.push_back(std::make_unique<T>(log));
        return list.back().get();
    }
    // Every object made holds only the references other objects took.
    int BuilderReferences() const {
        // Adds up the play options alone. Each starts at 1 and nothing in these classes references
        // one, so the sum reaches 0 once the builder has released all it made; two made and one
        // released give 1. Layers and cells are left out because PlayOption and Layer hold
        // references to them.
        int refs = 0;
        for (const auto& o : playOptions)
            refs += o->refs;
        return refs;
    }

    // The created objects keep a reference to this member, so the engine must not be moved while
    // they are in use. Being declared before the lists, it is also destroyed after them.
    Log log;
    std::string fail;
    std::vector<std::unique_ptr<PlayOption>> playOptions;
    std::vector<std::unique_ptr<MergeOption>> mergeOptions;
    std::vector<std::unique_ptr<Layer>> layers;
    std::vector<std::unique_ptr<Cell>> cells;
    std::vector<std::unique_ptr<VideoInfo>> videos;
    std::vector<std::unique_ptr<AudioInfo>> audios;
};

} // namespace rec
