// The controller's sound: the SDL callback that mixes the queued samples, the audio reader, and
// the presentation clock that follows the sound mixed.
#include "engine_api/Sample.h"
#include "platform/win/Clock.h"
#include "playback/PromptWakes.h"
#include "playback/RFEditablePreviewController.h"
#include "playback/SoundStartWait.h"
#include "settings/GenericOptions.h"
#include "settings/Options.h"

#include <SDL.h>
#include <algorithm>
#include <chrono>

namespace {

constexpr int kFullVolume = 100;
constexpr double kAudioQueueSeconds = 6.0;

double ClockMilliseconds() {
    return std::chrono::duration<double, std::milli>(CurrentClock().Now()).count();
}

// "ApplicationVolume" (percent) as SDL's mixing volume, read for every buffer.
int MixingVolume() {
    int percent = kFullVolume;
    WithOptionsGroup<CGenericOptions>(&COptions::GetGenericOptions, [&](CGenericOptions& generic) {
        percent = generic.applicationVolume;
    });
    return percent * SDL_MIX_MAXVOLUME / 100;
}

} // namespace

void CRFEditablePreviewController::PreviewAudioCallback(void* user, std::uint8_t* stream,
                                                        int length) {
    // Woken late, the callback hands its sound late: the sound thread asks to be run as soon as
    // it wakes, as the frame clock does.
    AskForPromptWakesOnce("the sound thread");
    SDL_memset(stream, 0, static_cast<std::size_t>(length));
    auto* controller = static_cast<CRFEditablePreviewController*>(user);
    if (!controller || controller->IsStopped())
        return;
    const std::lock_guard queue(controller->m_audioQueueMutex);
    const double bytesPerSecond =
        2.0 * controller->m_soundDevice.GetChannels() * controller->m_soundDevice.GetRate();
    int left = length;
    int volume = -1;
    while (left > 0 && !controller->m_audioQueue.empty()) {
        QorVE::QorVEMediaSample* sample = controller->m_audioQueue.front();
        const int n = std::min(static_cast<int>(sample->Length()), left);
        if (n > 0) {
            if (volume < 0)
                volume = MixingVolume();
            controller->TakePendingSoundStart(*sample, bytesPerSecond);
            SDL_MixAudioFormat(stream + (length - left), sample->Data(), AUDIO_S16SYS,
                               static_cast<Uint32>(n), volume);
            left -= n;
            const UINT rest = sample->Length() - static_cast<UINT>(n);
            sample->SetRange(rest == 0 ? 0 : sample->Offset() + static_cast<UINT>(n), rest);
        }
        if (sample->Length() == 0) {
            sample->Release();
            controller->m_audioQueue.pop_front();
        }
    }
    controller->AdvanceAudioClock(static_cast<std::uint64_t>(length - left));
}

void CRFEditablePreviewController::TakePendingSoundStart(const QorVE::QorVEMediaSample& sample,
                                                         double bytesPerSecond) {
    const std::lock_guard clock(m_clockMutex);
    if (!m_soundStartPending || bytesPerSecond <= 0.0)
        return;
    m_soundStart = sample.TimeSeconds() + sample.Offset() / bytesPerSecond - m_soundPosition;
    m_soundStartPending = false;
    m_lastUpdate = ClockMilliseconds();
}

void CRFEditablePreviewController::AudioReaderThread() {
    while (!m_readersStop && !m_quit) {
        if (!IsStopped() && !IsAudioQueueFull()) {
            QorVE::QorVEMediaSample* sample = nullptr;
            CPreviewEngine* engine = GetPreviewEngine();
            if (engine && engine->ReadAudioFrame(sample))
                AppendAudioSample(sample->Keep());
        }
        PausePass(true);
    }
}

bool CRFEditablePreviewController::IsAudioQueueFull() {
    const std::lock_guard queue(m_audioQueueMutex);
    return m_audioQueue.size() >= 2 &&
           m_audioQueue.back()->TimeSeconds() - m_audioQueue.front()->TimeSeconds() >
               kAudioQueueSeconds;
}

void CRFEditablePreviewController::ClearAudioQueue() {
    const std::lock_guard queue(m_audioQueueMutex);
    for (QorVE::QorVEMediaSample* sample : m_audioQueue)
        sample->Release();
    m_audioQueue.clear();
}

std::size_t CRFEditablePreviewController::GetAudioQueueCount() {
    const std::lock_guard queue(m_audioQueueMutex);
    return m_audioQueue.size();
}

void CRFEditablePreviewController::ResetClock() {
    double soundStart = -1.0;
    double videoStart = -1.0;
    {
        const std::lock_guard queue(m_audioQueueMutex);
        if (!m_audioQueue.empty())
            soundStart = QorVE::TimeStampToSeconds(m_audioQueue.front()->Time());
    }
    {
        const std::lock_guard queue(m_videoQueueMutex);
        if (!m_videoQueue.empty())
            videoStart = m_videoQueue.front().Seconds();
    }
    const std::lock_guard clock(m_clockMutex);
    m_soundStart = soundStart;
    m_videoStart = videoStart;
    // With no sound queued yet the first sample mixed gives the start; until then the clock
    // runs from the video start.
    m_soundStartPending = soundStart < 0.0;
    m_lastUpdate = ClockMilliseconds();
    m_soundPosition = 0.0;
    m_bytesMixed = 0;
    m_clockRead.Reset();
}

double CRFEditablePreviewController::GetClockSeconds() {
    const std::lock_guard clock(m_clockMutex);
    const double now = ClockMilliseconds();
    return m_clockRead.Read(ClockSecondsLocked(now), now);
}

double CRFEditablePreviewController::ClockSecondsLocked(double nowMs) const {
    const bool followSound = m_soundEnabled && m_soundDevice.IsOpen() && !m_soundStartPending;
    const double base = followSound ? m_soundPosition + m_soundStart : m_videoStart;
    if (followSound && m_bytesMixed == 0)
        return base + SecondsPastSoundStartWait(nowMs - m_lastUpdate);
    return (nowMs - m_lastUpdate) / 1000.0 + base;
}

void CRFEditablePreviewController::AdvanceAudioClock(std::uint64_t bytes) {
    const std::lock_guard clock(m_clockMutex);
    // Where the clock stands as the callback re-anchors it, read or not: a late callback is
    // held from there, however often the clock is read.
    const double now = ClockMilliseconds();
    m_clockRead.Read(ClockSecondsLocked(now), now);
    if (m_bytesMixed == 0 && bytes > 0 && !m_soundStartPending)
        m_soundStart += SecondsPastSoundStartWait(now - m_lastUpdate);
    m_bytesMixed += bytes;
    const double bytesPerSecond =
        2.0 * m_soundDevice.GetChannels() * static_cast<double>(m_soundDevice.GetRate());
    if (m_soundDevice.IsOpen() && bytesPerSecond > 0.0)
        m_soundPosition = static_cast<double>(m_bytesMixed) / bytesPerSecond;
    // Until sound has been mixed the clock keeps running from the reset.
    if (!m_soundStartPending)
        m_lastUpdate = now;
}
