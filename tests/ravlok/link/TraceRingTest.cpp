#include "link/Trace.h"

#include <gtest/gtest.h>

using namespace ravlok::link;

namespace {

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
    EXPECT_EQ(all.front().seq, 3u);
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

} // namespace
