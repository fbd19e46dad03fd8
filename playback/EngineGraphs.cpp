/*
 * Translates a timeline into the engine's layers and cells and wraps them in either a play option
 * or a merge option. BuildEngineLayers is the shared core: it walks the tracks and lets each clip
 * fill its own cell. For the preview, CTDocument::BuildPlayGraph builds from the live document and
 * hands the option to the player. For producing, PrepareProduceJob first copies the timeline and
 * builds only from that copy, and RunProduceJob then passes the finished option to the transcoder.
 * If any object cannot be made, the whole build is given up and the caller gets an empty, null or
 * false result.
 */
#include "playback/EngineGraphs.h"

#include "document/ElementFactories.h"
#include "document/EngineCell.h"
#include "document/EngineFormatIds.h"
#include "document/MediaFrameCacheManager.h"
#include "document/MediaInfoManager.h"
#include "document/TDocument.h"
#include "document/TMedia.h"
#include "document/TTrack.h"
#include "engine_api/FormatIds.h"
#include "platform/win/Log.h"
#include "playback/EngineGraphFactory.h"
#include "playback/ProduceFrame.h"
#include "playback/RFEditablePreviewController.h"
#include "produce/ProduceSettings.h"
#include "properties/PropertyController.h"
#include "settings/AdvancedOptions.h"
#include "settings/Options.h"

#include <cwchar>

using QorVE::kAdopt;
// Objects from a factory are wrapped with kAdopt, which takes over the one reference the caller
// was given. Adding another instead would leave the object alive for good.
template <typename T>
using EngineRef = QorVE::ComPtr<T>;

namespace {

// Used for both width and height, so the frame is a square of 1920; the 16 to 9 shape is told to
// the engine separately through the aspect values.
constexpr int kPreviewFrameSide = 1920;
constexpr double kPreviewFrameRate = 30;
constexpr int kPreviewAspectHorizontal = 16;
constexpr int kPreviewAspectVertical = 9;
constexpr int kPreviewSampleRate = 44100;
constexpr int kPreviewChannels = 2;
constexpr int kPreviewBitsPerSample = 16;
// The output kind of GetMediaTypeOfFile for sound files.
constexpr int kOutputKindAudio = 2;

// Decides which clips get a cell: media elements, overlays and annotations. The missing-file test
// applies to media elements alone, so an overlay or annotation passes whatever its media state is.
bool QualifiesForCell(const CTElement& clip) {
    if (!clip.IsMediaElement() && clip.GetType() != kElementOverlay &&
        clip.GetType() != kElementAnnotation)
        return false;
    const auto* media = dynamic_cast<const CTMedia*>(&clip);
    return !(clip.IsMediaElement() && media && media->IsMissing());
}

void LogFactoryFailure(const char* what) {
    LogError("graph", "the engine made no %s", what);
}

} // namespace

// The returned pointers are borrowed and carry no reference of their own. The EngineLayerList must
// stay alive at least until the call that receives them has returned.
std::vector<QorVE::layer::QorVELayer*> EngineLayerList::Raw() const {
    std::vector<QorVE::layer::QorVELayer*> raw;
    raw.reserve(layers.size());
    for (const auto& layer : layers)
        raw.push_back(layer.Get());
    return raw;
}

bool BuildEngineLayers(const CTDocument& document, const CTimeStamp& length,
                       IEngineGraphFactory& factory, EngineLayerList& out) {
    // Children are walked from last to first because the list starts with the bottom track: with
    // tracks at 0, 1 and 2 the layers come out in the order 2, 1, 0.
    for (int t = document.GetChildCount() - 1; t >= 0; --t) {
        const std::shared_ptr<CTElement> child = document.GetChildAt(t);
        const auto track = std::dynamic_pointer_cast<CTTrack>(child);
        if (!track || track->IsVirtual())
            continue;
        EngineRef<QorVE::layer::QorVELayer> layer(factory.CreateLayer(), kAdopt);
        if (!layer) {
            LogFactoryFailure("layer");
            return false;
        }
        layer->SetId(track->GetID());
        layer->SetLength(ToEngineTime(length));
        // The layer is added before the enabled test, so a disabled track still holds its place in
        // the stack and merely has no cells.
        out.layers.push_back(layer);
        if (!track->IsEnabled())
            continue;
        std::vector<EngineRef<QorVE::layer::QorVECell>> cells;
        // The count is read again after every child, as a cell's filling may change the track.
        for (int i = 0; i < track->GetChildCount(); ++i) {
            const std::shared_ptr<CTElement> clip = track->GetChildAt(i);
            if (!clip || !QualifiesForCell(*clip))
                continue;
            EngineRef<QorVE::layer::QorVECell> cell(factory.CreateCell(), kAdopt);
            if (!cell) {
                LogFactoryFailure("cell");
                return false;
            }
            // The list holds a reference to every cell until SetCells has been called, since the
            // raw pointers passed there do not keep anything alive.
            cells.push_back(cell);
            clip->FillEngineCell(*cell.Get());
            if (clip->GetType() == kElementVideo || clip->GetType() == kElementAudio)
                out.hasVideoOrAudio = true;
            // Only clips that got a cell arrive here, so a selected caption or a clip with missing
            // media is not counted as selected by the graph.
            if (clip->IsSelected())
                out.selectedClips.push_back(clip);
        }
        std::vector<QorVE::layer::QorVECell*> raw;
        raw.reserve(cells.size());
        for (const auto& cell : cells)
            raw.push_back(cell.Get());
        // Called once for each enabled track, with an empty list when none of its clips qualified.
        layer->SetCells(raw);
    }
    return true;
}

