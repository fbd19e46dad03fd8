/*
 * Hands a path from one process to another through a named shared memory block and a named event.
 * The writer copies the path into the block under the block's lock and then sets the event; the
 * listener resets the event, reads the path under the same lock and passes it to a sink. Writer
 * and listener objects open both by name in their constructors, so names changed later reach only
 * objects made afterwards.
 */
#include "shell/RecorderHandOff.h"

#include "platform/win/Event.h"
#include "platform/win/KernelObject.h"
#include "platform/win/Log.h"
#include "platform/win/NamedEvent.h"
#include "platform/win/SharedMemory.h"
#include "platform/win/TextConversion.h"
#include "platform/win/Wait.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <utility>

namespace {

// The wait on {quit, hand-off} polls the hand-off event in steps of this length.
constexpr DWORD kPollMs = 50;

// A function's static is made on first use, so the lock and the names work even while other
// statics are still being initialised.
std::mutex& NamesLock() {
    static std::mutex lock;
    return lock;
}

// Callers hold NamesLock while they use the reference; GetRecorderHandOffNames therefore gives out
// a copy.
RecorderHandOffNames& Names() {
    static RecorderHandOffNames names;
    return names;
}

std::unique_ptr<CSharedMemory> OpenBlock(const std::wstring& name) {
    DWORD error = 0;
    auto block = CSharedMemory::Open(name, kRecorderHandOffBytes, nullptr, &error);
    if (!block)
        LogError("app", "recorder hand-off: the block \"%s\" cannot be opened (error %u)",
                 WideToUtf8(name).c_str(), static_cast<unsigned>(error));
    return block;
}

std::unique_ptr<CNamedEvent> OpenEvent(const std::wstring& name) {
    DWORD error = 0;
    auto event = CNamedEvent::Open(name, true, false, &error);
    if (!event)
        LogError("app", "recorder hand-off: the event \"%s\" cannot be opened (error %u)",
                 WideToUtf8(name).c_str(), static_cast<unsigned>(error));
    return event;
}

} // namespace

RecorderHandOffNames GetRecorderHandOffNames() {
    std::lock_guard<std::mutex> hold(NamesLock());
    return Names();
}

void SetRecorderHandOffNames(std::wstring map, std::wstring event) {
    std::lock_guard<std::mutex> hold(NamesLock());
    // An empty name brings back the default. Both names change under one hold of the lock, so a
    // reader cannot see a new map with an old event.
    Names().map = map.empty() ? std::wstring(kRecorderHandOffMapName) : std::move(map);
    Names().event = event.empty() ? std::wstring(kRecorderHandOffEventName) : std::move(event);
}

std::wstring ReadRecorderHandOffPath(const void* block, std::size_t bytes) {
    // Counts whole units only: 7 bytes give at most 3 units.
    const std::size_t units = std::min(bytes, kRecorderHandOffBytes) / 2;
    const auto* p = static_cast<const char*>(block);
    std::size_t length = 0; // up to the first 0 unit
    // Both bytes of a unit must be 0 to end the path, since "A" is stored as 0x41 0x00. A block
    // without a zero unit ends at its last whole unit.
    while (length < units && (p[2 * length] != 0 || p[2 * length + 1] != 0))
        ++length;
    return Utf16LEBytesToWide(std::string_view(p, 2 * length));
}

std::size_t Utf16Length(std::wstring_view text) {
    std::size_t units = 0;
    // A character above 0xFFFF takes a surrogate pair in UTF-16, so "ab" followed by one such
    // character counts 4.
    for (const wchar_t c : text)
        units += static_cast<std::uint32_t>(c) > 0xFFFF ? 2 : 1;
    return units;
}

namespace {

bool WriteInto(CSharedMemory* block, CNamedEvent* event, std::wstring_view path) {
    const std::string bytes = WideToUtf16LEBytes(path);
    // The 2 bytes are for the terminating zero unit. The test comes before the lock, so a path
    // that is too long leaves the block as it was.
    if (bytes.size() + 2 > kRecorderHandOffBytes) {
        LogError("app", "recorder hand-off: a path of %zu units does not fit the block",
                 bytes.size() / 2);
        return false;
    }
    if (!block || !event)
        return false;
    {
        CSharedMemory::Lock hold(*block);
        if (!hold.Held()) {
            LogError("app", "recorder hand-off: the block stays locked by another process; the "
                            "path is not handed over");
            return false;
        }
        auto* p = static_cast<char*>(block->Data());
        std::memcpy(p, bytes.data(), bytes.size());
        // The zero unit cuts off what an earlier, longer path left behind: "xy" written over
        // "abcd" leaves the "d" after the terminator.
        p[bytes.size()] = 0;
        p[bytes.size() + 1] = 0;
    }
    // Set after the lock's scope has ended, so the listener wakes to a finished path and this
    // writer no longer holds the lock.
    event->Set();
    return true;
}

} // namespace

