// The single instance of the editor: the instance semaphore, and the hand-over from a second
// start to the running editor (bring it to the front, pass it the files of the command line).
#pragma once

#include "app/CommandLine.h"
#include "platform/win/WinTypes.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr const wchar_t* kInstanceSemaphoreName = L"KestraReelforgeInstance4";
inline constexpr const wchar_t* kMainWindowClassName = L"KestraReelforge4MainWindow";
// WM_USER + 238: a second instance asks the running editor to come to the front.
inline constexpr UINT WM_RF_BRING_TO_FRONT = 0x0400 + 238;

inline constexpr std::int32_t kInstanceFileProject = 0;
inline constexpr std::int32_t kInstanceFileMedia = 1;
inline constexpr int kInstanceFilePathUnits = 260;

// One file handed over by WM_COPYDATA: the kind and the full path in UTF-16LE, terminated,
// every unit after the terminator 0. Records lie back to back in the payload.
#pragma pack(push, 1)
struct InstanceFileRecord {
    std::int32_t kind;
    std::uint16_t path[kInstanceFilePathUnits];
};
#pragma pack(pop)
static_assert(sizeof(InstanceFileRecord) == 524);
static_assert(offsetof(InstanceFileRecord, path) == 4);

// A record read back from a payload.
struct InstanceFile {
    std::int32_t kind = kInstanceFileProject;
    CString path;
};

// The records of a second start, in order: the project first when there is one, then one per
// media file in command-line order. A path of 260 UTF-16 units or more does not fit a record and
// is left out (logged); the others still go.
std::vector<InstanceFileRecord> BuildInstanceFileRecords(const CommandLineFiles& files);
// The payload bytes of the records (524 each); the layout on every side is little-endian.
std::string InstanceFileRecordBytes(const std::vector<InstanceFileRecord>& records);
// The files of a payload, for the running editor. Only whole records count: a payload whose
// size is not a multiple of 524, or a record of another kind or without a terminator in its
// path, is dropped whole (logged) and gives nothing.
std::vector<InstanceFile> ReadInstanceFileRecords(const void* data, size_t size);

// The instance semaphore; a null handle when it could not be made. *otherRunning is true when
// another instance holds it (creation reported ERROR_ALREADY_EXISTS).
HANDLE CreateInstanceSemaphore(bool* otherRunning);

// The second instance's whole job: find the running editor's main window, bring it to the front
// and hand it the files named on the command line. False when no main window answers.
bool ForwardToRunningInstance(const CommandLineFiles& files);

// How long a second start waits for a running instance that does not answer (one still starting
// or closing, or hung) to end before it asks the user.
inline constexpr DWORD kSingleInstanceWaitMs = 5000;
// Waits up to timeoutMs (0: looks once) for the running instance to end; then the instance
// semaphore, now this process's own, else null.
HANDLE WaitForRunningInstanceToEnd(DWORD timeoutMs);
