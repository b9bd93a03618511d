// Writes the twenty seven-segment cell bitmaps (56 x 75, 4 bits per pixel) into a folder:
//   gen_sevenseg <output folder>
// Plain C++ without Qt, so the pictures can be reproduced anywhere. See tools/README.md.

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

// The coordinates of the segments and dots below are in pixels of this cell, so another size needs
// other coordinates too.
constexpr int kWidth = 56;
constexpr int kHeight = 75;

// Indices into the usual 16-colour palette.
constexpr uint8_t kBackground = 2; // dark green 0,128,0
constexpr uint8_t kUnlit = 3;      // olive 128,128,0
constexpr uint8_t kLit = 10;       // bright green 0,255,0

// Each entry is red, green, blue; writeBmp reverses the order for the file. The colour constants
// above are positions in this table.
constexpr std::array<std::array<uint8_t, 3>, 16> kPalette{{
    {0, 0, 0},
    {128, 0, 0},
    {0, 128, 0},
    {128, 128, 0},
    {0, 0, 128},
    {128, 0, 128},
    {0, 128, 128},
    {192, 192, 192},
    {128, 128, 128},
    {255, 0, 0},
    {0, 255, 0},
    {255, 255, 0},
    {0, 0, 255},
    {255, 0, 255},
    {0, 255, 255},
    {255, 255, 255},
}};

struct Point {
    double x;
    double y;
};

// The digit stands in an upright box and is then slanted to the right about its middle line.
constexpr double kLeft = 13.0;
constexpr double kRight = 41.0;
constexpr double kTop = 8.0;
constexpr double kMiddle = 36.5;
constexpr double kBottom = 65.0;
// Measured from the centre line to one side, so a segment is 6.4 pixels thick.
constexpr double kHalfThickness = 3.2;
// Distance from a corner point to the tip of a segment, which keeps neighbouring segments apart at
// their shared corner.
constexpr double kGap = 1.0;
// Sideways shift per pixel of height. At the top line it is (36.5 - 8) * 0.11 = 3.135 pixels to
// the right, and at the bottom line the same amount to the left.
constexpr double kSlant = 0.11;

Point slant(Point p) {
    return {p.x + (kMiddle - p.y) * kSlant, p.y};
}

using Polygon = std::array<Point, 6>;

// A segment between two corner points: a long hexagon with pointed ends, slanted.
Polygon segment(Point from, Point to) {
    const double length = std::hypot(to.x - from.x, to.y - from.y);
    const Point u{(to.x - from.x) / length, (to.y - from.y) / length};
    const Point n{-u.y, u.x};
    const double h = kHalfThickness;
    const double g = kGap;
    // Slants each corner only after it has been placed, so the shape itself is worked out in the
    // upright box. A negative along steps back from the base point.
    auto at = [&](Point base, double along, double across) {
        return slant({base.x + u.x * along + n.x * across, base.y + u.y * along + n.y * across});
    };
    // The corners go round the outline in order, as inside needs them. For the top segment from
    // (13, 8) to (41, 8) the tips lie at x = 14 and 40 and the shoulders at x = 17.2 and 36.8,
    // each 3.2 above and below the line, before slanting.
    return {at(from, g, 0), at(from, g + h, h),   at(to, -(g + h), h),
            at(to, -g, 0),  at(to, -(g + h), -h), at(from, g + h, -h)};
}

// The sign of a cross product tells on which side of an edge the point lies. Inside a convex
// outline the side is the same for all edges, whichever way the corners run. A product of zero
// sets neither flag, so points on the outline count as inside.
bool inside(const Polygon& poly, Point p) {
    bool positive = false;
    bool negative = false;
    for (size_t i = 0; i < poly.size(); ++i) {
        const Point a = poly[i];
        // The remainder closes the outline: corner 5 is joined to corner 0.
        const Point b = poly[(i + 1) % poly.size()];
        const double cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
        positive = positive || cross > 0;
        negative = negative || cross < 0;
    }
    return !(positive && negative);
}

// Segments a to g in their usual order.
std::array<Polygon, 7> segments() {
    const Point tl{kLeft, kTop}, tr{kRight, kTop};
    const Point ml{kLeft, kMiddle}, mr{kRight, kMiddle};
    const Point bl{kLeft, kBottom}, br{kRight, kBottom};
    // The position in this list is also the index into Cell::segments and the bit number in
    // kDigitSegments, so the three must keep the same order.
    return {segment(tl, tr), segment(tr, mr), segment(mr, br), segment(bl, br),
            segment(ml, bl), segment(tl, ml), segment(ml, mr)};
}

struct Dot {
    Point centre;
    double radius;
    bool covers(Point p) const { return std::hypot(p.x - centre.x, p.y - centre.y) <= radius; }
};

// The dots are not slanted: their centres are final positions in the cell.
constexpr Dot kDecimalPoint{{48.0, 64.0}, 3.6};
constexpr Dot kUpperDot{{8.0, 9.0}, 3.0};

// Lit segments of the digits 0 to 9, bit 0 = a ... bit 6 = g.
constexpr std::array<uint8_t, 10> kDigitSegments{0x3F, 0x06, 0x5B, 0x4F, 0x66,
                                                 0x6D, 0x7D, 0x07, 0x7F, 0x6F};

// What to draw: each part either left out (background), unlit or lit.
enum class Part : uint8_t { Absent, Unlit, Lit };

