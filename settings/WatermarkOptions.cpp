/*
 * Carries the watermark settings between the registry and memory and guards a bitmap that the
 * renderer leaves here. The constructor calls Load, so an object starts with stored values or
 * their defaults. The cached bitmap belongs to one path and one Direct2D context: changing the
 * path, loading or resetting drops it, and a lookup from another context finds nothing.
 */
#include "settings/WatermarkOptions.h"

#include "controls/DpiScale.h"
#include "platform/win/Paths.h"
#include "platform/win/ShellPath.h"

CWatermarkOptions::CWatermarkOptions(const CString& registryKey) : COptionsTemplate(registryKey) {
    Load();
}

CString CWatermarkOptions::GetDemoPicturePath() {
    const int dpi = CDpiScale::GetSteppedDpiY();
    // The picture follows the DPI range: below 120 takes "100", 120 to 143 takes "125", 144 to 191
    // takes "150", and 192 or more takes "200".
    const wchar_t* scale = dpi >= 192 ? L"200" : dpi >= 144 ? L"150" : dpi < 120 ? L"100" : L"125";
    return CString(GetProgramFolder()) + L"/theme/Dark/" + scale + L"/Watermark_Opacity_Demo.png";
}

void CWatermarkOptions::Load() {
    const CFallbackRegKey key = OpenKey();
    enabled = rf::options::ReadInt(key, L"EnableWatermark", 0);
    CString stored;
    m_path = rf::options::ReadString(key, L"WatermarkPath", stored) && !stored.IsEmpty() &&
                     PathFileExistsW(stored.GetString())
                 ? stored
                 : GetDemoPicturePath();
    ReleaseCachedBitmap();
    position = rf::options::ReadInt(key, L"WatermarkPosition", 4);
    opacity = rf::options::ReadInt(key, L"WatermarkOpacity", 100);
}

void CWatermarkOptions::Save() {
    CFallbackRegKey key = OpenKey();
    rf::options::WriteInt(key, L"EnableWatermark", enabled);
    rf::options::WriteString(key, L"WatermarkPath", m_path);
    rf::options::WriteInt(key, L"WatermarkPosition", position);
    rf::options::WriteInt(key, L"WatermarkOpacity", opacity);
}

void CWatermarkOptions::ResetToDefaults() {
    enabled = 0;
    m_path = GetDemoPicturePath();
    position = 4;
    opacity = 100;
    ReleaseCachedBitmap();
}

void CWatermarkOptions::SetWatermarkPath(const CString& path) {
    if (m_path.CompareNoCase(path) != 0)
        ReleaseCachedBitmap();
    m_path = path;
}

ComPtr<ID2D1Bitmap1>
CWatermarkOptions::GetCachedBitmap(const CDirect2DContextWrapper* context) const {
    if (!context || m_cacheContext.get() != context)
        return {};
    return m_cachedBitmap;
}

void CWatermarkOptions::SetCachedBitmap(std::shared_ptr<CDirect2DContextWrapper> context,
                                        ComPtr<ID2D1Bitmap1> bitmap) {
    // Holding the context alive keeps its address from being reused, so the pointer comparison in
    // GetCachedBitmap cannot match a newer context by accident.
    m_cacheContext = std::move(context);
    m_cachedBitmap = std::move(bitmap);
}

void CWatermarkOptions::ReleaseCachedBitmap() {
    m_cachedBitmap.Reset();
    m_cacheContext.reset();
}
