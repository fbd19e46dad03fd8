#include "TransitionTestSupport.h"
#include "properties/TransitionLock.h"

#include <atomic>
#include <thread>

namespace {

using TransitionThreadTest = TransitionTest;

// The pre-decode worker looks up every clip's transitions and their partners while the main
// thread drags, replaces, detaches, moves and re-pairs them: under the shared lock it always
// finds whole, mutual pairs.
TEST_F(TransitionThreadTest, PartnersSearchedOnAnotherThreadWhileTransitionsChangeAreWhole) {
    const Transition aEnd = AddHalf(*a, 1, Sec(1), 10, L"ab");
    const Transition bBegin = AddHalf(*b, 0, Sec(1), 10, L"ab");
    AddHalf(*b, 1, Sec(0, 20), 11, L"bc");
    AddHalf(*c, 0, Sec(0, 20), 11, L"bc");

    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::atomic<int> searches{0};
    std::thread worker([&] {
        const std::vector<std::shared_ptr<TransitionClip>> clips{a, b, c};
        while (!done.load()) {
            for (const auto& clip : clips) {
                const auto lock = LockTransitions();
                for (int direction : {0, 1}) {
                    const Transition half = clip->Controller().GetTransitionAt(direction);
                    if (!half)
                        continue;
                    searches.fetch_add(1);
                    const CTransitionProperty* partner = half->FindPartnerTransition();
                    if (!partner)
                        continue;
                    const CString& text = half->GetConnectionKey()->m_text;
                    // Pairs are mutual, and the pair that is only ever replaced whole keeps
                    // equal halves.
                    if (partner->FindPartnerTransition() != half.get() ||
                        partner->GetDirection() == half->GetDirection() ||
                        partner->GetConnectionKey()->m_text != text ||
                        (text == CString(L"bc") && partner->GetDuration() != half->GetDuration()))
                        torn.fetch_add(1);
                }
            }
        }
    });

    const RECT body{200, 20, 600, 60};
    for (int round = 0; round < 300; ++round) {
        // A handle drag on the paired begin transition; the partner follows.
        bBegin->CalcLayout(body);
        bBegin->HitTest(POINT{bBegin->GetHandleRect().right - 1, 30});
        bBegin->OnEdgeDrag(POINT{bBegin->GetHandleRect().right - 1 + (round % 7) * 10 - 30, 30});
        // The undoable retiming detaches and re-attaches a key.
        aEnd->SetConnectionKey(CString(L"ab"), round % 2);
        // A new end transition replaces b's, then pairs with a new one on c.
        {
            // As a command does, the two halves are replaced under one hold of the lock.
            const auto lock = LockTransitions();
            AddHalf(*b, 1, Sec(0, round % 20 + 1), 11, L"bc");
            AddHalf(*c, 0, Sec(0, round % 20 + 1), 11, L"bc");
        }
        b->Transitions().SyncPartnerDurations();
        // c leaves the cut and comes back; a third clip comes and goes on the track.
        c->MoveTo(Sec(6, 1 + round % 3));
        c->MoveTo(Sec(6));
        auto extra = std::make_shared<TransitionClip>(100 + round, Sec(9), Sec(10));
        track.AddChild(extra);
        AddHalf(*extra, 0, Sec(0, 5), 12, L"cx");
        if (round % 5 == 0)
            c->Transitions().RemoveAt(0);
        track.RemoveChild(extra);
        // A drop preview and its commit.
        b->Transitions().PreviewTransition(3, 2, Sec(1), body);
        b->Transitions().PreviewPartners(3, 2);
        b->Transitions().ClearPending();
        a->Transitions().ClearPending();
        c->Transitions().ClearPending();
    }
    while (searches.load() < 1000)
        std::this_thread::yield();
    done = true;
    worker.join();
    EXPECT_EQ(torn.load(), 0);
}

} // namespace
