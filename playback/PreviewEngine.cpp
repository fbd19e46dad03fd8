/*
 * Keeps one process-wide engine instance behind an atomic pointer and turns the records its player
 * delivers into frame sets and sound samples. Create or CreateForPlayer must run first;
 * GetPreviewEngine then hands out the instance until ReleasePreviewEngine takes it down. Picture
 * reads and sound reads each hold their own mutex, and Seek holds both. A separate entry point
 * decodes transition elements on a detached thread.
 */
#include "playback/PreviewEngine.h"

#include "document/EngineCell.h"
#include "engine_api/Engine.h"
#include "engine_api/PlayOptions.h"
#include "imaging/DIB.h"
#include "imaging/PixelConversion.h"
#include "library/DecodeMediaThread.h"
#include "platform/win/Log.h"
#include "settings/ImageFileHelpers.h"

#include <atomic>
#include <thread>

namespace {

constexpr int kAlphaPixelFormat = 296;
constexpr int kGreyPixelFormat = 72;

std::atomic<CPreviewEngine*> g_previewEngine{nullptr};

// Our engine always delivers 32-bit pictures, which the frame set reads in place (two frames
// of copies a frame time, else); anything else becomes 32-bit with alpha, never the 64-bit
// format the general alpha conversion may choose.
CDIBPtr SharePicture(QorVE::QorVEMediaSample* sample) {
    CDIBPtr image;
    if (!sample || !ShareImageAsDib(sample, image) || !image)
        return {};
    if (image->GetBitCount() != 32)
        image = ConvertDIB(image, kAlphaPixelFormat);
    return image;
}

CDIBPtr CopyMask(QorVE::QorVEMediaSample* sample) {
    CDIBPtr mask;
    if (!sample || !CopyImageToDib(sample, mask) || !mask)
        return {};
    if (mask->GetPixelFormat() != kGreyPixelFormat)
        mask = ConvertDIB(mask, kGreyPixelFormat);
    return mask;
}

} // namespace

// An image that cannot be shared still gets its entry, with an empty picture, so layer equals the
// index in the record. With three images and one mask, layers 0, 1 and 2 come out and the last two
// have an empty mask.
PreviewFrameSet MakePreviewFrameSet(const QorVE::EngineFrameSetRecord& record) {
    PreviewFrameSet out;
    out.entries.reserve(record.images.size());
    for (std::size_t i = 0; i < record.images.size(); ++i) {
        PreviewFrameSet::Entry entry;
        entry.layer = static_cast<int>(i);
        entry.image = SharePicture(record.images[i]);
        // A masks list shorter than the images list counts as no mask.
        entry.mask = CopyMask(i < record.masks.size() ? record.masks[i] : nullptr);
        out.entries.push_back(std::move(entry));
    }
    out.time = FromEngineTime(record.time);
    return out;
}

double PreviewFrameSet::Seconds() const {
    return QorVE::TimeStampToSeconds(ToEngineTime(time));
}

// Returns 1 even when the engine does not start. The instance is then published without a player,
// so reads, Open and Seek return false.
int CPreviewEngine::Create() {
    if (g_previewEngine.load())
        return 1;
    auto* instance = new CPreviewEngine;
    instance->m_engine = QorVE::GetQorVedioEngine(QorVE::kEngineModelPreview);
    if (instance->m_engine)
        instance->m_player = instance->m_engine->GetPlayerService();
    else
        LogWarning("preview",
                   "the preview engine (model %d) did not start; the preview stays "
                   "empty",
                   static_cast<int>(QorVE::kEngineModelPreview));
    g_previewEngine.store(instance);
    return 1;
}

int CPreviewEngine::CreateForPlayer(QorVE::QorVEPlayerService* player) {
    if (g_previewEngine.load())
        return 1;
    auto* instance = new CPreviewEngine;
    instance->m_player = player;
    g_previewEngine.store(instance);
    return 1;
}

// The player is closed before the engine it came from is shut down. A player passed to
// CreateForPlayer is closed here but not deleted.
void CPreviewEngine::Shutdown() {
    if (m_player)
        m_player->Close();
    m_player = nullptr;
    if (m_engine)
        QorVE::ShutdownQorVedioEngine();
    m_engine = nullptr;
}

// On failure the entries are empty but the time in out keeps its earlier value. True means at
// least one entry, not that its picture is usable.
bool CPreviewEngine::ReadVideoFrame(PreviewFrameSet& out) {
    const std::lock_guard guard(m_videoMutex);
    out.entries.clear();
    if (!m_player)
        return false;
    QorVE::EngineFrameSetRecord record;
    if (!m_player->ReadVideoFrameSet(&record))
        return false;
    out = MakePreviewFrameSet(record);
    return !out.entries.empty();
}

bool CPreviewEngine::ReadAudioFrame(QorVE::QorVEMediaSample*& sample) {
    const std::lock_guard guard(m_soundMutex);
    // Cleared first, so a failed read cannot leave the caller with the previous sample.
    sample = nullptr;
    QorVE::EngineFrameSetRecord record;
    if (m_player && m_player->ReadAudioSample(&record) && !record.images.empty())
        sample = record.images.front();
    return sample != nullptr;
}

bool CPreviewEngine::Seek(const CTimeStamp& time) {
    // With both mutexes held, the position cannot change in the middle of a picture or sound read.
    // The readers take one mutex each, so this order cannot deadlock with them.
    const std::lock_guard video(m_videoMutex);
    const std::lock_guard sound(m_soundMutex);
    const QorVE::VETimeStamp position = ToEngineTime(time);
    return m_player && m_player->Seek(&position);
}

bool CPreviewEngine::Open(QorVE::options::QorVELayerPlayOption* option) {
    return m_player && m_player->Open(option);
}

void CPreviewEngine::Close() {
    if (m_player)
        m_player->Close();
}

void CPreviewEngine::SetPlayEnd(const CTimeStamp& end) {
    const QorVE::VETimeStamp position = ToEngineTime(end);
    if (m_player)
        m_player->SetPlayEnd(&position);
}

CPreviewEngine* GetPreviewEngine() {
    return g_previewEngine.load();
}

void ReleasePreviewEngine() {
    // The exchange unpublishes the instance before it is torn down, and a second call finds null
    // and returns. Pointers fetched earlier from GetPreviewEngine become invalid at the delete, so
    // their users must have finished.
    CPreviewEngine* instance = g_previewEngine.exchange(nullptr);
    if (!instance)
        return;
    instance->Shutdown();
    delete instance;
}

namespace {

// The detached thread's body: it owns the list and frees it when it ends.
void TransitionFrameDecodeThread(std::vector<std::shared_ptr<CTElement>> elements) {
    DecodeMediaThread(std::move(elements));
}

} // namespace

void StartTransitionFrameDecode(std::vector<std::shared_ptr<CTElement>> elements) {
    // Returns at once, and nothing can join the thread later. The moved shared pointers keep the
    // elements alive while it decodes.
    std::thread(TransitionFrameDecodeThread, std::move(elements)).detach();
}
