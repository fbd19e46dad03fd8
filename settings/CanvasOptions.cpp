/*
 * Moves the canvas settings between the registry and the CCanvasDefaults base, whose initialisers
 * are the one source of default values for both loading and resetting.
 */
#include "settings/CanvasOptions.h"

CCanvasOptions::CCanvasOptions(const CString& registryKey) : COptionsTemplate(registryKey) {
    Load();
}

void CCanvasOptions::Load() {
    // A fresh object supplies the fallbacks, not the current fields, so a reload gives a missing
    // value its default.
    const CCanvasDefaults defaults;
    const CFallbackRegKey key = OpenKey();
    width = rf::options::ReadInt(key, L"Width", defaults.width);
    height = rf::options::ReadInt(key, L"Height", defaults.height);
    lockRatio = rf::options::ReadInt(key, L"LockRatio", defaults.lockRatio);
    showMatchDimMsgBox =
        rf::options::ReadInt(key, L"ShowMatchDimMsgBox", defaults.showMatchDimMsgBox);
    matchMediaDim = rf::options::ReadInt(key, L"MatchMediaDim", defaults.matchMediaDim);
}

void CCanvasOptions::Save() {
    CFallbackRegKey key = OpenKey();
    rf::options::WriteInt(key, L"Width", width);
    rf::options::WriteInt(key, L"Height", height);
    rf::options::WriteInt(key, L"LockRatio", lockRatio);
    rf::options::WriteInt(key, L"ShowMatchDimMsgBox", showMatchDimMsgBox);
    rf::options::WriteInt(key, L"MatchMediaDim", matchMediaDim);
}

void CCanvasOptions::ResetToDefaults() {
    // Assigns only this base; the COptionsTemplate part stays untouched.
    static_cast<CCanvasDefaults&>(*this) = CCanvasDefaults();
}
