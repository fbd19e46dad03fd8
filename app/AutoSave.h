// Auto-save and crash recovery: the current project written now and then into a folder of its
// own, the timer that does it, the clean-up, and the question at start-up after a run that did
// not end cleanly. Main thread only.
#pragma once

#include "platform/win/String.h"
#include "platform/win/WinTypes.h"

inline constexpr UINT_PTR kAutoSaveTimerId = 1400;
// Posted by the image plug-in host to the main window after it caught a plug-in fault.
inline constexpr UINT kMsgPlugInFault = 0x0400 + 0x7F2;

// "AutoSaveInterval" in milliseconds, the minutes held to 1 to 120 first.
UINT GetAutoSaveIntervalMs(int minutes);

// Writes the current project to "AutoSaveFolder" under the document's auto-save name (the
// folder is made when missing) and records that name in "AutoSaveFile". Nothing, false, when
// auto-save is off and the save is not forced; false, with the cause logged, when there is no
// document or the file cannot be written.
bool AutoSaveProject(int forced);
// Restarts timer 1400 of the main window at the auto-save interval; only stops it when auto-save
// is off. Nothing without a main window.
void ArmAutoSaveTimer();

// Deletes the current document's auto-save file. A document opened from its own auto-save file
// keeps it (it may be the only copy of recovered work) unless the user explicitly discarded the
// project. "AutoSaveFile" is not changed.
void DeleteAutoSaveFile(bool userDiscarded = false);
// "AutoSaveFolder" joined with "AutoSaveFile" when the folder and that file exist and the value
// is a bare file name; "" otherwise.
CString GetAutoSaveRecoveryPath();
// After a run that did not end cleanly, asks whether to open its last auto-save. Yes: the path
// and true. No: the file is deleted, false. Any other end of the box keeps the file; false.
bool PromptRecoverAutoSave(CString& path);
