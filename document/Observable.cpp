/*
 * Keeps a list of observers and passes each record to them in turn, with one lock held for the
 * whole pass, so the list cannot change under the loop.
 */
#include "document/Observable.h"

#include "platform/win/Log.h"

#include <exception>

CObserverNotificationData::CObserverNotificationData() {
    rect.SetRectEmpty();
}

CObservable::CObservable() {
    m_lock.InitLocked();
    m_lock.Unlock();
}

void CObservable::Register(CObserver* observer) {
    m_lock.Lock();
    m_observers.push_back(observer);
    m_lock.Unlock();
}

void CObservable::RemoveAllObservers() {
    m_lock.Lock();
    m_observers.clear();
    m_lock.Unlock();
}

size_t CObservable::GetObserverCount() {
    m_lock.Lock();
    const size_t count = m_observers.size();
    m_lock.Unlock();
    return count;
}

void CObservable::Notify(CObserverNotificationData* data) {
    m_lock.Lock();
    // The lock is released by hand, so an exception must not leave this function: the lock would
    // stay held and the next Register or Notify would wait forever.
    try {
        for (CObserver* observer : m_observers)
            observer->Notify(this, data);
    } catch (const std::exception& error) {
        LogWarning("settings", "notify kind %d: an observer threw (%s); the pass ends there",
                   data ? data->kind : 0, error.what());
    } catch (...) {
        LogWarning("settings", "notify kind %d: an observer threw; the pass ends there",
                   data ? data->kind : 0);
    }
    m_lock.Unlock();
}
