// The host's questions and dialogs run on the main thread, which owns every window: a call
// from another thread is handed over and waits for it there. The host makes the hand-over
// window when it runs with its windows on (quiet off), on the main thread.
#pragma once

#include <functional>

// Main thread, with the application running. Again: nothing more.
void InstallPlugInPromptWindow();
void RemovePlugInPromptWindow();
// Runs the call on the main thread and returns when it is done; directly when called there or
// when no hand-over window exists.
void RunPlugInPrompt(const std::function<void()>& call);
// Whether calls from other threads are handed to the main thread.
bool HasPlugInPromptWindow();
