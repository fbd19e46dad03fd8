// The hand-off of a saved recording from the recorder to the editor: a 2048-byte block of named
// shared memory holding the path as UTF-16LE text up to a terminator, and a manual-reset named
// event the recorder sets once the path is written. Both objects are the user's own (mode 0600).
// The editor's listener waits on its own quit event and the hand-off event on a thread of its
// own and hands each path it reads to a sink.
#pragma once

#include "platform/win/WinTypes.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

class CSharedMemory;
class CNamedEvent;

inline constexpr wchar_t kRecorderHandOffMapName[] = L"QorRF3Map";
inline constexpr wchar_t kRecorderHandOffEventName[] = L"QorRF3Event";
inline constexpr std::size_t kRecorderHandOffBytes = 2048;
// UTF-16 units the block holds, the terminator included.
inline constexpr std::size_t kRecorderHandOffUnits = kRecorderHandOffBytes / 2;

// The names both sides open. Tests set their own, so that programs running at the same time
// are not disturbed; empty names restore the real ones.
struct RecorderHandOffNames {
    std::wstring map = kRecorderHandOffMapName;
    std::wstring event = kRecorderHandOffEventName;
};
RecorderHandOffNames GetRecorderHandOffNames();
void SetRecorderHandOffNames(std::wstring map, std::wstring event);

// The path in the block: the UTF-16LE units up to the first terminator, at most all of the
// block's units (then the text has no terminator and is longer than any path written whole).
std::wstring ReadRecorderHandOffPath(const void* block, std::size_t bytes);
// The length of the text in UTF-16 units.
std::size_t Utf16Length(std::wstring_view text);

// The recorder's side: writes the path with its terminator and sets the event. False (logged)
// when the objects cannot be opened or the path does not fit with its terminator.
bool WriteRecorderHandOff(std::wstring_view path);

// The recorder's side held open for the recorder's whole run: the event (reset once when opened)
// and the block.
class CRecorderHandOffWriter {
public:
    CRecorderHandOffWriter();
    ~CRecorderHandOffWriter();
    CRecorderHandOffWriter(const CRecorderHandOffWriter&) = delete;
    CRecorderHandOffWriter& operator=(const CRecorderHandOffWriter&) = delete;

    // The path with its terminator into the block, then the event set. False (logged) when the
    // objects could not be opened or the path does not fit with its terminator.
    bool Write(std::wstring_view path);
    bool HasHandOffObjects() const { return m_block && m_event; }

private:
    std::unique_ptr<CSharedMemory> m_block;
    std::unique_ptr<CNamedEvent> m_event;
};

class CRecorderHandOffListener {
public:
    // Called on the listener thread with each path read, in the order read.
    using Sink = std::function<void(const std::wstring& path)>;

    // Opens (or creates) the block, the hand-off event and the quit event. A failure is logged;
    // a listener without its objects never receives a hand-off.
    CRecorderHandOffListener();
    // Stops the thread when it still runs.
    ~CRecorderHandOffListener();
    CRecorderHandOffListener(const CRecorderHandOffListener&) = delete;
    CRecorderHandOffListener& operator=(const CRecorderHandOffListener&) = delete;

    // Starts the thread, which runs body (that calls Listen); once only.
    void Start(std::function<DWORD()> body);
    // The listener loop: waits on {quit, hand-off} in that order; for the hand-off resets the
    // event, reads the path and gives it to the sink, then waits again. 0 once quit is set.
    DWORD Listen(const Sink& sink);
    // Sets quit, waits for the thread (a sink call in progress finishes first), then closes
    // the hand-off event and the block.
    void Stop();

    bool HasHandOffObjects() const { return m_block && m_event; }

private:
    std::unique_ptr<CSharedMemory> m_block;
    std::unique_ptr<CNamedEvent> m_event;
    HANDLE m_quit = nullptr;
    std::thread m_thread;
};
