// The files named on the editor's command line: at most one project to open and any number of
// media files to import into the media bin. There are no switches. Main thread only.
#pragma once

#include "platform/win/String.h"

#include <string>
#include <vector>

// Bits of CommandLineFiles::kinds.
inline constexpr int kCommandLineKindProject = 1;
inline constexpr int kCommandLineKindMedia = 2;

struct CommandLineFiles {
    int hasFiles = 0; // 1: a usable path was found (or a project is restored from auto-save)
    int kinds = 0;    // kCommandLineKindProject | kCommandLineKindMedia
    CString projectPath;
    std::vector<CString> mediaPaths; // in command-line order
    int fromRecovery = 0;            // 1: the project path is the auto-save file chosen at recovery

    // Only a project: what a second instance hands over.
    bool IsProjectOnly() const;
};

// The same record as the frame's start-up continuation reads and clears it.
using AppCommandLineRequest = CommandLineFiles;

// Fills files from the arguments (the program name first): resets it, then keeps every
// argument that names an existing file or folder with a project extension (".rfpjx", ".rfpj";
// the first one only) or a supported media extension. True when any was kept.
bool ParseAppCommandLine(CommandLineFiles& files, const std::vector<std::wstring>& arguments);
// The same over the running program's own arguments.
bool ParseAppCommandLine(CommandLineFiles& files);

// The extension without its dot, compared without regard to case with the image, audio and
// video lists in that order; an empty extension matches nothing.
bool IsSupportedMediaExtension(const CString& extension);

// The start-up files name a current project (".rfpjx"), respectively a version-2.0 one
// (".rfpj").
bool CommandLineHasProject(const CommandLineFiles& files);
bool CommandLineHasLegacyProject(const CommandLineFiles& files);
