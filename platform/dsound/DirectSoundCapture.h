// DirectSoundCaptureEnumerateW over PulseAudio: the sound capture devices are the server's
// sources that are not monitors of an output.
#pragma once

#include "platform/dsound/Guid.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

#ifndef CALLBACK
#define CALLBACK
#endif

using LPDSENUMCALLBACKW = BOOL(CALLBACK*)(LPGUID guid, LPCWSTR description, LPCWSTR module,
                                          LPVOID context);

constexpr HRESULT DS_OK = 0;
constexpr HRESULT DSERR_INVALIDPARAM = E_INVALIDARG;

// The description DirectSound gives the primary capture driver, reported with a null GUID.
constexpr const wchar_t* kPrimaryCaptureDriverDescription = L"Primary Sound Capture Driver";

// One source as the sound server describes it.
struct CaptureSourceInfo {
    std::string name;        // the server's unique name, UTF-8
    std::string description; // what the user sees, UTF-8
    bool isMonitor = false;  // a monitor of an output, not a microphone
};

// Calls `callback` synchronously on this thread: first with a null GUID for the primary
// driver (the default source), then once per source that is not a monitor, in the server's
// order, with the GUID named after the source's name (the same source keeps its GUID), its
// description and its name as the module; nothing at all without such a source. Stops when the
// callback answers FALSE. With no sound server nothing is reported (a log line says why) and the
// result is still DS_OK. DSERR_INVALIDPARAM for a null callback.
HRESULT DirectSoundCaptureEnumerateW(LPDSENUMCALLBACKW callback, LPVOID context);

// The GUID a source of that name is reported under.
GUID CaptureSourceGuid(const std::string& sourceName);

// The sources of the PulseAudio server, or nothing when no server answers (it is not started).
std::optional<std::vector<CaptureSourceInfo>> ListPulseAudioSources();

// What the server says about its sources and its default devices.
struct SoundServerState {
    std::vector<CaptureSourceInfo> sources; // in the server's order
    std::string defaultSource;              // empty when the server has none
    std::string defaultSinkMonitor;         // the default output's monitor; empty without one
};
// Nothing when no server answers.
std::optional<SoundServerState> ReadSoundServerState();

// The source a waveIn device number names: number n is the n-th source that is not a monitor,
// in the order the enumeration reports them; WAVE_MAPPER (-1) is the default source. Nothing
// when the number names none or no server answers.
std::optional<std::string> CaptureSourceNameForWaveIn(int deviceNumber);

// Replaces where the enumeration takes its sources from (tests); null restores PulseAudio.
// Main thread, while no enumeration runs.
using CaptureSourceLister = std::function<std::optional<std::vector<CaptureSourceInfo>>()>;
void SetCaptureSourceLister(CaptureSourceLister lister);

// One sound input as the system's list of audio input devices describes it, with the values of
// its property bag.
struct AudioInputDevice {
    std::wstring description;  // "Description": the source's description
    std::wstring friendlyName; // "FriendlyName": the same text
    int waveInId = 0;          // "WaveInID": its place among the inputs, the waveIn number
    std::wstring devicePath;   // "DevicePath": the source's name
};

// The sources that are not monitors, from the same list DirectSoundCaptureEnumerateW reports, in
// the same order, numbered from 0 as waveIn and the sound capture library number them; empty
// when no sound server answers.
std::vector<AudioInputDevice> EnumerateAudioInputDevices();
