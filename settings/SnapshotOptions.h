// CSnapshotOptions: where snapshots of the canvas go, whether they join the media bin, and
// whether the program says where each one went.
#pragma once

#include "settings/OptionsTemplate.h"

// Used only under its holder's lock.
class CSnapshotOptions : public COptionsTemplate {
public:
    // Empty folder and both switches on, then Load.
    explicit CSnapshotOptions(const CString& registryKey);

    // A folder that is missing and cannot be made gives the default folder.
    void Load() override;
    void Save() override;
    // The default folder and the media-bin switch on; the message switch keeps its value.
    void ResetToDefaults() override;

    // Documents + "/Qor Systems/Kestra Reelforge/40/Snapshots".
    static CString GetDefaultFolder();

    CString snapshotFolder;             // "SnapshotFolder"
    int snapshotAddFilesToMediaBin = 1; // "SnapshotAddFilesToMediaBin"
    int snapshotShowMessage = 1;        // "SnapshotShowMessage"
};
