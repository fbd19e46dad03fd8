// Threads, locks and waits: the whole family in one include.
#pragma once

#include "platform/win/CriticalSection.h"
#include "platform/win/Event.h"
#include "platform/win/Interlocked.h"
#include "platform/win/KernelObject.h"
#include "platform/win/Semaphore.h"
#include "platform/win/Thread.h"
#include "platform/win/Wait.h"
#include "platform/win/WaitableTimer.h"
