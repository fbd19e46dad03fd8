/*
 * Detects a running copy of the program through a named semaphore and hands it the files of a new
 * command line. The sender finds the main window, brings it forward, packs the files into
 * fixed-size records and sends them with WM_COPYDATA; the reader turns such bytes back into kinds
 * and paths. Writer and reader share one layout, a four-byte kind followed by a zero-terminated
 * UTF-16 path, both little-endian, and must change together. The semaphore handle has to stay open
 * for as long as a process is to count as running.
 */
#include "app/SingleInstance.h"

#include "platform/mfc/InstanceWindow.h"
#include "platform/mfc/WinUser.h"
#include "platform/win/Clock.h"
#include "platform/win/KernelObject.h"
#include "platform/win/Log.h"
#include "platform/win/Semaphore.h"
#include "platform/win/TextConversion.h"

#include <cstring>

namespace {

bool FillRecord(InstanceFileRecord& record, std::int32_t kind, const CString& path) {
    // Clears the whole path field, which supplies the terminating zero and keeps stray memory out
    // of the bytes sent.
    std::memset(&record, 0, sizeof record);
    record.kind = kind;
    const std::u16string units = WideToUtf16(path.view());
    // Equality is refused too, since one unit is needed for the terminator: the longest path
    // accepted has kInstanceFilePathUnits - 1 units.
    if (units.size() >= kInstanceFilePathUnits) {
        LogWarning("app", "a path of %zu UTF-16 units is too long to hand over: %s", units.size(),
                   WideToUtf8(path.view()).c_str());
        return false;
    }
    for (size_t i = 0; i < units.size(); ++i)
        record.path[i] = static_cast<std::uint16_t>(units[i]);
    return true;
}

void AddRecord(std::vector<InstanceFileRecord>& records, std::int32_t kind, const CString& path) {
    InstanceFileRecord record;
    // A path that does not fit is left out on its own; the other files still go over.
    if (FillRecord(record, kind, path))
        records.push_back(record);
}

void AddMediaRecords(std::vector<InstanceFileRecord>& records, const CommandLineFiles& files) {
    for (const CString& path : files.mediaPaths)
        AddRecord(records, kInstanceFileMedia, path);
}

std::uint16_t LittleEndianUnit(const unsigned char* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

} // namespace

std::vector<InstanceFileRecord> BuildInstanceFileRecords(const CommandLineFiles& files) {
    std::vector<InstanceFileRecord> records;
    if (files.hasFiles == 0 || files.kinds == 0)
        return records;
    if (files.kinds == kCommandLineKindMedia && !files.mediaPaths.empty()) {
        AddMediaRecords(records, files);
    } else if (files.kinds == kCommandLineKindProject) {
        if (!files.projectPath.IsEmpty())
            AddRecord(records, kInstanceFileProject, files.projectPath);
    } else if (files.kinds == (kCommandLineKindProject | kCommandLineKindMedia)) {
        // The project record goes first, so the receiver meets it before the media.
        AddRecord(records, kInstanceFileProject, files.projectPath);
        AddMediaRecords(records, files);
    }
    return records;
}

std::string InstanceFileRecordBytes(const std::vector<InstanceFileRecord>& records) {
    std::string bytes;
    bytes.reserve(records.size() * sizeof(InstanceFileRecord));
    for (const InstanceFileRecord& record : records) {
        unsigned char out[sizeof(InstanceFileRecord)];
        const auto kind = static_cast<std::uint32_t>(record.kind);
        // Written by shifts, so the layout does not depend on the machine's byte order: a kind of
        // 1 becomes 01 00 00 00.
        for (int i = 0; i < 4; ++i)
            out[i] = static_cast<unsigned char>(kind >> (8 * i));
        for (int i = 0; i < kInstanceFilePathUnits; ++i) {
            out[4 + 2 * i] = static_cast<unsigned char>(record.path[i] & 0xFF);
            out[5 + 2 * i] = static_cast<unsigned char>(record.path[i] >> 8);
        }
        bytes.append(reinterpret_cast<const char*>(out), sizeof out);
    }
    return bytes;
}

std::vector<InstanceFile> ReadInstanceFileRecords(const void* data, size_t size) {
    constexpr size_t kRecordSize = sizeof(InstanceFileRecord);
    std::vector<InstanceFile> files;
    // Any remainder means the data was cut short or is of another layout, so nothing of it is
    // read.
    if (!data || size == 0 || size % kRecordSize != 0) {
        LogWarning("app", "hand-over of %zu bytes dropped: not whole records", size);
        return files;
    }
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t offset = 0; offset < size; offset += kRecordSize) {
        const unsigned char* record = bytes + offset;
        // The top byte is widened as unsigned, because shifting it as an int could run into the
        // sign bit.
        const std::int32_t kind =
            static_cast<std::int32_t>(record[0] | (record[1] << 8) | (record[2] << 16) |
                                      (static_cast<std::uint32_t>(record[3]) << 24));
        std::u16string path;
        bool terminated = false;
        // Stops at the first zero unit. A field filled to its end without one leaves terminated
        // false and is rejected below.
        for (int i = 0; i < kInstanceFilePathUnits && !terminated; ++i) {
            const std::uint16_t unit = LittleEndianUnit(record + 4 + 2 * i);
            terminated = unit == 0;
            if (!terminated)
                path.push_back(static_cast<char16_t>(unit));
        }
        if ((kind != kInstanceFileProject && kind != kInstanceFileMedia) || !terminated ||
            path.empty()) {
            LogWarning("app", "hand-over dropped: record %zu is malformed", offset / kRecordSize);
            // One malformed record discards the whole hand-over, including the records already
            // read.
            return {};
        }
        files.push_back(InstanceFile{kind, CString(Utf16ToWide(path))});
    }
    return files;
}

