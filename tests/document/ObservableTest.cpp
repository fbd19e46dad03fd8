/*
 * Tests how an observable passes a record to its observers: in registration order, under a lock,
 * and with an exception ending the pass. Journal observers write their name and the record's kind
 * into a shared vector, so the order of calls can be compared as a list of strings; an optional
 * action then changes the record, throws or stalls from inside the pass. Other tests cover the
 * record's defaults and the object references it holds.
 */
#include "document/Observable.h"

#include "document/TObject.h"

#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>

namespace {

// Writes its name into a shared journal each time it is told, then runs its action.
class Journal : public CObserver {
public:
    Journal(std::vector<std::string>& journal, std::string name)
        : m_journal(journal), m_name(std::move(name)) {}
    int Notify(CObservable* source, CObserverNotificationData* data) override {
        // Written before the action runs, so an observer that throws still leaves its entry, such
        // as b:1.
        m_journal.push_back(m_name + ":" + std::to_string(data->kind));
        lastSource = source;
        if (action)
            action(*data);
        return 0;
    }
    std::function<void(CObserverNotificationData&)> action;
    CObservable* lastSource = nullptr;

private:
    std::vector<std::string>& m_journal;
    std::string m_name;
};

CObserverNotificationData Kind(int kind) {
    CObserverNotificationData data;
    data.kind = kind;
    return data;
}

TEST(Observable, WithoutObserversNotifyCallsNothingAndReleasesTheLock) {
    CObservable observable;
    auto data = Kind(5);
    observable.Notify(&data);
    observable.Notify(&data); // would wait for ever had the first pass kept the lock
    std::vector<std::string> journal;
    Journal a(journal, "a");
    observable.Register(&a);
    observable.Notify(&data);
    EXPECT_EQ(journal, (std::vector<std::string>{"a:5"}));
}

TEST(Observable, TellsObserversInRegistrationOrderWithItselfAsTheSource) {
    CObservable observable;
    std::vector<std::string> journal;
    Journal a(journal, "a"), b(journal, "b"), c(journal, "c");
    // Registering b ahead of a keeps the expected order from matching one by name or by
    // declaration.
    observable.Register(&b);
    observable.Register(&a);
    observable.Register(&c);
    auto data = Kind(17);
    observable.Notify(&data);
    EXPECT_EQ(journal, (std::vector<std::string>{"b:17", "a:17", "c:17"}));
    EXPECT_EQ(a.lastSource, &observable);
}

TEST(Observable, EveryObserverSeesTheSameRecord) {
    CObservable observable;
    std::vector<std::string> journal;
    Journal a(journal, "a"), b(journal, "b");
    // The first observer writes 41 into the record; the second would read the default 0 if each
    // were given a copy of its own.
    a.action = [](CObserverNotificationData& data) { data.value = 41; };
    int seen = 0;
    b.action = [&](CObserverNotificationData& data) { seen = data.value; };
    observable.Register(&a);
    observable.Register(&b);
    auto data = Kind(3);
    observable.Notify(&data);
    EXPECT_EQ(seen, 41);
}

TEST(Observable, AnObserverRegisteredTwiceIsToldTwice) {
    CObservable observable;
    std::vector<std::string> journal;
    Journal a(journal, "a"), b(journal, "b");
    observable.Register(&a);
    observable.Register(&b);
    // The list does not weed out duplicates: a holds its first and third places and is called at
    // both.
    observable.Register(&a);
    auto data = Kind(9);
    observable.Notify(&data);
    EXPECT_EQ(journal, (std::vector<std::string>{"a:9", "b:9", "a:9"}));
}

TEST(Observable, AThrowingObserverEndsThePassAndTheNextPassReachesAll) {
    struct Case {
        const char* name;
        std::function<void()> thrower;
    };
    // The int is there because a handler for std::exception alone would let it through, and Notify
    // must pass on neither.
    const Case cases[] = {
        {"standard exception", [] { throw std::runtime_error("broken observer"); }},
        {"other value", [] { throw 7; }},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        CObservable observable;
        std::vector<std::string> journal;
        Journal a(journal, "a"), b(journal, "b"), c(journal, "c");
        bool armed = true;
        b.action = [&](CObserverNotificationData&) {
            if (armed)
                row.thrower();
        };
        observable.Register(&a);
        observable.Register(&b);
        observable.Register(&c);
        auto first = Kind(1);
        EXPECT_NO_THROW(observable.Notify(&first));
        EXPECT_EQ(journal, (std::vector<std::string>{"a:1", "b:1"})) << "c misses the record";
        armed = false;
        journal.clear();
        auto second = Kind(2);
        observable.Notify(&second); // the lock was released, or this would wait for ever
        EXPECT_EQ(journal, (std::vector<std::string>{"a:2", "b:2", "c:2"}));
    }
}

TEST(ObserverNotificationData, ARecordWithOnlyItsKindCarriesTheDefaults) {
    const CObserverNotificationData data = Kind(28);
    EXPECT_EQ(data.kind, 28);
    EXPECT_EQ(data.scrollMode, 0);
    EXPECT_EQ(data.value, 0);
    EXPECT_TRUE(data.rect.IsRectEmpty());
    EXPECT_EQ(data.rect, CRect(0, 0, 0, 0));
    EXPECT_EQ(data.flag, 0);
    EXPECT_EQ(data.time, CTimeStamp(0, 0, 0, 30));
    EXPECT_EQ(data.time.rate, 30);
    EXPECT_EQ(data.subject, nullptr);
    EXPECT_TRUE(data.objects.empty());
    EXPECT_EQ(data.origin, nullptr);
}

class Counted : public CTObject {};

TEST(ObserverNotificationData, HoldsOneReferenceToEachObjectAndReleasesThem) {
    auto object = std::make_shared<Counted>();
    {
        CObserverNotificationData data;
        // The local pointer is one reference, the record's list the second, and the copied
        // record's list the third. Both records end with the block, which brings the count back to
        // 1.
        data.objects.push_back(object);
        EXPECT_EQ(object.use_count(), 2);
        CObserverNotificationData kept = data; // what an observer that keeps a record does
        EXPECT_EQ(object.use_count(), 3);
    }
    EXPECT_EQ(object.use_count(), 1);
}

// Register waits for a running Notify: the notifying thread and a registering thread never
// touch the list at once (the thread sanitizer checks it).
TEST(Observable, RegisterFromAnotherThreadWaitsForARunningNotify) {
    CObservable observable;
    std::vector<std::string> journal;
    Journal first(journal, "first"), late(journal, "late");
    std::atomic<bool> inside{false};
    std::atomic<bool> registered{false};
    // A plain bool is enough, as the action that writes it runs on the notifying thread, the same
    // one that reads it afterwards.
    bool registeredDuringPass = false;
    first.action = [&](CObserverNotificationData&) {
        inside = true;
        // Give the other thread every chance to get in; it must not.
        for (int i = 0; i < 1000 && !registered; ++i)
            std::this_thread::yield();
        registeredDuringPass = registered;
    };
    observable.Register(&first);
    std::thread registrar([&] {
        // Register must begin while the pass is under way, or the two would not meet at the lock.
        while (!inside)
            std::this_thread::yield();
        observable.Register(&late);
        // Set only once Register has returned, so seeing true during the pass would mean that it
        // had got in.
        registered = true;
    });
    auto data = Kind(24);
    observable.Notify(&data);
    // After the join the late observer is in the list, so the second pass has to reach it although
    // the first did not.
    registrar.join();
    EXPECT_FALSE(registeredDuringPass);
    EXPECT_EQ(journal, (std::vector<std::string>{"first:24"}));
    journal.clear();
    first.action = nullptr;
    observable.Notify(&data);
    EXPECT_EQ(journal, (std::vector<std::string>{"first:24", "late:24"}));
}

} // namespace
