/*
 * Checks a seven-segment number display through its text, its canvas and the bitmaps of its parts.
 * The formatting slots give ShowValue a number and compare the resulting characters. The drawing
 * slots read one pixel per part: spotOf picks it from that part's own bitmap and colourAt shifts
 * it to the wanted cell. Since these pixels come from the bitmaps, cellBitmapsAgreeWithEachOther
 * separately holds the digit and body bitmaps to the nine part bitmaps. All displays are children
 * of one shown owner widget, but each is destroyed by the slot that made it.
 */
#include "widgets/Display7Seg.h"

#include <QImageReader>
#include <QtTest>
#include <cmath>
#include <limits>
#include <memory>

namespace {

// Images are converted to Format_RGB32 before these are compared with them, so palette indexes do
// not matter and pixels read back opaque, as qRgb makes them.
const QRgb kBackground = qRgb(0, 128, 0);
const QRgb kUnlit = qRgb(128, 128, 0);
const QRgb kLit = qRgb(0, 255, 0);

// The order matters: spotOf adds one to get the bitmap number, so SegG, value 6, is read from
// SEG7.
enum Spot { SegA, SegB, SegC, SegD, SegE, SegF, SegG, Point, UpperDot };

// A pixel in the middle of one part of a cell, found in that part's own bitmap.
QPoint spotOf(Spot spot) {
    const QImage image = QImage(QStringLiteral(":/sevenseg/SEG%1").arg(int(spot) + 1))
                             .convertToFormat(QImage::Format_RGB32);
    QList<QPoint> lit;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == kLit)
                lit << QPoint(x, y);
    // The list is in row order, and its middle entry is certain to be a lit pixel, which the
    // centre of the bounding box need not be. A bitmap that fails to load has no rows and ends up
    // at (-1, -1), outside the canvas.
    return lit.isEmpty() ? QPoint(-1, -1) : lit.at(lit.size() / 2);
}

QRgb colourAt(const TFixed7Seg& display, int cell, Spot spot) {
    const QPoint p = spotOf(spot) + QPoint(cell * TFixed7Seg::CellWidth, 0);
    return display.canvas().pixel(p);
}

QString cellName(int cell, Spot spot) {
    return QStringLiteral("cell %1 part %2").arg(cell).arg(int(spot));
}

} // namespace

class Display7SegTest : public QObject {
    Q_OBJECT

private:
    QWidget m_owner;
    // Digits must be set before decimals: a display without cells ignores SetDecimals(1). The
    // unique_ptr destroys the display before m_owner goes, and a destroyed child leaves its
    // parent's list, so it is not deleted twice.
    std::unique_ptr<TFixed7Seg> makeDisplay(int digits, int decimals) {
        auto display = std::make_unique<TFixed7Seg>(&m_owner);
        display->SetDigits(digits);
        display->SetDecimals(decimals);
        display->move(10, 20);
        display->ShowDisplay();
        return display;
    }

private slots:
    void initTestCase() {
        m_owner.resize(400, 120);
        m_owner.show();
    }

