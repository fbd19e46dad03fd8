/*
 * Measures the input level of a recording device on a thread of its own and posts it to a window.
 * Callers use Start, then Open and Close, which queue a request and block until the thread has
 * answered, and finally End. The device callback puts filled buffers into the same queue, so the
 * thread handles requests and sound data one at a time, in order of arrival. Each buffer is
 * measured, given back to the device and reported as one number.
 */
#include "library/AudioRecorderLevelMeter.h"

#include "platform/win/Event.h"
#include "platform/win/Log.h"
#include "platform/win/Wait.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

WAVEFORMATEX LevelMeterFormat() {
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = 44100;
    // 44100 frames of 4 bytes, two channels of two bytes each, make 176400 bytes a second.
    format.nAvgBytesPerSec = 176400;
    format.nBlockAlign = 4;
    format.wBitsPerSample = 16;
    format.cbSize = 0;
    return format;
}

// Gives the peak of the first channel, 0 for an empty buffer. The shift by 6 scales 32767 to 511
// and -32768 to 512, so the result lies between 0 and 512.
int LevelOfBuffer(const WAVEHDR& header) {
    if (!header.lpData || header.dwBytesRecorded == 0)
        return 0;
    const DWORD bytes = std::min(header.dwBytesRecorded, header.dwBufferLength);
    const std::size_t samples = bytes / sizeof(std::int16_t);
    int level = 0;
    // Samples of the two channels alternate, so a step of 2 stays on the first.
    for (std::size_t i = 0; i < samples; i += 2) {
        std::int16_t sample = 0;
        std::memcpy(&sample, header.lpData + i * sizeof(sample), sizeof(sample));
        // Widened to int first, since 32768 does not fit in 16 bits.
        level = std::max(level, std::abs(static_cast<int>(sample)) >> 6);
    }
    return level;
}

CLevelMeterThread::CLevelMeterThread() : m_endEvent(CreateEvent(nullptr, FALSE, FALSE, nullptr)) {}

CLevelMeterThread::~CLevelMeterThread() {
    End();
    if (m_endEvent)
        CloseHandle(m_endEvent);
}

bool CLevelMeterThread::Start(HWND pane) {
    if (m_thread.joinable())
        return false;
    m_pane = pane;
    m_thread = std::thread([this] { LevelMeterThread(); });
    return true;
}

bool CLevelMeterThread::Open(int deviceId) {
    Message request;
    request.message = kOpenRequest;
    request.deviceId = deviceId;
    m_open = Ask(request);
    if (m_open)
        ++m_openCount;
    return m_open;
}

void CLevelMeterThread::Close() {
    Message request;
    request.message = kCloseRequest;
    Ask(request);
    m_open = false;
}

// The end message queues behind earlier ones, which are handled first. After the join the thread
// is no longer joinable, so a second call, such as the destructor's, returns at once. The worker
// must not call this, as it would wait for itself.
void CLevelMeterThread::End() {
    if (!m_thread.joinable())
        return;
    Message request;
    request.message = kMsgLevelMeterEnd;
    Post(request);
    WaitForSingleObject(m_endEvent, INFINITE);
    m_thread.join();
    m_open = false;
}

void CLevelMeterThread::Post(const Message& message) {
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(message);
    }
    m_wake.notify_one();
}

// Answers false when no thread runs. It must not be called on the worker, which alone can give the
// answer.
bool CLevelMeterThread::Ask(Message message) {
    if (!m_thread.joinable())
        return false;
    std::promise<bool> answer;
    std::future<bool> result = answer.get_future();
    // The message carries only the address of a local promise, so each request has to be answered
    // while this call waits in get().
    message.reply = &answer;
    Post(message);
    return result.get();
}

CLevelMeterThread::Message CLevelMeterThread::Next() {
    std::unique_lock lock(m_mutex);
    // The condition is tested again after each wake-up, so a spurious one does not reach front()
    // on an empty queue.
    m_wake.wait(lock, [this] { return !m_queue.empty(); });
    Message message = m_queue.front();
    m_queue.pop_front();
    return message;
}

