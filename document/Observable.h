// CObservable, CObserver and CObserverNotificationData: how windows learn of changes to the
// document and the zoom scale.
#pragma once

#include "document/TimeStamp.h"
#include "platform/win/Rect.h"
#include "shell/SemaphoreLock.h"

#include <memory>
#include <vector>

class CTObject;

// The record handed to every observer. A sender builds it on its stack, sets the kind and the
// fields that kind uses, sends it once and lets it go. An observer that keeps it copies it.
class CObserverNotificationData {
public:
    CObserverNotificationData();
    virtual ~CObserverNotificationData() = default;
    CObserverNotificationData(const CObserverNotificationData&) = default;
    CObserverNotificationData& operator=(const CObserverNotificationData&) = default;

    int kind = 0;
    // How the track area moves its vertical scroll after the change (4: by `value` pixels).
    int scrollMode = 0;
    int value = 0;
    // In track-area coordinates.
    CRect rect;
    int flag = 0;
    CTimeStamp time;
    // The one object concerned; not owned.
    CTObject* subject = nullptr;
    // The objects concerned; the record holds one reference to each.
    std::vector<std::shared_ptr<CTObject>> objects;
    // The window or object that caused the change; it ignores the record.
    void* origin = nullptr;
};

class CObservable;

class CObserver {
public:
    virtual ~CObserver() = default;
    // Runs on the sender's thread with the observable's lock held, so it must not call
    // Register or Notify of the same observable. The result is ignored.
    virtual int Notify(CObservable* source, CObserverNotificationData* data) = 0;
};

// A list of observers, not owned, in the order they registered, under a non-re-entrant lock.
// Observers are removed only all at once; they are not told of the observable's end.
class CObservable {
public:
    CObservable();
    CObservable(const CObservable&) = delete;
    CObservable& operator=(const CObservable&) = delete;
    ~CObservable() = default;

    // Appends the observer; a pointer registered twice is told twice. Never pass null. Waits
    // for a running Notify to end.
    void Register(CObserver* observer);
    // Lets every observer go, under the lock; a document about to be replaced does this so that
    // nothing reaches windows that now follow another one.
    void RemoveAllObservers();
    size_t GetObserverCount();
    // Tells every observer in registration order, synchronously on the calling thread. An
    // observer that throws ends the pass: those after it miss this record. Nothing escapes.
    void Notify(CObserverNotificationData* data);

private:
    std::vector<CObserver*> m_observers;
    CSemaphoreLock m_lock;
};
