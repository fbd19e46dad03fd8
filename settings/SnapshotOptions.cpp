#include "settings/SnapshotOptions.h"

#include "platform/win/Paths.h"

CSnapshotOptions::CSnapshotOptions(const CString& registryKey) : COptionsTemplate(registryKey) {
    Load();
}

CString CSnapshotOptions::GetDefaultFolder() {
    return options::ProductFolder(CSIDL_PERSONAL, L"/Snapshots");
}

void CSnapshotOptions::Load() {
    const CFallbackRegKey key = OpenKey();
    const CString defaultFolder = GetDefaultFolder();
    snapshotFolder = options::FolderOrDefault(
        options::ReadString(key, L"SnapshotFolder", defaultFolder), defaultFolder);
    snapshotAddFilesToMediaBin = options::ReadInt(key, L"SnapshotAddFilesToMediaBin", 1);
    snapshotShowMessage = options::ReadInt(key, L"SnapshotShowMessage", 1);
}

void CSnapshotOptions::Save() {
    CFallbackRegKey key = OpenKey();
    options::WriteString(key, L"SnapshotFolder", snapshotFolder);
    options::WriteInt(key, L"SnapshotAddFilesToMediaBin", snapshotAddFilesToMediaBin);
    options::WriteInt(key, L"SnapshotShowMessage", snapshotShowMessage);
}

void CSnapshotOptions::ResetToDefaults() {
    snapshotFolder = GetDefaultFolder();
    snapshotAddFilesToMediaBin = 1;
}
