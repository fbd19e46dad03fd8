// The engine graphs of a timeline: the layer-play option the preview decodes and the
// layer-merge option a production runs.
#pragma once

#include "document/TElement.h"
#include "engine_api/ComPtr.h"
#include "engine_api/JobOptions.h"
#include "engine_api/PlayOptions.h"
#include "engine_api/Transcoder.h"

#include <memory>
#include <vector>

class CTDocument;
class IEngineGraphFactory;
struct CProduceSettings;

// The layers of a timeline, the bottom track first, holding the builder's references.
struct EngineLayerList {
    std::vector<QorVE::ComPtr<QorVE::layer::QorVELayer>> layers;
    // The clips that got a cell and are selected.
    std::vector<std::shared_ptr<CTElement>> selectedClips;
    // A video or audio clip got a cell.
    bool hasVideoOrAudio = false;

    std::vector<QorVE::layer::QorVELayer*> Raw() const;
};

// One layer per real track, each of the given length; disabled tracks get no cell list, and the
// clips of enabled tracks one cell each unless they are captions or their media is missing.
// False when a factory yields nothing (the list is then incomplete).
bool BuildEngineLayers(const CTDocument& document, const CTimeStamp& length,
                       IEngineGraphFactory& factory, EngineLayerList& out);

// The preview's play option of the document, and the one selected clip with a cell (empty with
// none or several). Empty when a factory yields nothing.
QorVE::ComPtr<QorVE::options::QorVELayerPlayOption>
MakePlayGraph(const CTDocument& document, IEngineGraphFactory& factory,
              std::shared_ptr<CTElement>& selectedClip);

// The produced frame rate of the wizard's text: 30 for a text that reads below 5 or above 60
// (an empty or unreadable text reads as 0).
double ProduceFrameRate(const CString& text);
constexpr int RoundUpToEven(int value) noexcept {
    return (value + 1) & ~1;
}

// Everything one production needs, made on the UI thread from a copy of the timeline, so that
// the produce task and the engine's threads never touch the live document.
class CProduceJob {
public:
    ~CProduceJob();
    QorVE::options::QorVELayerMergeOption* GetMergeOption() const { return m_option.Get(); }
    // The copy of the timeline the graph and the scene were built from.
    const std::shared_ptr<CTDocument>& GetTimeline() const { return m_timeline; }

private:
    friend std::unique_ptr<CProduceJob>
    PrepareProduceJob(const CTDocument&, const CProduceSettings&, IEngineGraphFactory&);
    std::shared_ptr<CTDocument> m_timeline;
    QorVE::ComPtr<QorVE::options::QorVELayerMergeOption> m_option;
    QorVE::ComPtr<QorVE::codecs::QorVEVideoStreamInfo> m_video;
    QorVE::ComPtr<QorVE::codecs::QorVEAudioStreamInfo> m_audio;
};

// A detached copy of the document's tracks and clips, with its canvas settings, times and
// produce range; null when a clip cannot be copied. UI thread.
std::shared_ptr<CTDocument> CopyTimeline(const CTDocument& document);
// The merge option with its streams, layers and composition context; null when a copy or a
// factory fails (logged). UI thread.
std::unique_ptr<CProduceJob> PrepareProduceJob(const CTDocument& document,
                                               const CProduceSettings& settings,
                                               IEngineGraphFactory& factory);
// Runs the main engine's transcoder on the job; true when it succeeded. Any thread.
bool RunProduceJob(const CProduceJob& job, QorVE::QorVETranscoderCallback* callback,
                   IEngineGraphFactory& factory);
