// Kernel objects behind HANDLE values: events, semaphores, threads and whatever else the
// platform layer hands out as a handle. A handle is a reference: the object lives until its last
// handle is closed and the last wait on it has returned.
#pragma once

#include "platform/win/WinTypes.h"

#include <memory>

struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
};
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

class CKernelObject {
public:
    virtual ~CKernelObject() = default;
    CKernelObject(const CKernelObject&) = delete;
    CKernelObject& operator=(const CKernelObject&) = delete;

protected:
    CKernelObject() = default;
};

// Enters `object` in the process's handle table and returns its new handle. A handle is never
// null or INVALID_HANDLE_VALUE, and the value of a closed handle is never given out again.
HANDLE CreateKernelHandle(std::shared_ptr<CKernelObject> object);

// The object behind an open handle; null for a handle that is not open.
std::shared_ptr<CKernelObject> FindKernelObject(HANDLE handle);

template <typename T>
std::shared_ptr<T> FindKernelObjectAs(HANDLE handle) {
    return std::dynamic_pointer_cast<T>(FindKernelObject(handle));
}

// Closes the handle; threads already waiting on the object are not disturbed. FALSE with
// ERROR_INVALID_HANDLE when the handle is not open.
BOOL CloseHandle(HANDLE handle);
