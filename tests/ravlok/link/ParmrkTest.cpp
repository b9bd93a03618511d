/*
 * Feeds a ParmrkDecoder the bytes a serial line delivers with PARMRK set and checks the 9-bit
 * words it makes of them. FF 00 x becomes x with bit 0x100, FF FF becomes a plain 0x0FF, and other
 * bytes pass as they are. A read may end inside such a sequence, so the decoder keeps its state
 * between feeds until the sequence is complete or reset drops it.
 */
#include "link/Parmrk.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

using ravlok::link::ParmrkDecoder;
using ravlok::link::Word;

namespace {

struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::vector<Word> words;
};

// In the FF data row the first two bytes are used up as 0x0FF, so the third FF starts a new marker
// and gives 0x1FF. The cut-off marker yields no word, as its last byte never comes.
const Case kCases[] = {
    {"plain byte", {0x0B}, {0x00B}},
    {"escaped FF", {0xFF, 0xFF}, {0x0FF}},
    {"marked byte", {0xFF, 0x00, 0x0B}, {0x10B}},
    {"ACK", {0xFF, 0x00, 0x00}, {0x100}},
    {"NAK", {0xFF, 0x00, 0xFF}, {0x1FF}},
    {"just reset", {0x0B, 0xFF, 0x00, 0x0B}, {0x00B, 0x10B}},
    {"coin to tube", {0x52, 0x0F, 0xFF, 0x00, 0x61}, {0x052, 0x00F, 0x161}},
    {"FF data then FF CHK", {0xFF, 0xFF, 0xFF, 0x00, 0xFF}, {0x0FF, 0x1FF}},
    {"marked FF then escaped FF", {0xFF, 0x00, 0xFF, 0xFF, 0xFF}, {0x1FF, 0x0FF}},
    {"zero data byte", {0x00, 0x00, 0xFF, 0x00, 0x00}, {0x000, 0x000, 0x100}},
    // Not produced by the line discipline; no byte may be lost.
    {"FF before another byte", {0xFF, 0x41}, {0x0FF, 0x041}},
    {"cut-off marker", {0x01, 0xFF, 0x00}, {0x001}},
};

// One decoder takes both pieces and appends to the same output, so a sequence cut at the split
// must still come out whole.
std::vector<Word> decodeInPieces(const std::vector<uint8_t>& bytes, size_t split) {
    ParmrkDecoder d;
    std::vector<Word> out;
    std::span<const uint8_t> all(bytes);
    d.feed(all.first(split), out);
    d.feed(all.subspan(split), out);
    return out;
}

} // namespace

TEST(Parmrk, DecodesAtEverySplitPoint) {
    for (const Case& c : kCases) {
        // Splits 0 and size are included, so an empty piece is fed first or last as well.
        for (size_t split = 0; split <= c.bytes.size(); ++split)
            EXPECT_EQ(decodeInPieces(c.bytes, split), c.words) << c.name << ", split " << split;

        ParmrkDecoder d;
        std::vector<Word> out;
        for (uint8_t b : c.bytes)
            d.feed(std::span(&b, 1), out);
        EXPECT_EQ(out, c.words) << c.name << ", byte by byte";
    }
}

TEST(Parmrk, PendingUntilTheMarkerIsComplete) {
    ParmrkDecoder d;
    std::vector<Word> out;
    const uint8_t ff = 0xFF, zero = 0x00, b = 0x0B;
    d.feed(std::span(&ff, 1), out);
    EXPECT_TRUE(d.pending());
    d.feed(std::span(&zero, 1), out);
    EXPECT_TRUE(d.pending());
    EXPECT_TRUE(out.empty());
    d.feed(std::span(&b, 1), out);
    EXPECT_FALSE(d.pending());
    EXPECT_EQ(out, std::vector<Word>{0x10B});
}

TEST(Parmrk, ResetDropsAHalfReadMarker) {
    // Input before a flush must not mark the first byte after it.
    ParmrkDecoder d;
    std::vector<Word> out;
    const uint8_t before[] = {0x05, 0xFF, 0x00};
    const uint8_t after[] = {0x0B};
    d.feed(before, out);
    d.reset();
    // Drops the 0x005 decoded before the reset. Were the half-read marker kept, the next byte
    // would come out as 0x10B.
    out.clear();
    d.feed(after, out);
    EXPECT_EQ(out, std::vector<Word>{0x00B});
}