HANDLE CreateInstanceSemaphore(bool* otherRunning) {
    // Only the existence of the name matters; nothing here waits on the count.
    HANDLE semaphore = CreateSemaphoreW(nullptr, 0, 1, kInstanceSemaphoreName);
    // Read at once, before another call can overwrite it. A valid handle comes back even when the
    // name already existed, and this code alone tells the two cases apart.
    const DWORD error = GetLastError();
    if (!semaphore)
        LogWarning("app", "instance semaphore not made (error %u): running as the first", error);
    if (otherRunning)
        *otherRunning = semaphore != nullptr && error == ERROR_ALREADY_EXISTS;
    return semaphore;
}

bool ForwardToRunningInstance(const CommandLineFiles& files) {
    HWND window = FindWindowW(kMainWindowClassName, nullptr);
    if (!window) {
        LogWarning("app", "another instance runs but its main window does not answer");
        return false;
    }
    SendMessageW(window, WM_RF_BRING_TO_FRONT, 0, 0);
    if (files.hasFiles == 0 || files.kinds == 0)
        return true;
    const std::string payload = InstanceFileRecordBytes(BuildInstanceFileRecords(files));
    // Happens when every path was too long; the window has still been brought forward, so this
    // counts as done.
    if (payload.empty())
        return true;
    // SendMessage returns only after the receiver has handled the data, so a local buffer is
    // enough. The receiver must copy what it wants to keep.
    COPYDATASTRUCT copy{0, static_cast<DWORD>(payload.size()), const_cast<char*>(payload.data())};
    SendMessageW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy));
    return true;
}

HANDLE WaitForRunningInstanceToEnd(DWORD timeoutMs) {
    constexpr DWORD kStepMs = 100;
    // The first try comes before any wait, so a timeout of 0 still tries once. With 250 the tries
    // come at 0, 100, 200 and 300 ms.
    for (DWORD waited = 0;; waited += kStepMs) {
        bool otherRunning = true;
        HANDLE semaphore = CreateInstanceSemaphore(&otherRunning);
        if (semaphore && !otherRunning)
            return semaphore;
        // Closed before sleeping: this process's own handle would keep the name alive, and each
        // later try would find it taken.
        if (semaphore)
            CloseHandle(semaphore);
        if (waited >= timeoutMs)
            return nullptr;
        Sleep(kStepMs);
    }
}