EngineRef<QorVE::options::QorVELayerPlayOption>
MakePlayGraph(const CTDocument& document, IEngineGraphFactory& factory,
              std::shared_ptr<CTElement>& selectedClip) {
    // Cleared before anything can fail, so that a caller never sees a clip left over from an
    // earlier build next to an empty option.
    selectedClip.reset();
    EngineRef<QorVE::options::QorVELayerPlayOption> option(factory.CreateLayerPlayOption(), kAdopt);
    if (!option) {
        LogFactoryFailure("play option");
        return {};
    }
    option->SetFrameWidth(kPreviewFrameSide);
    option->SetFrameHeight(kPreviewFrameSide);
    option->SetFrameRate(kPreviewFrameRate);
    option->SetFormatCode(QorVE::kPixelFormatBgra32);
    option->SetAspectHorizontal(kPreviewAspectHorizontal);
    option->SetAspectVertical(kPreviewAspectVertical);
    option->SetBitsPerSample(kPreviewBitsPerSample);
    option->SetChannels(kPreviewChannels);
    option->SetSampleRate(kPreviewSampleRate);
    // The pictures decoded ahead are held to what the frame cache may hold.
    option->SetAheadBytes(static_cast<UINT64>(ComputeMemoryBudget().bytes));
    // Every layer gets the document's whole span as its length, the same value as the option's
    // duration: a document from 0 to 12 seconds gives 12 for both.
    const CTimeStamp duration = document.GetEnd().Minus(document.GetBegin());
    option->SetDuration(ToEngineTime(duration));
    EngineLayerList layers;
    if (!BuildEngineLayers(document, duration, factory, layers))
        return {};
    option->SetLayers(layers.Raw());
    // With two or more selected clips there is no single one to name, so the result stays empty
    // just as it does with none.
    if (layers.selectedClips.size() == 1)
        selectedClip = layers.selectedClips.front();
    return option;
}

void CTDocument::BuildPlayGraph() {
    std::shared_ptr<CTElement> selected;
    const EngineRef<QorVE::options::QorVELayerPlayOption> option =
        MakePlayGraph(*this, GetEngineGraphFactory(), selected);
    // When the build fails the player is not touched and keeps the graph it already has.
    if (!option)
        return;
    // Without a player the option is simply dropped.
    if (const std::shared_ptr<CRFEditablePreviewController> player = GetPreviewPlayer())
        player->SetPlayGraph(option.Get(), selected);
}

// --- produce ----------------------------------------------------------------------------------

double ProduceFrameRate(const CString& text) {
    // wcstod reads the leading number and ignores what follows, so "29.97 fps" gives 29.97. Both
    // limits are accepted as they are: 5 and 60 stay, while 4 and 75 become 30.
    const double rate = std::wcstod(text.GetString(), nullptr);
    return rate < 5.0 || rate > 60.0 ? 30.0 : rate;
}

CProduceJob::~CProduceJob() = default;

