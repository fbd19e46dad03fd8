// The lock shared by the main thread's changes to clips' transitions and the threads that read
// them.
#pragma once

#include <mutex>

// Held (recursively) by every change to a transition slot, a transition's times or its
// connection key, and to the clip ranges and track lists a partner search walks. The main
// thread reads without it; any other thread holds it for the whole of a look-up and while it
// uses the transitions it found.
std::unique_lock<std::recursive_mutex> LockTransitions();
