// The notices client's own log "HR2.log", written only while the switch "EnableLog" is 1 under
// Herald's key in either hive. Any thread queues lines; a timer on the main thread writes them in
// batches every 3.6 seconds, each batch under the lock "HR2LogMutex" so that the batches of
// several processes never mix. The file is Windows-1252 text with CR LF line ends.
#pragma once

#include "platform/win/WinTypes.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CLockFile;
class LogTimerWindow;

inline constexpr const wchar_t* kHeraldKey = L"SOFTWARE\\Qor Systems\\QorIDHerald2\\20";
inline constexpr const wchar_t* kLogSwitchValue = L"EnableLog";
inline constexpr const wchar_t* kLogFileName = L"HR2.log";
inline constexpr const wchar_t* kLogMutexName = L"HR2LogMutex";
inline constexpr UINT kLogTimerPeriodMs = 3600;

// Read afresh on every call; a switch that is not exactly 4 bytes counts as absent.
bool IsLogEnabled();
// Queues one line when the log is on; the first such call makes the process's log. Never fails
// towards the caller.
void HeraldLog(const std::wstring& message);

// "%dh-%dm-%ds-%dms" of a millisecond count of the system timer, divided unsigned.
std::wstring FormatUptime(std::uint32_t milliseconds);
// A name holding a path separator is used unchanged; any other lies in the local data folder.
std::wstring ResolveLogPath(const std::wstring& fileName);

class LogOutput {
public:
    virtual ~LogOutput() = default;
    // Starts a batch; false drops it.
    virtual bool Begin() = 0;
    virtual void Write(const std::wstring& line) = 0;
    virtual void End() = 0;
};

// Appends to the file, opened for each batch and closed after it.
class FileLogOutput : public LogOutput {
public:
    // An empty mutex name, or a lock that cannot be opened, leaves the output without a lock.
    FileLogOutput(const std::wstring& fileName, const std::wstring& mutexName);
    ~FileLogOutput() override;
    bool Begin() override;
    void Write(const std::wstring& line) override;
    void End() override;

    const std::wstring& GetPath() const { return m_path; }

private:
    std::wstring m_path;
    int m_file = -1;
    std::shared_ptr<CLockFile> m_mutex;
};

class LogLineFormatter {
public:
    virtual ~LogLineFormatter() = default;
    virtual std::wstring Format(const std::wstring& time, const std::wstring& program,
                                std::uint32_t processId, std::uint32_t threadId,
                                const std::wstring& message) const = 0;
};

// "[systime:%s - exe:%s - pid:%u - tid:%u]: %s".
class DefaultLogLineFormatter : public LogLineFormatter {
public:
    std::wstring Format(const std::wstring& time, const std::wstring& program,
                        std::uint32_t processId, std::uint32_t threadId,
                        const std::wstring& message) const override;
};

// The process-wide log; made by the first HeraldLog that finds the switch on and kept until the
// process ends.
class Log {
public:
    class LogImpl;

    Log(std::shared_ptr<LogOutput> output, std::shared_ptr<LogLineFormatter> formatter);
    ~Log();
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    // The process's log, or null while none was made.
    static Log* Existing();
    LogImpl& Impl() { return *m_impl; }

private:
    std::shared_ptr<LogImpl> m_impl;
};

class Log::LogImpl {
public:
    // Starts the timer window on the main thread (at once there, queued from any other thread).
    LogImpl(std::shared_ptr<LogOutput> output, std::shared_ptr<LogLineFormatter> formatter);
    ~LogImpl();
    LogImpl(const LogImpl&) = delete;
    LogImpl& operator=(const LogImpl&) = delete;

    // Any thread.
    void Enqueue(const std::wstring& message);
    // Writes the queue as one batch and empties it, written or not. Holds the queue's lock
    // throughout, so that loggers wait for the batch.
    void Flush();

    // The timer window, or null before the main thread made it. Main thread only.
    HWND GetTimerWindow() const;
    // Makes the timer window once. Main thread only.
    void StartTimerWindow();

private:
    struct Entry {
        std::uint32_t time = 0; // the system timer's milliseconds
        std::uint32_t threadId = 0;
        std::wstring text;
    };

    std::shared_ptr<LogOutput> m_output;
    std::shared_ptr<LogLineFormatter> m_formatter;
    std::uint32_t m_processId = 0;
    std::wstring m_programPath;
    std::mutex m_queueLock; // guards m_queue
    std::vector<Entry> m_queue;
    std::unique_ptr<LogTimerWindow> m_timerWindow; // main thread only
};
