/*
 * Collects log messages from any thread in memory and writes them to a file in batches. HeraldLog
 * creates the process log on first use and queues the message; a hidden window on the main thread
 * then flushes the queue at each timer tick. Flush turns the entries into lines and sends them
 * through a LogOutput, here a file shared with other processes under a named lock. One mutex
 * guards the process log pointer, another the queue.
 */
#include "notices/HeraldLog.h"

#include "notices/Storage.h"
#include "platform/mfc/MainThreadCall.h"
#include "platform/mfc/WindowClass.h"
#include "platform/mfc/Wnd.h"
#include "platform/win/Clock.h"
#include "platform/win/LockFile.h"
#include "platform/win/Paths.h"
#include "platform/win/String.h"
#include "platform/win/TextConversion.h"
#include "platform/win/Thread.h"

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr UINT_PTR kLogTimerId = 0x4852; // "HR"
constexpr DWORD kProgramPathChars = 520;

std::mutex& ProcessLogLock() {
    static std::mutex lock;
    return lock;
}

// Returns the pointer by reference so that HeraldLog can set it and the destructor clear it.
// HeraldLog and Existing hold ProcessLogLock around their use.
Log*& ProcessLog() {
    static Log* log = nullptr;
    return log;
}

// Only the number 1 turns the log on; a missing value or any other number leaves it off.
bool SwitchIsOn(HKEY hive) {
    std::uint32_t value = 0;
    return QorID::RegStorage().GetDword(hive, kHeraldKey, kLogSwitchValue, value, KEY_READ) &&
           value == 1;
}

} // namespace

// The log's timer, an invisible window of the main thread.
class LogTimerWindow : public CWnd {
public:
    explicit LogTimerWindow(Log::LogImpl& log) : m_log(log) {}

    bool Start() {
        if (!CreateEx(0, kAfxWndClass, L"HR2TimerWindow", 0, 1, 1, 10, 10, nullptr, nullptr))
            return false;
        return SetTimer(kLogTimerId, kLogTimerPeriodMs) != 0;
    }
    void Stop() {
        if (!GetSafeHwnd())
            return;
        KillTimer(kLogTimerId);
        DestroyWindow();
    }

protected:
    // Ticks of other timers go on to the base class.
    void OnTimer(UINT_PTR id) override {
        if (id == kLogTimerId)
            m_log.Flush();
        else
            CWnd::OnTimer(id);
    }

private:
    Log::LogImpl& m_log;
};

// Either hive is enough. The values are read at each call, so a change takes effect while the
// program runs.
bool IsLogEnabled() {
    return SwitchIsOn(HKEY_LOCAL_MACHINE) || SwitchIsOn(HKEY_CURRENT_USER);
}

// Returns once the message is queued; the file is written later. If the log cannot be built, the
// message is dropped and the next call tries again, so logging does not bring the caller down.
void HeraldLog(const std::wstring& message) {
    if (!IsLogEnabled())
        return;
    Log* log = nullptr;
    {
        const std::lock_guard<std::mutex> lock(ProcessLogLock());
        if (!ProcessLog()) {
            try {
                ProcessLog() = new Log(std::make_shared<FileLogOutput>(kLogFileName, kLogMutexName),
                                       std::make_shared<DefaultLogLineFormatter>());
            } catch (const std::exception&) {
                return;
            }
        }
        log = ProcessLog();
    }
    log->Impl().Enqueue(message);
}

// Each unit is what the larger ones leave over: 3725042 gives "1h-2m-5s-42ms". Hours are the
// largest unit and may pass 24.
std::wstring FormatUptime(std::uint32_t milliseconds) {
    return text_detail::WideFormat(L"%uh-%um-%us-%ums", milliseconds / 3600000u,
                                   milliseconds % 3600000u / 60000u, milliseconds % 60000u / 1000u,
                                   milliseconds % 1000u);
}

// A name that already holds a separator is used unchanged. Otherwise it goes into the user's local
// data folder, or into the temporary folder when there is none.
std::wstring ResolveLogPath(const std::wstring& fileName) {
    if (fileName.find_first_of(L"\\/") != std::wstring::npos)
        return fileName;
    std::wstring folder = GetUserFolder(UserFolder::LocalAppData);
    if (folder.empty()) {
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        // GetTempPathW ends its path with a separator, so none is added here.
        return std::wstring(temp) + fileName;
    }
    return folder + L"/" + fileName;
}

FileLogOutput::FileLogOutput(const std::wstring& fileName, const std::wstring& mutexName)
    : m_path(ResolveLogPath(fileName)) {
    if (mutexName.empty())
        return;
    auto mutex = std::make_shared<CLockFile>(mutexName);
    // A lock that cannot be opened leaves m_mutex null, and the file is then written without it.
    if (mutex->IsOpen())
        m_mutex = std::move(mutex);
}

FileLogOutput::~FileLogOutput() {
    End();
}

