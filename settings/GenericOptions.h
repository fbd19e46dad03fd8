// CGenericOptions: the editor's general state: theme, media bin, timeline zoom, output folder,
// recent projects, the zipped-project choices, pane visibility and preview volume.
#pragma once

#include "platform/win/Rect.h"
#include "settings/OptionsTemplate.h"

#include <vector>

// Used only under its holder's lock. "Reset to Default" leaves every value as it is.
class CGenericOptions : public COptionsTemplate {
public:
    static constexpr int kHistoryLimit = 10;

    // An empty output folder and history, then Load.
    explicit CGenericOptions(const CString& registryKey);

    void Load() override;
    void Save() override;
    void ResetToDefaults() override {}

    // Puts a project path (".rfpjx" or ".rfpj", any case) at the front of the history, moving
    // it when it is there (paths compare with case) and dropping the last of ten or more.
    void AddHistoryOpenedFile(const CString& path);

    int themeID = 0;             // "ThemeID"
    int mediaBinCapacity = 1000; // "MediaBinCapacity", files per import
    int timeLineZoomFactor = 25; // "TimeLineZoomFactor", the zoom slider's position
    int mediaSortType = 2;       // "MediaSortType": 0 type, 1 size, 2 name, 3 modified time
    int mediaSortDirection = 1;  // "MediaSortDirection": 1 ascending, 0 descending
    CString outputFolder;        // "OutputFolder"
    std::vector<CString> historyOpenedFiles; // "HistoryOpenedFiles", newest first
    int exportIncludeMediaBin = 1;           // "ExportIncludeMediaBin"
    int openProjectAfterImport = 1;          // "OpenProjectAfterImport"
    int showTabpageContainer = 1;            // "ShowTabpageContainer"
    int showPropertyWnd = 0;                 // "ShowPropertyWnd"
    int applicationVolume = 100;             // "ApplicationVolume", 0 to 100
    // Where the last media preview dialog closed; kept until the program ends, never written.
    int previewPositionSet = 0;
    CPoint previewPosition{0, 0};
};

// The output folder of a first run, and of a configured one that can be neither found nor made:
// the product's folder in the user's documents.
CString DefaultOutputFolder();