    void formatsValues_data() {
        QTest::addColumn<int>("digits");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<float>("value");
        QTest::addColumn<QString>("text");
        auto row = [](const char* name, int digits, int decimals, float value, const char* text) {
            QTest::newRow(name) << digits << decimals << value << QString::fromLatin1(text);
        };
        // The text leaves the point out. The value is scaled by the decimals, rounded, given at
        // least one digit before the decimals and padded on the left: 1.5 with two decimals
        // becomes 150, then "  150".
        row("zero", 5, 2, 0.0f, "  000");
        row("1.5", 5, 2, 1.5f, "  150");
        row("-1.5", 5, 2, -1.5f, " -150");
        row("999.99 fills every cell", 5, 2, 999.99f, "99999");
        // 1000 with two decimals scales to 100000, six digits for five cells.
        row("1000 overflows", 5, 2, 1000.0f, "Error");
        // -0.004 scales to -0.4 and rounds to zero, which must lose its minus; -0.006 scales to
        // -0.6 and rounds to -1, which keeps it.
        row("-0.004 rounds to an unsigned zero", 5, 2, -0.004f, "  000");
        row("-0.006", 5, 2, -0.006f, " -001");
        row("-999.99 needs six characters", 5, 2, -999.99f, "Error");
        // 0.125 and 0.375 are exact in binary, so 12.5 and 37.5 are true ties and go to the even
        // neighbours 12 and 38.
        row("half to even, down", 5, 2, 0.125f, "  012");
        row("half to even, up", 5, 2, 0.375f, "  038");
        row("half to even, no decimals", 5, 0, 2.5f, "    2");
        row("half to even, odd", 5, 0, 3.5f, "    4");
        row("half to even, negative", 5, 0, -2.5f, "   -2");
        row("whole number", 5, 0, 12345.0f, "12345");
        row("whole number overflow", 5, 0, 123456.0f, "Error");
        // With fewer than five cells "Error" does not fit, so an overflow fills each cell with E.
        row("four cells overflow", 4, 2, 100.0f, "EEEE");
        row("three cells overflow", 3, 0, -100.0f, "EEE");
        row("six cells", 6, 2, 1000.0f, "100000");
        row("six cells overflow", 6, 2, 10000.0f, " Error");
        // This value and the two below fit no integer type, and converting them to one is
        // undefined in C++, so the range has to be checked before any such conversion.
        row("beyond any integer", 5, 2, 1e30f, "Error");
        row("infinity", 5, 2, std::numeric_limits<float>::infinity(), "Error");
        row("not a number", 4, 1, std::numeric_limits<float>::quiet_NaN(), "EEEE");
    }

    void formatsValues() {
        QFETCH(int, digits);
        QFETCH(int, decimals);
        QFETCH(float, value);
        QFETCH(QString, text);
        auto display = makeDisplay(digits, decimals);
        display->ShowValue(value);
        QCOMPARE(display->text(), text);
    }

    void decimalsStayBelowTheCellCount() {
        TFixed7Seg display(&m_owner);
        display.SetDecimals(1); // no cells yet
        QCOMPARE(display.decimals(), 0);
        display.SetDigits(5);
        display.SetDecimals(2);
        // With five cells the valid range is 0 to 4. Values outside it are ignored, not clamped:
        // after 5 and -1 the setting is still 2.
        display.SetDecimals(5);
        display.SetDecimals(-1);
        QCOMPARE(display.decimals(), 2);
        display.SetDecimals(4);
        QCOMPARE(display.decimals(), 4);
        QCOMPARE(display.size(), QSize(5 * 56, 75));
        // Before the first ShowValue the text already holds one blank per cell.
        QCOMPARE(display.text(), QStringLiteral("     "));
    }

    void drawsDigitsSegmentsAndThePoint() {
        auto display = makeDisplay(5, 2);
        display->ShowValue(-1.5f); // " -150": blank, minus, 1 with the point, 5, 0
        // With five cells and two decimals the point belongs to cell 5 - 1 - 2 = 2, the one
        // showing 1. The minus in cell 1 lights only the middle bar.
        const struct {
            int cell;
            Spot spot;
            QRgb colour;
        } expected[] = {
            {0, SegA, kUnlit}, {0, SegG, kUnlit},  {0, Point, kUnlit},    {0, UpperDot, kUnlit},
            {1, SegG, kLit},   {1, SegA, kUnlit},  {1, Point, kUnlit},    {2, SegB, kLit},
            {2, SegC, kLit},   {2, SegA, kUnlit},  {2, Point, kLit},      {3, SegA, kLit},
            {3, SegB, kUnlit}, {3, SegG, kLit},    {3, Point, kUnlit},    {4, SegG, kUnlit},
            {4, SegD, kLit},   {4, Point, kUnlit}, {4, UpperDot, kUnlit},
        };
        for (const auto& e : expected)
            QVERIFY2(colourAt(*display, e.cell, e.spot) == e.colour,
                     qPrintable(cellName(e.cell, e.spot)));
        // Between the cells' parts lies the dark background.
        QCOMPARE(display->canvas().pixel(1, 1), kBackground);
        // What is on the screen is what is on the canvas.
        QCOMPARE(display->grab().toImage().convertToFormat(QImage::Format_RGB32),
                 display->canvas().convertToFormat(QImage::Format_RGB32));
    }

