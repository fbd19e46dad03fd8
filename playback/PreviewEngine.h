// CPreviewEngine: the video engine instance that serves only the timeline preview, and the
// frame set the playback controller holds.
#pragma once

#include "canvas/FrameComposeRequest.h"
#include "document/TimeStamp.h"
#include "imaging/DIBPtr.h"
#include "platform/d2d/ComBase.h"
#include "platform/d2d/D2DInterfaces.h"

#include <memory>
#include <mutex>
#include <vector>

class CTElement;

namespace QorVE {
class IQorVideoEngine;
class QorVEMediaSample;
class QorVEPlayerService;
struct EngineFrameSetRecord;
namespace options {
class QorVELayerPlayOption;
}
} // namespace QorVE

// One decoded frame of a play graph: per engine layer (which is also the track-group position
// of the canvas scene) a 32-bit picture with alpha and an 8-bit grey mask, each possibly empty.
// Copying copies the image handles.
struct PreviewFrameSet {
    struct Entry {
        int layer = 0;
        CDIBPtr image;
        CDIBPtr mask;
    };
    CTimeStamp time;
    std::vector<Entry> entries;
    // The frame composed ahead of its showing, and what it was composed for.
    ComPtr<ID2D1Bitmap1> composed;
    FrameComposeRequest composedFor;
    // Taken by the composer (composed or not).
    bool composeTaken = false;

    // Seconds from the document's beginning.
    double Seconds() const;
};

// The pictures of a frame set the engine read, copied: 32-bit with alpha, masks 8-bit grey.
PreviewFrameSet MakePreviewFrameSet(const QorVE::EngineFrameSetRecord& record);

// Reads, seeks and the graph's open and close go through here, each kind of read under its own
// mutex; a seek holds both, the video mutex first. Any thread.
class CPreviewEngine {
public:
    // Makes the process-wide instance when there is none (engine model 1 and its player
    // service; a missing engine is no error: every read and seek then fails). Always 1.
    static int Create();
    // As Create, over a given player service and no engine (tests and benchmarks).
    static int CreateForPlayer(QorVE::QorVEPlayerService* player);

    // Closes the graph and ends the engine (when there was one). Called once before deletion.
    void Shutdown();

    // The next frame set in play order, its pictures and masks copied and converted here, so
    // that the presenting threads only swap handles. False without a player, at the end, and
    // for a graph without layers.
    bool ReadVideoFrame(PreviewFrameSet& out);
    // The next sound sample; it still belongs to the engine (Keep it before the next read).
    bool ReadAudioFrame(QorVE::QorVEMediaSample*& sample);
    bool Seek(const CTimeStamp& time);

    // Without the read mutexes: the controller stops its readers first.
    bool Open(QorVE::options::QorVELayerPlayOption* option);
    void Close();
    void SetPlayEnd(const CTimeStamp& end);

    QorVE::IQorVideoEngine* GetEngine() const { return m_engine; }
    QorVE::QorVEPlayerService* GetPlayer() const { return m_player; }

private:
    CPreviewEngine() = default;

    QorVE::IQorVideoEngine* m_engine = nullptr;
    QorVE::QorVEPlayerService* m_player = nullptr;
    std::mutex m_videoMutex;
    std::mutex m_soundMutex;
};

// The instance, null before Create and after ReleasePreviewEngine. Any thread.
CPreviewEngine* GetPreviewEngine();
// Shuts the instance down, deletes it and clears the pointer (application exit, tests).
void ReleasePreviewEngine();

// Decodes the transition boundary frames of the elements into the main frame's cache on a
// detached thread of its own, which owns its copy of the list.
void StartTransitionFrameDecode(std::vector<std::shared_ptr<CTElement>> elements);