// The copy is all or nothing: one clip that cannot be cloned, or an empty clip slot, makes the
// result null, so a production never runs with a clip silently left out. Children that are not
// tracks are skipped.
std::shared_ptr<CTDocument> CopyTimeline(const CTDocument& document) {
    auto copy = std::make_shared<CTDocument>(CTDocument::ForClipboard{});
    copy->GetCanvasSettings() = document.GetCanvasSettings();
    copy->SetSavedRange(document.GetSavedRangeBegin(), document.GetSavedRangeEnd());
    for (int t = 0; t < document.GetChildCount(); ++t) {
        const auto track = std::dynamic_pointer_cast<CTTrack>(document.GetChildAt(t));
        if (!track)
            continue;
        const std::shared_ptr<CTTrack> trackCopy =
            CreateTrackElement(copy.get(), track->IsVirtual());
        if (!trackCopy)
            return nullptr;
        for (int i = 0; i < track->GetChildCount(); ++i) {
            const std::shared_ptr<CTElement> clip = track->GetChildAt(i);
            std::shared_ptr<CTElement> clipCopy = clip ? clip->Clone() : nullptr;
            if (!clipCopy) {
                LogError("graph", "the clip %d of track %d cannot be copied for producing",
                         clip ? clip->GetID() : -1, t);
                return nullptr;
            }
            // Selection and the missing state are set explicitly on the clone. BuildEngineLayers
            // reads both from the copy, and without the missing state a clip whose file is gone
            // could be given a cell.
            clipCopy->SetSelected(clip->IsSelected());
            if (const auto* media = dynamic_cast<const CTMedia*>(clip.get()))
                if (auto* mediaCopy = dynamic_cast<CTMedia*>(clipCopy.get()))
                    mediaCopy->SetMissing(media->IsMissing());
            trackCopy->AddChild(clipCopy);
        }
        // The enabled state decides whether the track gets cells, so it has to match the original
        // or the production would differ from the preview.
        trackCopy->SetEnabled(track->IsEnabled());
        trackCopy->SetLocked(track->IsLocked());
        copy->AddChild(trackCopy);
    }
    // The copy is placed at the original's begin only after all its tracks are in.
    copy->MoveTo(document.GetBegin());
    return copy;
}

