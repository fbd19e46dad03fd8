// A named event between processes of one user (CreateEvent with a name): a "signalled" flag
// and a futex word in named shared memory of mode 0600, so that no peer can hold a waiter.
// Opening an existing name opens that event; its reset mode and state stay as they are.
#pragma once

#include "platform/win/SharedMemory.h"
#include "platform/win/WinTypes.h"

#include <memory>
#include <string_view>

class CNamedEvent {
public:
    // Null on failure, with *error as for CSharedMemory::Open.
    static std::unique_ptr<CNamedEvent> Open(std::wstring_view name, bool manualReset,
                                             bool initialState, DWORD* error);
    ~CNamedEvent();
    CNamedEvent(const CNamedEvent&) = delete;
    CNamedEvent& operator=(const CNamedEvent&) = delete;

    bool Existed() const { return m_memory->Existed(); }
    void Set();
    void Reset();
    // Waits until the event is signalled or timeoutMs passed (INFINITE: no limit). An auto-reset
    // event is reset by the wait it releases; a manual-reset event stays signalled.
    bool Wait(DWORD timeoutMs);
    bool IsSet() const;

private:
    struct State;
    explicit CNamedEvent(std::unique_ptr<CSharedMemory> memory);
    State* StateOf() const;
    // Whether the event is signalled, resetting an auto-reset one.
    bool TakeSignal();

    std::unique_ptr<CSharedMemory> m_memory;
};
