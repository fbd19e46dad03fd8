// CProfileManager: the output types, the formats of each type and each format's choice lists,
// read from the XML profiles in the program folder's "Profiles": "index.xml" of the folder of
// the screen scale ("100", "125", "150" or "200") names the types and formats, and each type's
// definition file the formats' choices. Main thread only.
//
//     CProfileManager profiles;
//     profiles.Load();
//     profiles.ReadCategories(types, icons);
//     profiles.ReadCategoryProfiles(types[0], formats, names, formatIcons);
//     profiles.LoadProfile(names[0], profiles.GetCategoryDefinitionFile(types[0]), params);
#pragma once

#include "platform/win/String.h"
#include "produce/ProfileParams.h"

#include <vector>

struct _xmlDoc;
struct _xmlNode;

class CProfileManager {
public:
    // The program folder whose "Profiles" is read; the running program's unless given.
    CProfileManager();
    explicit CProfileManager(CString programFolder);
    virtual ~CProfileManager();
    CProfileManager(const CProfileManager&) = delete;
    CProfileManager& operator=(const CProfileManager&) = delete;

    // Parses the scale folder's "index.xml" and finds its "ProfileLib"; false when the file
    // cannot be parsed or has no root element, true otherwise (also without "ProfileLib").
    bool Load();
    // "LangID" and "Icon" of every category that has a "LangID", in document order.
    bool ReadCategories(std::vector<CString>& typeIds, std::vector<CString>& typeIcons) const;
    // "LangID", "ProfID" and "Icon" of each format of the first category with that "LangID";
    // the three lists stay parallel (a missing attribute is an empty text).
    bool ReadCategoryProfiles(const CString& typeId, std::vector<CString>& formatIds,
                              std::vector<CString>& profileNames,
                              std::vector<CString>& formatIcons) const;
    // The "DefID" of the first category with that "LangID" that has one; empty otherwise.
    CString GetCategoryDefinitionFile(const CString& typeId) const;
    // The format's "FileExt" and choice lists from the definition file; false, with `fileExt`
    // empty and the lists as they were, when that file cannot be parsed or the name is empty.
    bool LoadProfile(const CString& profileName, const CString& definitionFile,
                     CProfileParams& params);

    // The program folder followed by "/Profiles/".
    const CString& GetProfilesFolder() const { return m_profilesFolder; }
    // "100", "125", "150" or "200" for the stepped vertical DPI.
    static CString ScaleFolderName(int steppedDpiY);

private:
    CString m_programFolder;
    _xmlDoc* m_indexDocument = nullptr;
    _xmlNode* m_profileLib = nullptr;
    CString m_profilesFolder;
    _xmlDoc* m_definitionDocument = nullptr; // only while LoadProfile runs
};

// Reads the list from the elements named `name` among `first` and its following siblings: the
// last such element's "Value" split at every ',' and its "DefID" (1-based) as the default, kept
// inside the list; `current` becomes the default. A "DefID" that is not a whole number from 1 up
// is refused with a log line naming `file`, and the first entry is the default.
void ReadProfileList(_xmlNode* first, const char* name, CProfileParamList& list,
                     const CString& file);
