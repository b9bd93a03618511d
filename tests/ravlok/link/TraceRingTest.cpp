/*
 * Checks a TraceRing, which holds the newest entries up to its capacity and numbers them from 1. A
 * reader passes the last number it has seen to since and gets what came after it, so the numbers
 * must keep running through overwriting, clear and a change of capacity. The last test checks how
 * an entry gets its wall clock time.
 */
#include "link/Trace.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace ravlok::link;

namespace {

// Sets the text alone; the ring assigns the number when the entry is added.
TraceEntry note(const std::string& text) {
    TraceEntry e;
    e.text = text;
    return e;
}

std::vector<std::string> texts(const std::vector<TraceEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries)
        out.push_back(e.text);
    return out;
}

TEST(TraceRing, KeepsTheNewestInOrderWhenFull) {
    TraceRing ring(3);
    for (const char* t : {"a", "b", "c", "d", "e"})
        ring.add(note(t));
    EXPECT_EQ(ring.size(), 3u);
    const auto all = ring.since(0);
    EXPECT_EQ(texts(all), (std::vector<std::string>{"c", "d", "e"}));
    // Five entries went into three places: 1 and 2 are overwritten, so the oldest one held is
    // number 3.
    EXPECT_EQ(all.front().seq, 3u);
    // since leaves out the number it is given: after 4 only entry 5 is left.
    EXPECT_EQ(texts(ring.since(all[1].seq)), std::vector<std::string>{"e"});
}

TEST(TraceRing, NumbersKeepRunningAfterClear) {
    TraceRing ring(4);
    ring.add(note("a"));
    ring.add(note("b"));
    ring.clear();
    EXPECT_TRUE(ring.since(0).empty());
    ring.add(note("c"));
    const auto after = ring.since(0);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].seq, 3u); // a viewer that saw 2 still gets the new entry
}

TEST(TraceRing, SinceStartsAtTheFirstNewEntryWhereverTheRingWrapped) {
    TraceRing ring(5);
    for (int i = 0; i < 13; ++i) // wrapped twice; 9 to 13 are held
        ring.add(note(std::to_string(i + 1)));
    // Numbers below 9 all give the five entries held, even where others were lost in between; from
    // 13 on there is nothing newer, and a number not yet reached gives an empty list.
    struct Case {
        uint64_t after;
        std::vector<std::string> texts;
    } cases[] = {
        {0, {"9", "10", "11", "12", "13"}},
        {7, {"9", "10", "11", "12", "13"}},
        {8, {"9", "10", "11", "12", "13"}},
        {9, {"10", "11", "12", "13"}},
        {12, {"13"}},
        {13, {}},
        {99, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(texts(ring.since(c.after)), c.texts) << "after " << c.after;
}

TEST(TraceRing, ANewCapacityKeepsTheNewestEntries) {
    // With 4, 6, 2 the ring holds 3 to 6 before the change and keeps 5 and 6.
    struct Case {
        size_t from, added, to;
        std::vector<std::string> kept;
    } cases[] = {
        {4, 6, 2, {"5", "6"}},           // wrapped, then smaller
        {4, 6, 8, {"3", "4", "5", "6"}}, // wrapped, then larger: nothing comes back
        {8, 3, 2, {"2", "3"}},           // not full yet, smaller
        {3, 2, 3, {"1", "2"}},           // unchanged
    };
    for (const Case& c : cases) {
        TraceRing ring(c.from);
        for (size_t i = 0; i < c.added; ++i)
            ring.add(note(std::to_string(i + 1)));
        ring.setCapacity(c.to);
        EXPECT_EQ(ring.capacity(), c.to);
        EXPECT_EQ(texts(ring.since(0)), c.kept) << c.from << " -> " << c.to;
        // It goes on as a ring of the new size, numbers running on.
        for (size_t i = 0; i < c.to + 1; ++i)
            ring.add(note("n" + std::to_string(i)));
        // One entry more than fits was added, so n0 has dropped out too, and the ring is full at
        // its new size.
        const auto all = ring.since(0);
        ASSERT_EQ(all.size(), c.to);
        EXPECT_EQ(all.back().text, "n" + std::to_string(c.to));
        // For 4, 6, 2 this is 6 + 2 + 1 = 9.
        EXPECT_EQ(all.back().seq, c.added + c.to + 1);
    }
}

TEST(TraceRing, EntriesGetTheWallClockUnlessTheyHaveOne) {
    using namespace std::chrono;
    TraceRing ring(4);
    const auto wallNow = [] {
        return static_cast<uint64_t>(
            duration_cast<microseconds>(system_clock::now().time_since_epoch()).count());
    };
    const auto steadyNow = [] {
        return static_cast<uint64_t>(
            duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
    };
    // before and after enclose both adds, so the moment the first entry was added must lie between
    // them.
    const uint64_t before = wallNow();
    const uint64_t steadyBefore = steadyNow();
    TraceEntry old = note("two seconds ago");
    // Two seconds old on the steady clock, with no wall time set: the ring has to work that out
    // from the age.
    old.timeUs = steadyNow() - 2'000'000;
    ring.add(old);
    TraceEntry given = note("stamped");
    given.wallUs = 1'700'000'000'000'000;
    ring.add(given);
    const uint64_t after = wallNow();
    // The ring reads the two clocks one after the other; a busy machine may stall between them.
    const uint64_t stall = steadyNow() - steadyBefore;
    const auto all = ring.since(0);
    ASSERT_EQ(all.size(), 2u);
    // The entry is as old on the wall clock as on the steady clock.
    EXPECT_GE(all[0].wallUs + 2'000'000 + stall, before);
    // Adding the 2 s of age back gives the time of the add, which cannot be later than after.
    EXPECT_LE(all[0].wallUs + 2'000'000, after);
    // A wall time that is already set is kept as it is.
    EXPECT_EQ(all[1].wallUs, 1'700'000'000'000'000u);
}

} // namespace
