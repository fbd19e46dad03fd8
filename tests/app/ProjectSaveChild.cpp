// Test helper of the project writer, in four roles:
//   save_child save <path> <tracks>: saves a project over and over until it is killed, with
//     <tracks> and <tracks> + 1 tracks in turn, so that each file left tells which save wrote it;
//   save_child autosave <folder> <tracks>: the same as forced auto-saves into the folder, with
//     the settings of the registry QOR_REGISTRY_PATH names; either with "once" after the tracks
//     saves a single time and ends, with "ready <file>" creates the file as it begins to save;
//   save_child file-limit <path> <bytes>: saves once with files limited to <bytes>;
//   save_child unprivileged <path>: saves once as a user without rights (when run as root).
// The single saves end with 0 when the save failed and left the document's flags alone.
#include "app/AutoSave.h"
#include "app/ProjectWriter.h"
#include "document/CurrentDocument.h"
#include "document/ElementFactories.h"
#include "document/TDocument.h"
#include "document/TTrack.h"
#include "platform/mfc/TestSupport.h"
#include "settings/Options.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

void AddTracks(CTDocument& document, int count) {
    for (int i = 0; i < count; ++i)
        document.AddChild(CreateTrackElement(&document, 0));
}

int SaveOnceExpectingFailure(CTDocument& document, const CString& path) {
    document.SetModified(1);
    if (WriteProjectFile(path, 0, 0))
        return 1;
    return document.IsModified() == 1 && document.IsNew() == 1 ? 0 : 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3)
        return 10;
    InstallElementFactories();
    CTDocument document;
    document.NewDocument();
    SetCurrentDocument(&document);
    const std::string role = argv[1];
    const CString path(argv[2]);
    const bool once = argc == 5 && std::strcmp(argv[4], "once") == 0;
    const char* ready = argc == 6 && std::strcmp(argv[4], "ready") == 0 ? argv[5] : nullptr;
    if ((role == "save" || role == "autosave") && (argc == 4 || once || ready)) {
        std::unique_ptr<COptions> options;
        if (role == "autosave") {
            // The settings read the installed fonts, which takes an application.
            rf::mfc::test::EnsureApplication();
            options = std::make_unique<COptions>(L"Software\\Qor Systems\\Kestra Reelforge\\40");
            SetOptions(options.get());
            LockedHolderGuard<CAdvancedOptions> guard(options->GetAdvancedOptions());
            guard.LockOptionsGroup()->autoSaveFolder = path;
        }
        const int tracks = std::atoi(argv[3]);
        AddTracks(document, tracks);
        if (ready && !std::ofstream(ready))
            return 13;
        for (bool larger = false;; larger = !larger) {
            if (larger)
                AddTracks(document, 1);
            else if (document.GetChildCount() > tracks + 2)
                document.RemoveChildAt(document.GetChildCount() - 1);
            if (!(options ? AutoSaveProject(1) : WriteProjectFile(path, 0, 0)))
                return 3;
            if (once)
                return 0;
        }
    }
    if (role == "file-limit" && argc == 4) {
        AddTracks(document, 50);
        std::signal(SIGXFSZ, SIG_IGN);
        const rlim_t bytes = std::strtoull(argv[3], nullptr, 10);
        const rlimit limit{bytes, bytes};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 11;
        return SaveOnceExpectingFailure(document, path);
    }
    if (role == "unprivileged" && argc == 3) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            return 12;
        return SaveOnceExpectingFailure(document, path);
    }
    return 10;
}
