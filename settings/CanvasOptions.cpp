#include "settings/CanvasOptions.h"

CCanvasOptions::CCanvasOptions(const CString& registryKey) : COptionsTemplate(registryKey) {
    Load();
}

void CCanvasOptions::Load() {
    const CCanvasDefaults defaults;
    const CFallbackRegKey key = OpenKey();
    width = options::ReadInt(key, L"Width", defaults.width);
    height = options::ReadInt(key, L"Height", defaults.height);
    lockRatio = options::ReadInt(key, L"LockRatio", defaults.lockRatio);
    showMatchDimMsgBox = options::ReadInt(key, L"ShowMatchDimMsgBox", defaults.showMatchDimMsgBox);
    matchMediaDim = options::ReadInt(key, L"MatchMediaDim", defaults.matchMediaDim);
}

void CCanvasOptions::Save() {
    CFallbackRegKey key = OpenKey();
    options::WriteInt(key, L"Width", width);
    options::WriteInt(key, L"Height", height);
    options::WriteInt(key, L"LockRatio", lockRatio);
    options::WriteInt(key, L"ShowMatchDimMsgBox", showMatchDimMsgBox);
    options::WriteInt(key, L"MatchMediaDim", matchMediaDim);
}

void CCanvasOptions::ResetToDefaults() {
    static_cast<CCanvasDefaults&>(*this) = CCanvasDefaults();
}
