/*
 * Keeps a list of observer pointers under a lock and tells them of changes from a copy of that
 * list.
 */
#include "settings/Observable.h"

#include <algorithm>

void CObservable::AddObserver(CObserver* observer) {
    if (!observer)
        return;
    std::lock_guard guard(m_lock);
    if (std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
        m_observers.push_back(observer);
}

void CObservable::RemoveObserver(CObserver* observer) {
    std::lock_guard guard(m_lock);
    std::erase(m_observers, observer);
}

int CObservable::GetObserverCount() const {
    std::lock_guard guard(m_lock);
    return static_cast<int>(m_observers.size());
}

void CObservable::NotifyObservers(const CObserverNotificationData& data) {
    // An observer removed during the round is still in this copy and may yet be told, so it must
    // stay alive until the round ends.
    std::vector<CObserver*> observers;
    {
        std::lock_guard guard(m_lock);
        observers = m_observers;
    }
    // Called outside the lock so that an observer may change the list while it is told.
    for (CObserver* observer : observers)
        observer->OnNotify(*this, data);
}

void CObservable::NotifyObservers(int kind) {
    CObserverNotificationData data;
    data.kind = kind;
    NotifyObservers(data);
}