// Opens the block and the event for this one call; when either cannot be opened, WriteInto returns
// false.
bool WriteRecorderHandOff(std::wstring_view path) {
    const RecorderHandOffNames names = GetRecorderHandOffNames();
    const std::unique_ptr<CSharedMemory> block = OpenBlock(names.map);
    const std::unique_ptr<CNamedEvent> event = OpenEvent(names.event);
    return WriteInto(block.get(), event.get(), path);
}

// --- the writer ---------------------------------------------------------------------------------

CRecorderHandOffWriter::CRecorderHandOffWriter() {
    const RecorderHandOffNames names = GetRecorderHandOffNames();
    m_event = OpenEvent(names.event);
    // Clears a signal still set from before, which would otherwise wake the listener for a path
    // this writer did not write.
    if (m_event)
        m_event->Reset();
    m_block = OpenBlock(names.map);
}

CRecorderHandOffWriter::~CRecorderHandOffWriter() = default;

bool CRecorderHandOffWriter::Write(std::wstring_view path) {
    // The block holds one path, so a second write before the listener has read replaces the first.
    return WriteInto(m_block.get(), m_event.get(), path);
}

// --- the listener -------------------------------------------------------------------------------

CRecorderHandOffListener::CRecorderHandOffListener() {
    const RecorderHandOffNames names = GetRecorderHandOffNames();
    m_block = OpenBlock(names.map);
    m_event = OpenEvent(names.event);
    // An auto-reset event: the wait that sees it also clears it, so Listen must return as soon as
    // one of its waits succeeds.
    m_quit = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!m_quit)
        LogError("app", "recorder hand-off: the quit event cannot be made (error %u)",
                 static_cast<unsigned>(GetLastError()));
}

CRecorderHandOffListener::~CRecorderHandOffListener() {
    // The thread may be waiting on m_quit, so it is joined before the handle is closed.
    Stop();
    if (m_quit)
        CloseHandle(m_quit);
}

void CRecorderHandOffListener::Start(std::function<DWORD()> body) {
    // A body that has already returned still leaves the thread joinable, so a new Start takes
    // effect only after Stop.
    if (m_thread.joinable() || !body)
        return;
    m_thread = std::thread([body = std::move(body)] { body(); });
}

DWORD CRecorderHandOffListener::Listen(const Sink& sink) {
    // Without the quit event nothing could end the loop.
    if (!m_quit)
        return 0;
    for (;;) {
        // Quit comes first in the wait, as when both are set at once.
        if (WaitForSingleObject(m_quit, 0) == WAIT_OBJECT_0)
            return 0;
        // With nothing to listen to, the thread sleeps until Stop instead of polling.
        if (!m_block || !m_event) {
            WaitForSingleObject(m_quit, INFINITE);
            return 0;
        }
        if (!m_event->Wait(kPollMs))
            continue;
        // Quit may have been set during the wait just ended, and it wins over a hand-off.
        if (WaitForSingleObject(m_quit, 0) == WAIT_OBJECT_0)
            return 0;
        // Reset comes before the read: a path written later sets the event again and gets its own
        // round, whereas a reset after the read could wipe out that signal.
        m_event->Reset();
        std::wstring path;
        {
            CSharedMemory::Lock hold(*m_block);
            if (!hold.Held()) {
                LogWarning("app", "recorder hand-off: the block stays locked by another process; "
                                  "this hand-off is skipped");
                continue;
            }
            // A writer that died while writing leaves a torn path, never one it handed over.
            if (hold.TookOverFromDeadHolder()) {
                LogWarning("app", "recorder hand-off: the recorder died while writing; skipped");
                continue;
            }
            path = ReadRecorderHandOffPath(m_block->Data(), kRecorderHandOffBytes);
        }
        // Called after the lock is released, so a slow sink does not keep a writer waiting.
        if (sink)
            sink(path);
    }
}

void CRecorderHandOffListener::Stop() {
    // The block and the event are released only after the join, because Listen uses them without a
    // lock. Must not be called from the sink or the body, as a thread cannot join itself. A second
    // call finds nothing to join.
    if (m_thread.joinable()) {
        if (m_quit)
            SetEvent(m_quit);
        m_thread.join();
    }
    m_event.reset();
    m_block.reset();
}
