// Media import into the current project's media bin: the one path every import takes (command,
// drop, hand-over, command line, recorder), with the bin's capacity, the question about files on
// removable or network drives, the report of unusable files and the remembered folder. Main
// thread only: each step may show the program's message box over the main frame.
#pragma once

#include "document/DroppedMediaFiles.h"
#include "platform/win/Rect.h"
#include "platform/win/String.h"

#include <vector>

class COleDataObject;

// Adds the files, in order, to the current document's media bin. itemFlag is stored in each new
// item (1 for timeline drops and some hand-overs); rememberFolder 1 stores the first file's
// folder as "ImportMediaFolder" once at least one file was usable; checkDrives 1 asks first
// about files on removable or network drives. False when the question, the capacity or a missing
// document stopped the import (then nothing was added); true when the files went to the bin.
bool ImportMediaFiles(const std::vector<CString>& files, int itemFlag, int rememberFolder,
                      int checkDrives);
// True to go on: no file lies on a removable drive or a network file system (the application's
// drive list tells), or the user answered No to the one question asked.
bool ConfirmExternalDriveImport(const std::vector<CString>& files);
// A drop on the media bin (onTimeline 0) imports the files the bin does not hold yet; a drop on
// the timeline hands every file to the timeline and answers false.
bool ImportDroppedFiles(const std::vector<CString>& files, int onTimeline, CPoint dropPoint);