// Runs in the driver's callback, where wave functions must not be called, so it only queues the
// buffer for the worker.
void CLevelMeterThread::WaveInProc(HWAVEIN, UINT message, DWORD_PTR instance, DWORD_PTR header,
                                   DWORD_PTR) {
    if (message != MM_WIM_DATA)
        return;
    Message filled;
    filled.message = MM_WIM_DATA;
    filled.header = reinterpret_cast<WAVEHDR*>(header);
    reinterpret_cast<CLevelMeterThread*>(instance)->Post(filled);
}

void CLevelMeterThread::LevelMeterThread() {
    for (;;) {
        const Message message = Next();
        if (message.message == kMsgLevelMeterEnd)
            break;
        switch (message.message) {
        case MM_WIM_DATA:
            OnBufferFilled(message.header);
            break;
        case kOpenRequest:
            message.reply->set_value(OpenLevelMeter(message.deviceId));
            break;
        case kCloseRequest:
            CloseLevelMeter();
            message.reply->set_value(true);
            break;
        default:
            break;
        }
    }
    CloseLevelMeter();
    SetEvent(m_endEvent);
}

bool CLevelMeterThread::OpenLevelMeter(int deviceId) {
    m_headers = {};
    m_format = LevelMeterFormat();
    if (waveInOpen(&m_waveIn, static_cast<UINT>(deviceId), &m_format,
                   reinterpret_cast<DWORD_PTR>(&CLevelMeterThread::WaveInProc),
                   reinterpret_cast<DWORD_PTR>(this), CALLBACK_FUNCTION) != MMSYSERR_NOERROR) {
        LogWarning("library", "the audio recorder's level meter cannot open device %d", deviceId);
        m_waveIn = nullptr;
        return false;
    }
    m_memory = std::make_unique<char[]>(2 * kLevelMeterBufferBytes);
    for (std::size_t i = 0; i < m_headers.size(); ++i) {
        // The memory is sized for two buffers, so the number of headers must not exceed two.
        m_headers[i].lpData = m_memory.get() + i * kLevelMeterBufferBytes;
        m_headers[i].dwBufferLength = kLevelMeterBufferBytes;
    }
    // Once a step fails, the remaining ones are skipped and CloseLevelMeter undoes those already
    // done.
    bool ready = true;
    for (WAVEHDR& header : m_headers)
        ready = ready && waveInPrepareHeader(m_waveIn, &header, sizeof header) == MMSYSERR_NOERROR;
    for (WAVEHDR& header : m_headers)
        ready = ready && waveInAddBuffer(m_waveIn, &header, sizeof header) == MMSYSERR_NOERROR;
    ready = ready && waveInStart(m_waveIn) == MMSYSERR_NOERROR;
    if (!ready) {
        LogWarning("library", "the audio recorder's level meter cannot record from device %d",
                   deviceId);
        CloseLevelMeter();
        return false;
    }
    return true;
}

void CLevelMeterThread::CloseLevelMeter() {
    if (!m_waveIn)
        return;
    waveInStop(m_waveIn);
    // The reset hands back the buffers still queued in the device; before that they could not be
    // unprepared, nor the device closed.
    waveInReset(m_waveIn);
    for (WAVEHDR& header : m_headers)
        waveInUnprepareHeader(m_waveIn, &header, sizeof header);
    waveInClose(m_waveIn);
    m_waveIn = nullptr;
    // Once closed the device hands back nothing more; what it handed back before is dropped
    // here, before the memory those buffers name goes.
    {
        std::lock_guard lock(m_mutex);
        std::erase_if(m_queue, [](const Message& m) { return m.message == MM_WIM_DATA; });
    }
    m_memory.reset();
    m_headers = {};
}

void CLevelMeterThread::OnBufferFilled(WAVEHDR* header) {
    if (!m_waveIn || !header)
        return;
    // Measured before the buffer goes back, because the device may then overwrite it.
    const int level = LevelOfBuffer(*header);
    waveInAddBuffer(m_waveIn, header, sizeof *header);
    PostMessage(m_pane, kMsgAudioRecorderLevel, static_cast<WPARAM>(level), 0);
}
