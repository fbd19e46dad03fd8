// CObservable, CObserver and CObserverNotificationData: document-change notification.
#pragma once

#include "document/TimeStamp.h"
#include "platform/win/Rect.h"

#include <memory>
#include <mutex>
#include <vector>

class CTElement;

// What changed: a kind from 1 to 72, the elements concerned, a rectangle, a time and the values
// that some kinds carry.
struct CObserverNotificationData {
    int kind = 0;
    std::vector<std::shared_ptr<CTElement>> elements;
    CRect rect;
    CTimeStamp time;
    int value = 0;
    int rowKind = 0;
    int heightChange = 0;
};

class CObservable;

class CObserver {
public:
    virtual ~CObserver() = default;
    virtual void OnNotify(CObservable& source, const CObserverNotificationData& data) = 0;
};

// A list of observers (not owned) under its own lock. Observers are told synchronously on the
// calling thread, in the order they registered.
class CObservable {
public:
    CObservable() = default;
    CObservable(const CObservable&) = delete;
    CObservable& operator=(const CObservable&) = delete;
    virtual ~CObservable() = default;

    // A pointer registered twice is told once.
    void AddObserver(CObserver* observer);
    void RemoveObserver(CObserver* observer);
    int GetObserverCount() const;

    // Tells every observer; an observer may add or remove observers while it is told, which
    // takes effect from the next notification.
    void NotifyObservers(const CObserverNotificationData& data);
    void NotifyObservers(int kind);

private:
    mutable std::mutex m_lock;
    std::vector<CObserver*> m_observers;
};