struct Cell {
    // The empty braces set each element to zero, which is Part::Absent, so a new cell draws
    // nothing.
    std::array<Part, 7> segments{};
    Part decimalPoint = Part::Absent;
    Part upperDot = Part::Absent;
};

using Pixels = std::vector<uint8_t>; // row 0 at the top

// An absent part would come out as unlit here, so render tests for Absent before it asks.
uint8_t colourOf(Part part) {
    return part == Part::Lit ? kLit : kUnlit;
}

Pixels render(const Cell& cell) {
    const auto polys = segments();
    Pixels pixels(kWidth * kHeight, kBackground);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // A pixel is decided by its centre alone, so it gets exactly one palette index and
            // edges are not blended.
            const Point p{x + 0.5, y + 0.5};
            uint8_t& pixel = pixels[y * kWidth + x];
            for (size_t s = 0; s < polys.size(); ++s) {
                if (cell.segments[s] != Part::Absent && inside(polys[s], p))
                    pixel = colourOf(cell.segments[s]);
            }
            if (cell.decimalPoint != Part::Absent && kDecimalPoint.covers(p))
                pixel = colourOf(cell.decimalPoint);
            if (cell.upperDot != Part::Absent && kUpperDot.covers(p))
                pixel = colourOf(cell.upperDot);
        }
    }
    return pixels;
}

// Writes the low byte first, as BMP files need it, whatever the byte order of the machine.
void put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(v & 0xFF);
    out.push_back(v >> 8);
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back((v >> (8 * i)) & 0xFF);
}

bool writeBmp(const std::string& path, const Pixels& pixels) {
    // Rows are padded to whole groups of 4 bytes. Here 56 * 4 = 224 bits make exactly 28 bytes, so
    // no padding arises.
    constexpr uint32_t stride = ((kWidth * 4 + 31) / 32) * 4;
    // File header, info header and 16 palette entries of 4 bytes: 118 bytes, which is also the
    // offset of the first pixel row. With 28 * 75 = 2100 bytes of pixels the file has 2218.
    constexpr uint32_t headers = 14 + 40 + 16 * 4;
    constexpr uint32_t imageSize = stride * kHeight;
    std::vector<uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    put32(out, headers + imageSize);
    put32(out, 0);
    put32(out, headers);
    put32(out, 40);
    put32(out, kWidth);
    put32(out, kHeight); // positive: rows stored bottom-up
    put16(out, 1);
    put16(out, 4);
    put32(out, 0); // no compression
    put32(out, imageSize);
    put32(out, 2835); // 72 dpi
    put32(out, 2835);
    put32(out, 16);
    put32(out, 0);
    for (const auto& c : kPalette) {
        out.push_back(c[2]);
        out.push_back(c[1]);
        out.push_back(c[0]);
        out.push_back(0);
    }
    // Begins with the last row, because the positive height promises bottom-up storage while
    // Pixels has its top row first.
    for (int y = kHeight - 1; y >= 0; --y) {
        std::vector<uint8_t> row(stride, 0);
        for (int x = 0; x < kWidth; ++x) {
            const uint8_t index = pixels[y * kWidth + x];
            // Two pixels share a byte, the left one in the high half: indices 2 and 10 give 0x2A.
            // The row starts out as zeros, so OR is enough to fill it.
            row[x / 2] |= (x % 2 == 0) ? uint8_t(index << 4) : index;
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    // The folder is not created. If the file cannot be opened, the stream is in a failed state,
    // the write does nothing and false is returned.
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
    return bool(file);
}

// A digit with everything switched off but still drawn, unlike a default Cell, which leaves only
// background.
Cell body() {
    Cell cell;
    cell.segments.fill(Part::Unlit);
    cell.decimalPoint = Part::Unlit;
    cell.upperDot = Part::Unlit;
    return cell;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: gen_sevenseg <output folder>\n";
        return 2;
    }
    const std::string dir = argv[1];
    bool ok = writeBmp(dir + "/SEVSEG_BODY.bmp", render(body()));
    // One picture per part, lit on plain background: 0 to 6 are segments a to g, 7 is the decimal
    // point and 8 the upper dot. File numbers are one higher, so SEG1 shows segment a.
    for (int s = 0; s < 9; ++s) {
        Cell cell;
        if (s < 7)
            cell.segments[s] = Part::Lit;
        else if (s == 7)
            cell.decimalPoint = Part::Lit;
        else
            cell.upperDot = Part::Lit;
        // The call stands before && ok, so it is made even after an earlier failure and the
        // remaining pictures are still tried.
        ok = writeBmp(dir + "/SEG" + std::to_string(s + 1) + ".bmp", render(cell)) && ok;
    }
    for (int d = 0; d < 10; ++d) {
        Cell cell = body();
        for (int s = 0; s < 7; ++s) {
            // For the digit 1 the mask 0x06 has bits 1 and 2 set, so segments b and c are lit and
            // the other five stay unlit from body.
            if (kDigitSegments[d] & (1 << s))
                cell.segments[s] = Part::Lit;
        }
        ok = writeBmp(dir + "/DIG" + std::to_string(d) + ".bmp", render(cell)) && ok;
    }
    if (!ok) {
        std::cerr << "gen_sevenseg: cannot write to " << dir << "\n";
        return 1;
    }
    return 0;
}