    void lettersFromTheTable() {
        auto display = makeDisplay(5, 0);
        // A million has seven digits, too many for five cells. In "Error" cell 0 is E, cells 1, 2
        // and 4 are r, and cell 3 is o.
        display->ShowValue(1e6f); // "Error"
        // E: a d e f g; r: e g; o: c d e g.
        QCOMPARE(colourAt(*display, 0, SegA), kLit);
        QCOMPARE(colourAt(*display, 0, SegB), kUnlit);
        QCOMPARE(colourAt(*display, 1, SegE), kLit);
        QCOMPARE(colourAt(*display, 1, SegA), kUnlit);
        QCOMPARE(colourAt(*display, 3, SegC), kLit);
        QCOMPARE(colourAt(*display, 3, SegF), kUnlit);
        QCOMPARE(colourAt(*display, 4, SegG), kLit);
        QCOMPARE(colourAt(*display, 4, SegD), kUnlit);

        // F has no middle bar; the upper dot comes only from the flags.
        display->DrawCell(TFixed7Seg::CellWidth, 0, QLatin1Char('F'), 0x100);
        // DrawCell takes a pixel position, so CellWidth above means cell 1. That cell showed an r
        // with its middle bar lit; finding SegG unlit proves that drawing replaces the old
        // character instead of adding to it.
        const struct {
            Spot spot;
            QRgb colour;
        } f[] = {{SegA, kLit},   {SegE, kLit},    {SegF, kLit},    {SegG, kUnlit},
                 {SegB, kUnlit}, {Point, kUnlit}, {UpperDot, kLit}};
        for (const auto& e : f)
            QVERIFY2(colourAt(*display, 1, e.spot) == e.colour, qPrintable(cellName(1, e.spot)));
        // A character outside the table is a blank body.
        display->DrawCell(0, 0, QLatin1Char('x'), 0);
        // Cell 0 held the E of "Error", so this also shows that a blank body wipes what was lit
        // before.
        for (Spot spot : {SegA, SegB, SegC, SegD, SegE, SegF, SegG, Point, UpperDot})
            QVERIFY2(colourAt(*display, 0, spot) == kUnlit, qPrintable(cellName(0, spot)));
    }

    void pointOnlyOnADigitAndOnlyWithDecimals() {
        auto display = makeDisplay(5, 0);
        display->ShowValue(123.0f);
        for (int cell = 0; cell < 5; ++cell)
            QCOMPARE(colourAt(*display, cell, Point), kUnlit);
        display->SetDecimals(1);
        display->ShowValue(-0.5f); // "  -05": the point is on the 0
        // One decimal puts the point on cell 5 - 1 - 1 = 3.
        QCOMPARE(colourAt(*display, 3, Point), kLit);
        // A character that is not a digit never gets the point.
        display->SetDecimals(3);
        // Three decimals would put the point on cell 5 - 1 - 3 = 1, which holds an r here.
        display->ShowValue(-1e6f);
        QCOMPARE(display->text(), QStringLiteral("Error"));
        QCOMPARE(colourAt(*display, 1, Point), kUnlit);
    }

    void inactiveShowsBlankBodiesAndKeepsTheText() {
        auto display = makeDisplay(5, 2);
        display->ShowValue(888.88f);
        QCOMPARE(colourAt(*display, 0, SegG), kLit);
        // The canvas is read straight after this call, so SetActive must redraw by itself, without
        // waiting for a new value.
        display->SetActive(false);
        QCOMPARE(display->text(), QStringLiteral("88888"));
        for (int cell = 0; cell < 5; ++cell)
            for (Spot spot : {SegA, SegB, SegC, SegD, SegE, SegF, SegG, Point, UpperDot})
                QVERIFY2(colourAt(*display, cell, spot) == kUnlit,
                         qPrintable(cellName(cell, spot)));
        display->ShowValue(1.0f); // a new value while dark stays dark
        QCOMPARE(colourAt(*display, 2, SegB), kUnlit);
        display->SetActive(true);
        // The 1.0 given while dark was kept: its text is "  100", so cell 2 shows a 1 with the
        // point.
        QCOMPARE(colourAt(*display, 2, SegB), kLit);
        QCOMPARE(colourAt(*display, 2, Point), kLit);
    }

