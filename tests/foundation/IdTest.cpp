/*
 * Checks that record IDs are 20 characters of a 32-symbol alphabet, begin with their creation
 * second, and do not repeat across threads. secondsOf decodes the time from the leading
 * characters, so generated IDs can be held against the clock. Fixed times and counters passed to
 * xidAt make the ordering checks repeatable.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <set>
#include <thread>

#include "core/Id.h"

namespace {

// The symbols ascend in ASCII, so comparing two IDs as text gives the same order as comparing
// their bits.
constexpr std::string_view kAlphabet = "0123456789abcdefghijklmnopqrstuv";

// Unix seconds carried by the first 32 bits of an ID.
std::uint64_t secondsOf(const std::string& id) {
    std::uint64_t bits = 0;
    for (int i = 0; i < 7; ++i) bits = (bits << 5) | kAlphabet.find(id[i]);
    return bits >> 3;  // 35 bits read, the first 32 are the time
}

TEST(RecordId, TwentyBase32HexCharactersCarryingTheTime) {
    // The clock is read on both sides of the call, since the second may change in between.
    const auto before = static_cast<std::uint64_t>(std::time(nullptr));
    const std::string id = core::GenerateUniqueID();
    const auto after = static_cast<std::uint64_t>(std::time(nullptr));
    ASSERT_EQ(id.size(), 20u);
    EXPECT_EQ(id.find_first_not_of(kAlphabet), std::string::npos) << id;
    EXPECT_GE(secondsOf(id), before);
    EXPECT_LE(secondsOf(id), after);
    // The last character holds four padding bits.
    EXPECT_EQ(kAlphabet.find(id.back()) & 0xF, 0u) << id;
}

TEST(RecordId, SortsByCreationTimeAndThenByCounter) {
    // The largest 24-bit counter in one second must still sort before counter 0 of the next.
    const std::string early = core::xidAt(1700000000, 0xFFFFFF);
    const std::string late = core::xidAt(1700000001, 0);
    EXPECT_LT(early, late);
    EXPECT_LT(core::xidAt(1700000000, 5), core::xidAt(1700000000, 6));
    // Same second: IDs differ only in their counter part (the last bytes).
    const std::string a = core::xidAt(1700000000, 5), b = core::xidAt(1700000000, 6);
    EXPECT_EQ(a.substr(0, 15), b.substr(0, 15));
    EXPECT_EQ(secondsOf(core::xidAt(1700000000, 1)), 1700000000u);
}

TEST(RecordId, UniqueAcrossThreads) {
    constexpr int kThreads = 8, kPerThread = 10000;
    std::vector<std::vector<std::string>> made(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&made, t] {
            // Each thread touches only its own vector, and the outer one is sized before any
            // thread starts, so no lock is needed.
            made[t].reserve(kPerThread);
            for (int i = 0; i < kPerThread; ++i) made[t].push_back(core::GenerateUniqueID());
        });
    for (auto& th : threads) th.join();
    std::set<std::string> all;
    for (const auto& v : made) all.insert(v.begin(), v.end());
    // The set drops duplicates, so a single repeated ID would leave fewer than 80000.
    EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kPerThread));
}

}  // namespace