std::unique_ptr<CProduceJob> PrepareProduceJob(const CTDocument& document,
                                               const CProduceSettings& settings,
                                               IEngineGraphFactory& factory) {
    auto job = std::unique_ptr<CProduceJob>(new CProduceJob);
    job->m_timeline = CopyTimeline(document);
    if (!job->m_timeline)
        return nullptr;
    // From here on the timeline is read from the copy, not from the document passed in, so later
    // edits cannot reach the job.
    const CTDocument& timeline = *job->m_timeline;

    // The output path's file type alone decides this. A sound file gets no video stream, whatever
    // video settings were passed.
    const bool audioOnly =
        CMediaInfoManager::GetMediaTypeOfFile(settings.outputPath) == kOutputKindAudio;
    job->m_audio =
        EngineRef<QorVE::codecs::QorVEAudioStreamInfo>(factory.CreateAudioStreamInfo(), kAdopt);
    job->m_video =
        EngineRef<QorVE::codecs::QorVEVideoStreamInfo>(factory.CreateVideoStreamInfo(), kAdopt);
    job->m_option =
        EngineRef<QorVE::options::QorVELayerMergeOption>(factory.CreateLayerMergeOption(), kAdopt);
    // All three objects are required even for a sound file, where the video information is made
    // but never attached.
    if (!job->m_audio || !job->m_video || !job->m_option) {
        LogFactoryFailure("stream information or merge option");
        return nullptr;
    }
    QorVE::options::QorVELayerMergeOption& option = *job->m_option.Get();
    option.SetJobKind(QorVE::options::kJobProduce);
    option.SetOutputPath(settings.outputPath.GetString());
    if (!audioOnly)
        option.SetVideoStreamInfo(job->m_video.Get());
    option.SetAudioStreamInfo(job->m_audio.Get());
    // Without options, or when their group cannot be locked, the GPU settings are not written and
    // the option keeps the values it was created with.
    if (COptions* options = GetOptions()) {
        LockedHolderGuard<CAdvancedOptions> guard(options->GetAdvancedOptions());
        if (const CAdvancedOptions* advanced = guard.LockOptionsGroup()) {
            option.SetUseGpu(advanced->useGPU != 0 ? 1 : 0);
            option.SetGpuType(advanced->gpuType);
        }
    }
    option.SetJobValue(0);

    const ProduceEngineFormats formats =
        ResolveProduceEngineFormats(settings.videoCodec, settings.audioCodec, settings.container);
    if (!audioOnly) {
        QorVE::codecs::QorVEVideoStreamInfo& video = *job->m_video.Get();
        // Both bit rates are multiplied by 1000 for the engine: a setting of 5000 becomes 5000000.
        video.SetBitRate(settings.videoBitrate * 1000);
        video.SetFrameRate(ProduceFrameRate(settings.frameRate));
        video.SetLoopCount(settings.loopCount);
        video.SetCodecId(formats.videoCodecId);
        // Odd sizes go up to the next even number, 1079 to 1080, and even ones stay. The display
        // size gets the same values, so rounding does not bring in any scaling between the two.
        const int width = RoundUpToEven(settings.width);
        const int height = RoundUpToEven(settings.height);
        video.SetWidth(width);
        video.SetHeight(height);
        video.SetDisplayWidth(width);
        video.SetDisplayHeight(height);
        video.SetFormatCode(QorVE::kPixelFormatBgra32);
    }
    QorVE::codecs::QorVEAudioStreamInfo& audio = *job->m_audio.Get();
    audio.SetCodecId(formats.audioCodecId);
    audio.SetSampleRate(settings.audioSampleRate);
    audio.SetBitRate(settings.audioBitrate * 1000);
    audio.SetChannels(settings.audioChannels);
    // Zero means the chosen format names no sample size, and the stream information is then left
    // as created.
    if (formats.audioOption != 0)
        audio.SetBitsPerSample(formats.audioOption);
    option.SetContainerId(formats.containerId);

    const CTimeStamp& begin = timeline.GetProduceRangeBegin();
    const CTimeStamp& end = timeline.GetProduceRangeEnd();
    QorVE::options::QorVETimeRange range;
    range.begin = ToEngineTime(begin);
    range.end = ToEngineTime(end);
    option.SetTimeRange(range);
    // The duration is the length of the range, not its end: a range from 5 to 20 seconds gives 15.
    option.SetDuration(ToEngineTime(end.Minus(begin)));
    const CCanvasDimensionSettings& canvas = timeline.GetCanvasSettings();
    option.SetOutputWidth(RoundUpToEven(canvas.width));
    option.SetOutputHeight(RoundUpToEven(canvas.height));

    EngineLayerList layers;
    // The layers are as long as the range's end because clips keep their timeline positions: for a
    // range from 5 to 20 seconds they need 20, and a length of 15 would cut off the last 5.
    if (!BuildEngineLayers(timeline, end, factory, layers))
        return nullptr;
    option.SetLayers(layers.Raw());
    // Whether any video or audio clip got a cell is known only after the layers are built, so the
    // audio stream attached above is taken off again here.
    if (!layers.hasVideoOrAudio)
        option.SetAudioStreamInfo(nullptr);

    // Made after every other step that can fail. Once release() gives up ownership below there is
    // no early return, so the context cannot be lost before the option takes it.
    auto context = MakeProduceFrameContext(job->m_timeline);
    if (!context)
        return nullptr;
    QorVE::options::QorVECompositionCallback callback;
    callback.compose = ComposeProduceFrameCallback;
    callback.context = context.release();
    callback.owns = 1;
    callback.release = ReleaseProduceFrameContext;
    // From here the context belongs to the merge option.
    option.SetCompositionCallback(callback);
    // Layers under a picture that hides them are not decoded for that frame.
    option.SetOcclusionTest({HidesLayersBelowCallback});
    return job;
}

bool RunProduceJob(const CProduceJob& job, QorVE::QorVETranscoderCallback* callback,
                   IEngineGraphFactory& factory) {
    // The engine is a shared instance and is used as a plain pointer, not adopted; only the
    // transcoder references obtained from it are released here.
    QorVE::IQorVideoEngine* engine = factory.GetEngine(QorVE::kEngineModelMain);
    if (!engine || !job.GetMergeOption()) {
        LogError("graph", "no main engine to produce with");
        return false;
    }
    {
        EngineRef<QorVE::QorVETranscoder> transcoder(engine->GetTranscoder(), kAdopt);
        if (!transcoder)
            return false;
        transcoder->SetCallback(callback);
    }
    EngineRef<QorVE::QorVETranscoder> transcoder(engine->GetTranscoder(), kAdopt);
    return transcoder && transcoder->Run(job.GetMergeOption());
}

bool CTDocument::BuildProduceGraph(const CProduceSettings& settings,
                                   QorVE::QorVETranscoderCallback* callback) {
    IEngineGraphFactory& factory = GetEngineGraphFactory();
    // The job is held in this function until RunProduceJob returns, which keeps the timeline copy,
    // the streams and the option alive for the whole run.
    const std::unique_ptr<CProduceJob> job = PrepareProduceJob(*this, settings, factory);
    return job && RunProduceJob(*job, callback, factory);
}
