/*
 * Checks that an observable tells its observers in the order they registered, and copes with one
 * leaving during a notification.
 */
#include "settings/Observable.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

// Records the kind of each notification, then runs an optional hook that lets a test log the order
// or change the list in the middle of a round.
class Recorder : public CObserver {
public:
    void OnNotify(CObservable&, const CObserverNotificationData& data) override {
        kinds.push_back(data.kind);
        if (onNotify)
            onNotify();
    }
    std::vector<int> kinds;
    std::function<void()> onNotify;
};

TEST(Observable, TellsEachObserverOnceInRegistrationOrder) {
    CObservable observable;
    std::vector<int> order;
    Recorder a, b;
    a.onNotify = [&] { order.push_back(1); };
    b.onNotify = [&] { order.push_back(2); };
    observable.AddObserver(&a);
    observable.AddObserver(&b);
    // A repeated observer and a null one are ignored, so four calls leave a count of two.
    observable.AddObserver(&a);
    observable.AddObserver(nullptr);
    EXPECT_EQ(observable.GetObserverCount(), 2);
    observable.NotifyObservers(17);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(a.kinds, (std::vector<int>{17}));
}

TEST(Observable, AnObserverMayRemoveItselfWhileBeingTold) {
    CObservable observable;
    Recorder a, b;
    // The first observer leaves during round 3, yet the second must not be skipped in that round.
    a.onNotify = [&] { observable.RemoveObserver(&a); };
    observable.AddObserver(&a);
    observable.AddObserver(&b);
    observable.NotifyObservers(3);
    observable.NotifyObservers(4);
    EXPECT_EQ(a.kinds, (std::vector<int>{3}));
    EXPECT_EQ(b.kinds, (std::vector<int>{3, 4}));
}

} // namespace
