// The picture decode budget: room goes first to the machine, then to the address holding and
// asking least, then in order of asking; a request's decode gives up when its asker is gone or its
// patience ran out, and takes what must come with it (a media turn) only once it has room.
#include <atomic>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "utils/DecodeBudget.h"

namespace {

using utils::DecodeBudget;

// Waits (with a deadline) until `n` decodes wait in `budget`.
void waitForWaiting(DecodeBudget& budget, std::size_t n) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (budget.waiting() != n) {
        // A fatal assertion in a helper returns from the helper only; the calling test goes on
        // after the failure is recorded.
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "waiting " << budget.waiting() << ", not " << n;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

TEST(DecodeBudget, AnAddressHoldingLessGoesBeforeTheLaterPicturesOfOneHoldingMore) {
    DecodeBudget budget(100);
    // Two leases of 40 leave 20 of the 100 free, so a further request for 40 has to wait.
    auto a1 = budget.take(40, {"10.0.0.1", {}, {}});
    auto a2 = budget.take(40, {"10.0.0.1", {}, {}});
    ASSERT_TRUE(a1.ok() && a2.ok());
    std::mutex m;
    std::vector<std::string> order;
    auto ask = [&](std::string holder) {
        // The lease travels back inside the future, so its room stays taken until the test drops
        // the result. The name is recorded while the lease is held, which makes the list follow
        // the order of granting.
        return std::async(std::launch::async, [&, holder] {
            auto lease = budget.take(40, {holder, {}, {}});
            EXPECT_TRUE(lease.ok());
            std::lock_guard lock(m);
            order.push_back(holder);
            return lease;
        });
    };
    auto a3 = ask("10.0.0.1");
    // Waiting for the count before the next ask fixes the order of asking; without it the two
    // threads could queue either way round.
    waitForWaiting(budget, 1);
    auto b1 = ask("10.0.0.2");
    waitForWaiting(budget, 2);
    { auto gone = std::move(*a1); }  // room for one: the address holding nothing takes it
    auto b = b1.get();
    // The second address took the freed 40, so 80 are in use again and the older request still
    // doesn't fit. A zero wait only polls the future.
    EXPECT_EQ(a3.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    { auto gone = std::move(*a2); }  // then the first address's next picture
    auto a = a3.get();
    EXPECT_EQ(order, (std::vector<std::string>{"10.0.0.2", "10.0.0.1"}));
    // The leases a and b are still alive here, 40 each.
    EXPECT_EQ(budget.inUse(), 80u);
}

TEST(DecodeBudget, PicturesOfOneAddressTakeTheirTurnsInOrder) {
    DecodeBudget budget(100);
    auto first = budget.take(60, {"10.0.0.1", {}, {}});
    ASSERT_TRUE(first.ok());
    std::atomic<int> next{0};
    std::vector<std::future<void>> later;
    for (int i = 0; i < 4; ++i) {
        later.push_back(std::async(std::launch::async, [&, i] {
            // Only one 60 fits into 100, so these decodes run strictly one after another, and the
            // counter, raised while the lease is held, gives each one's place in the line.
            auto lease = budget.take(60, {"10.0.0.1", {}, {}});
            ASSERT_TRUE(lease.ok()) << lease.error().text();
            EXPECT_EQ(next.fetch_add(1), i);
        }));
        waitForWaiting(budget, static_cast<std::size_t>(i + 1));
    }
    { auto gone = std::move(*first); }
    for (auto& f : later) f.get();
    // A failed ASSERT inside the lambda leaves only that lambda, so the total confirms that all
    // four got as far as counting.
    EXPECT_EQ(next.load(), 4);
    EXPECT_EQ(budget.inUse(), 0u);
}

TEST(DecodeBudget, RefusesAPictureLargerThanTheBudgetAtOnceAndGivesUpForAGoneAsker) {
    DecodeBudget budget(100);
    // Nothing is in use yet, so it is the size alone that refuses 101 of 100; waiting could never
    // help.
    EXPECT_FALSE(budget.take(101).ok());
    auto held = budget.take(100, {"10.0.0.1", {}, {}});
    std::atomic<bool> gone{false};
    auto waiter = std::async(std::launch::async, [&] {
        return budget.take(10, {"10.0.0.2", [&] { return gone.load(); }, {}});
    });
    auto behind = std::async(std::launch::async, [&] { return budget.take(10, {"10.0.0.3", {}, {}}).ok(); });
    waitForWaiting(budget, 2);
    // Setting the flag wakes nobody, so the waiting take() has to ask its predicate again by
    // itself to notice.
    gone = true;
    auto given = waiter.get();
    ASSERT_FALSE(given.ok());
    EXPECT_TRUE(given.error().is(utils::decodeBusy()));
    // The request that gave up must leave the queue, or it would still be counted and could hold
    // up the one behind it.
    waitForWaiting(budget, 1);
    { auto freed = std::move(*held); }
    EXPECT_TRUE(behind.get());
}

TEST(DecodeBudget, AnAddressWithManyWaitingGoesAfterOneAskingLessAndTheMachineGoesFirst) {
    DecodeBudget budget(100);
    auto other = budget.take(100, {"10.0.0.9", {}, {}});  // another decode holds all of it
    ASSERT_TRUE(other.ok());
    std::mutex m;
    std::vector<std::string> order;
    auto ask = [&](std::string holder, bool machine) {
        return std::async(std::launch::async, [&, holder, machine] {
            DecodeBudget::Asker asker{holder, {}, {}};
            // This flag, not the loopback address, marks the machine's own request, which is asked
            // last and still expected first.
            asker.ahead = machine;
            // With 60 of 100 taken, the next grant must wait for this lease to go. It goes at the
            // end of the lambda, after the name is recorded, so the list shows the order of
            // granting.
            auto lease = budget.take(60, asker);  // one at a time
            EXPECT_TRUE(lease.ok());
            std::lock_guard lock(m);
            order.push_back(holder);
        });
    };
    std::vector<std::future<void>> asked;
    for (int i = 0; i < 3; ++i) {
        asked.push_back(ask("10.0.0.1", false));  // holds nothing, but has three waiting
        waitForWaiting(budget, asked.size());
    }
    asked.push_back(ask("10.0.0.2", false));
    waitForWaiting(budget, asked.size());
    asked.push_back(ask("127.0.0.1", true));
    waitForWaiting(budget, asked.size());
    { auto freed = std::move(*other); }
    for (auto& a : asked) a.get();
    EXPECT_EQ(order, (std::vector<std::string>{"127.0.0.1", "10.0.0.2", "10.0.0.1", "10.0.0.1", "10.0.0.1"}));
    EXPECT_EQ(budget.inUse(), 0u);
}

TEST(DecodeBudget, ARequestWaitsWithinItsPatienceAndTakesItsTurnOnlyWithRoom) {
    DecodeBudget budget(100);
    auto held = budget.take(100, {"10.0.0.9", {}, {}});
    ASSERT_TRUE(held.ok());
    std::atomic<int> turns{0};
    DecodeBudget::Asker asker{"10.0.0.1", {}, {}};
    asker.patience = std::chrono::milliseconds(50);
    // The pointer owns nothing; its deleter lowers the counter, so the counter shows how many
    // turns are held at the moment.
    asker.onRoom = [&]() -> std::shared_ptr<void> {
        ++turns;
        return std::shared_ptr<void>(static_cast<void*>(&turns), [&](void*) { --turns; });
    };
    // All 100 are held for the whole call, so only the 50 ms of patience can end it.
    auto late = budget.take(10, asker);
    ASSERT_FALSE(late.ok()) << "no room within its patience: told to come back";
    EXPECT_TRUE(late.error().is(utils::decodeBusy()));
    EXPECT_EQ(turns.load(), 0) << "nothing taken while it waited";
    EXPECT_EQ(budget.waiting(), 0u);

    { auto freed = std::move(*held); }
    {
        auto lease = budget.take(10, asker);
        ASSERT_TRUE(lease.ok());
        EXPECT_EQ(turns.load(), 1) << "taken with the room";
        EXPECT_EQ(budget.inUse(), 10u);
    }
    EXPECT_EQ(turns.load(), 0) << "given back with the room";

    // An empty pointer from onRoom means that no turn was free. The 10 already reserved must then
    // be returned and the caller told that decoding is busy, even though there was room.
    asker.onRoom = [] { return std::shared_ptr<void>(); };  // no turn free
    auto refused = budget.take(10, asker);
    ASSERT_FALSE(refused.ok());
    EXPECT_TRUE(refused.error().is(utils::decodeBusy()));
    EXPECT_EQ(budget.inUse(), 0u) << "its room went back";
}

}  // namespace