// Success leaves both the lock held and the file open until End. On failure the lock is given back
// here, so the caller must call End only after true.
bool FileLogOutput::Begin() {
    if (m_mutex && m_mutex->Lock() != CLockFile::Result::Acquired)
        return false;
    const std::string path = WideToUtf8(m_path);
    // O_APPEND puts each write at the current end of the file, even after another process has
    // added lines.
    m_file = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (m_file < 0) {
        if (m_mutex)
            m_mutex->Unlock();
        return false;
    }
    return true;
}

void FileLogOutput::Write(const std::wstring& line) {
    if (m_file < 0)
        return;
    const std::string bytes = WideToWindows1252(line) + "\r\n";
    size_t written = 0;
    // A write may take only part of the bytes, so the loop goes on from where it stopped. After an
    // error the rest of the line is lost.
    while (written < bytes.size()) {
        const ssize_t step = ::write(m_file, bytes.data() + written, bytes.size() - written);
        if (step <= 0)
            return;
        written += static_cast<size_t>(step);
    }
}

void FileLogOutput::End() {
    if (m_mutex)
        m_mutex->Unlock();
    if (m_file >= 0)
        ::close(m_file);
    // Lets End run again, as the destructor does after a Flush, without closing the descriptor
    // twice.
    m_file = -1;
}

std::wstring DefaultLogLineFormatter::Format(const std::wstring& time, const std::wstring& program,
                                             std::uint32_t processId, std::uint32_t threadId,
                                             const std::wstring& message) const {
    return text_detail::WideFormat(L"[systime:%s - exe:%s - pid:%u - tid:%u]: %s", time.c_str(),
                                   program.c_str(), processId, threadId, message.c_str());
}

Log::Log(std::shared_ptr<LogOutput> output, std::shared_ptr<LogLineFormatter> formatter)
    : m_impl(std::make_shared<LogImpl>(std::move(output), std::move(formatter))) {
    // The window lives on the main thread, whichever thread logged first.
    const std::weak_ptr<LogImpl> impl = m_impl;
    // The call may run after this log is gone, so it carries only a weak pointer. Locking it keeps
    // the LogImpl alive while the window is made.
    CallOnMainThread([impl] {
        if (const std::shared_ptr<LogImpl> alive = impl.lock())
            alive->StartTimerWindow();
    });
}

Log::~Log() {
    // A log other than the process's own leaves the shared pointer alone.
    if (ProcessLog() == this)
        ProcessLog() = nullptr;
}

Log* Log::Existing() {
    const std::lock_guard<std::mutex> lock(ProcessLogLock());
    return ProcessLog();
}

Log::LogImpl::LogImpl(std::shared_ptr<LogOutput> output,
                      std::shared_ptr<LogLineFormatter> formatter)
    : m_output(std::move(output)), m_formatter(std::move(formatter)),
      m_processId(static_cast<std::uint32_t>(::getpid())) {
    // Read once, since the path and process id are the same for every line. On failure the path
    // stays empty.
    wchar_t path[kProgramPathChars] = {};
    if (GetModuleFileNameW(nullptr, path, kProgramPathChars) != 0)
        m_programPath = path;
}

Log::LogImpl::~LogImpl() {
    // A window can be destroyed only by the thread that created it, so on another thread it is let
    // go without being destroyed. Stopping comes before the last Flush, which writes whatever was
    // queued since the last tick.
    if (m_timerWindow && IsMainThread())
        m_timerWindow->Stop();
    else
        (void)m_timerWindow.release(); // its thread is gone: the process is ending
    Flush();
}

// Without a window no tick comes, and the messages wait in the queue until the destructor flushes
// them.
void Log::LogImpl::StartTimerWindow() {
    if (m_timerWindow)
        return;
    auto window = std::make_unique<LogTimerWindow>(*this);
    if (window->Start())
        m_timerWindow = std::move(window);
}

HWND Log::LogImpl::GetTimerWindow() const {
    return m_timerWindow ? m_timerWindow->GetSafeHwnd() : nullptr;
}

void Log::LogImpl::Enqueue(const std::wstring& message) {
    const std::lock_guard<std::mutex> lock(m_queueLock);
    // Time and thread are taken now, because Flush runs later and usually on a different thread.
    m_queue.push_back(Entry{GetTickCount(), GetCurrentThreadId(), message});
}

// The queue lock is held through the file work, so a thread that logs meanwhile waits in Enqueue.
void Log::LogImpl::Flush() {
    const std::lock_guard<std::mutex> lock(m_queueLock);
    if (!m_output && m_queue.empty())
        return;
    const bool open = m_output && m_output->Begin();
    for (const Entry& entry : m_queue) {
        const std::wstring line = m_formatter->Format(FormatUptime(entry.time), m_programPath,
                                                      m_processId, entry.threadId, entry.text);
        if (open)
            m_output->Write(line);
    }
    if (open)
        m_output->End();
    // Emptied even when the output could not be opened: those lines are lost, but the queue does
    // not grow without end.
    m_queue.clear();
}