    // The digit bitmaps must light exactly the segments that the separate segment bitmaps
    // show, and the body must hold every part unlit.
    void cellBitmapsAgreeWithEachOther() {
        // Otherwise unused, this display stays alive through the slot because the bitmaps are
        // released with the last display.
        TFixed7Seg keepLoaded(&m_owner);
        // The colour count is taken from the image as read, since conversion to RGB32 drops the
        // colour table.
        auto load = [](const QString& name) {
            QImageReader reader(QStringLiteral(":/sevenseg/") + name);
            const QImage image = reader.read();
            return std::make_pair(image.convertToFormat(QImage::Format_RGB32), image.colorCount());
        };
        // Collects every pixel that is not background, whatever its colour, whereas spotOf takes
        // only lit ones.
        auto shape = [&](const QString& name) {
            QList<QPoint> lit;
            const QImage image = load(name).first;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (image.pixel(x, y) != kBackground)
                        lit << QPoint(x, y);
            return lit;
        };
        QList<QList<QPoint>> parts; // SEG1 .. SEG9
        for (int i = 1; i <= 9; ++i)
            parts << shape(QStringLiteral("SEG%1").arg(i));

        QStringList names{QStringLiteral("SEVSEG_BODY")};
        for (int i = 1; i <= 9; ++i)
            names << QStringLiteral("SEG%1").arg(i);
        for (int i = 0; i <= 9; ++i)
            names << QStringLiteral("DIG%1").arg(i);
        for (const QString& name : names) {
            const auto [image, colours] = load(name);
            QCOMPARE(image.size(), QSize(56, 75));
            QCOMPARE(colours, 16);
            QCOMPARE(image.pixel(0, 74), kBackground);
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QRgb c = image.pixel(x, y);
                    QVERIFY2(c == kBackground || c == kUnlit || c == kLit, qPrintable(name));
                }
        }

        // Lit segments of 0 .. 9: a 6 with its top bar, a 7 of a b c, a 9 with its bottom bar.
        const int digitSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
        const QImage body = load(QStringLiteral("SEVSEG_BODY")).first;
        for (int d = 0; d <= 9; ++d) {
            QImage expected = body;
            // Bit s of the digit's mask selects parts[s]: 7 has 0x07, bits 0 to 2, so SEG1 to SEG3
            // are painted lit over the body. The loop stops at seven because the last two parts,
            // the point and the upper dot, belong to no digit.
            for (int s = 0; s < 7; ++s)
                if (digitSegments[d] & (1 << s))
                    for (const QPoint& p : parts[s])
                        expected.setPixel(p, kLit);
            // Whole images are compared, so one stray or missing pixel fails the digit.
            QVERIFY2(load(QStringLiteral("DIG%1").arg(d)).first == expected,
                     qPrintable(QStringLiteral("DIG%1").arg(d)));
        }
        // The body is every part, unlit, and nothing else.
        QImage expectedBody(56, 75, QImage::Format_RGB32);
        expectedBody.fill(kBackground);
        for (const auto& part : parts)
            for (const QPoint& p : part)
                expectedBody.setPixel(p, kUnlit);
        QVERIFY(body == expectedBody);
    }

    void bitmapsAreSharedAndReloaded() {
        // Counts are compared with this starting value, so the slot does not depend on how many
        // displays exist already.
        const int before = TFixed7Seg::instanceCount();
        {
            TFixed7Seg a(&m_owner);
            TFixed7Seg b(&m_owner);
            QCOMPARE(TFixed7Seg::instanceCount(), before + 2);
        }
        QCOMPARE(TFixed7Seg::instanceCount(), before);
        // The last one released the bitmaps; a new display loads them again.
        auto display = makeDisplay(1, 0);
        // 7 lights the lower right bar but not the bottom one, so these two reads tell a drawn
        // digit from a blank or fully lit cell.
        display->ShowValue(7.0f);
        QCOMPARE(colourAt(*display, 0, SegC), kLit);
        QCOMPARE(colourAt(*display, 0, SegD), kUnlit);
    }
};

QTEST_MAIN(Display7SegTest)
#include "Display7SegTest.moc"
