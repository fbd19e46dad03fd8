// The lens-correction bridge: the outside library "OptiqBridge" that holds the lens database
// and makes the lens-correction objects (CLensFunModWrapper) for automatic lens correction.
// Loaded once per process from the program's folder, by absolute path and only when the file
// is one the program may run; never unloaded. Without it automatic correction has no effect.
#pragma once

#include "imaging/DevelopGroups.h"
#include "imaging/LensFunModWrapper.h"
#include "platform/win/Module.h"

#include <string>

inline constexpr const wchar_t* kLensBridgeLibrary = L"OptiqBridge.dll";

// The factory the library exports with C linkage: the record by value, a new object or null.
using CreateLensFunModWrapperProc = CLensFunModWrapper* (*)(AutoLensCorrectionParams lens);

struct LensBridge {
    // Loads the library from folder (the program's folder for the process's bridge) and looks
    // up its three exports; a missing one stays empty.
    explicit LensBridge(const std::wstring& folder);
    LensBridge(const LensBridge&) = delete;
    LensBridge& operator=(const LensBridge&) = delete;

    // A new lens-correction object for the record, which the caller owns (and destroys through
    // its virtual destructor); null without the library or its factory.
    CLensFunModWrapper* CreateLensObject(AutoLensCorrectionParams lens) const;

    HMODULE module = nullptr;
    FARPROC RetrieveLensFunDB = nullptr; // looked up, never called
    CreateLensFunModWrapperProc CreateLensFunModWrapper = nullptr;
    FARPROC ReleaseLensFunDB = nullptr; // looked up, never called
};

// The process's bridge, made on the first call (which alone tries to load the library).
LensBridge& GetLensBridge();
