/*
 * Turns a value into right-aligned text, composes that text cell by cell in FCanvas and copies the
 * canvas to the widget. ShowValue stores the text, DrawDigits paints it and present puts it on the
 * screen at once; a paint event from elsewhere first redraws the canvas from FText. SetDigits has
 * to run before the others have an effect, as it creates the canvas and sets the limit for
 * SetDecimals.
 */
#include "widgets/Display7Seg.h"

#include <QPainter>
#include <QtDebug>
#include <cmath>
#include <memory>

// Outside any namespace: the macro declares a function of the generated resource code.
static void registerSevenSegBitmaps() {
    Q_INIT_RESOURCE(sevenseg);
}

namespace {

// The cell bitmaps, loaded by the first instance and released by the last.
struct SharedBitmaps {
    QImage body;
    std::array<QImage, 9> segments; // SEG1 .. SEG9, background made transparent
    std::array<QImage, 10> digits;  // DIG0 .. DIG9
    QSize cell;
};

std::unique_ptr<SharedBitmaps> Bitmaps;
int InstanceCount = 0;

QImage loadOpaque(const QString& name) {
    QImage image(QStringLiteral(":/sevenseg/") + name);
    if (image.isNull())
        qWarning("seven-segment bitmap %s is missing", qPrintable(name));
    return image.convertToFormat(QImage::Format_RGB32);
}

// The colour of the lower-left pixel is the background and is left out.
QImage loadTransparent(const QString& name) {
    QImage image = loadOpaque(name);
    if (image.isNull())
        return image;
    const QRgb background = image.pixel(0, image.height() - 1);
    // Both formats hold full alpha at this point, so the comparison with background below matches
    // on colour alone.
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (line[x] == background)
                line[x] = qRgba(0, 0, 0, 0);
        }
    }
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

std::unique_ptr<SharedBitmaps> loadBitmaps() {
    static const bool registered = (registerSevenSegBitmaps(), true);
    (void)registered;
    auto bitmaps = std::make_unique<SharedBitmaps>();
    bitmaps->body = loadOpaque(QStringLiteral("SEVSEG_BODY"));
    for (int i = 0; i < 9; ++i)
        bitmaps->segments[i] = loadTransparent(QStringLiteral("SEG%1").arg(i + 1));
    for (int i = 0; i < 10; ++i)
        bitmaps->digits[i] = loadOpaque(QStringLiteral("DIG%1").arg(i));
    bitmaps->cell = bitmaps->body.isNull() ? QSize(TFixed7Seg::CellWidth, TFixed7Seg::CellHeight)
                                           : bitmaps->body.size();
    return bitmaps;
}

// Exact match, case included: 'd' gives 0x5E, but 'D' is not in the table and gives 0, a dark
// cell.
int segmentMask(QChar ch) {
    int mask = 0;
    for (const SegmentEntry& entry : SegmentTable) {
        if (ch == QLatin1Char(entry.ch))
            mask |= entry.mask;
    }
    return mask;
}

} // namespace

TFixed7Seg::TFixed7Seg(QWidget* owner) : QWidget(owner) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    hide();
    // Loading has to come before resize, which reads the cell height from the bitmaps that the
    // first instance brings in.
    if (InstanceCount == 0)
        Bitmaps = loadBitmaps();
    resize(0, Bitmaps->cell.height());
    ++InstanceCount;
}

TFixed7Seg::~TFixed7Seg() {
    if (InstanceCount > 0 && --InstanceCount == 0)
        Bitmaps.reset();
}

int TFixed7Seg::instanceCount() {
    return InstanceCount;
}

void TFixed7Seg::SetActive(bool on) {
    FActive = on;
    DrawDigits();
}

// Values outside 0 to FDigits - 1 are ignored and the old one stays; with 5 digits the highest is
// 4.
void TFixed7Seg::SetDecimals(int n) {
    if (n >= 0 && n < FDigits)
        FDecimals = n;
}

void TFixed7Seg::SetDigits(int n) {
    FDigits = n;
    const int width = CellWidth * std::max(n, 0);
    resize(width, height());
    FCanvas = QImage(std::max(width, 1), std::max(height(), 1), QImage::Format_RGB32);
    FCanvas.fill(Qt::black);
    FText = QString(std::max(n, 0), QLatin1Char(' '));
    // Fewer cells than decimal places would put the point outside the display.
    if (FDecimals >= std::max(n, 1))
        FDecimals = 0;
}

void TFixed7Seg::ShowDisplay() {
    show();
    DrawDigits();
}

// The text holds no point, DrawDigits adds it. 12.5 on 5 digits with 2 decimals scales to 1250 and
// gives one blank and 1250; 0.05 gives 005, zero-filled so that a digit stands before the point.
QString TFixed7Seg::FormatValue(float v, int digits, int decimals) {
    const int width = decimals + 1;
    const double scaled = std::nearbyint(double(v) * std::pow(10.0, decimals)); // half to even
    QString text;
    // 2^63 and beyond, infinities and NaN have no integer form.
    const bool representable = std::isfinite(scaled) && std::abs(scaled) < 9.2233720368547758e18;
    const uint64_t magnitude = representable ? uint64_t(std::abs(scaled)) : 0;
    // Zero is handled apart so that a small negative value, such as -0.001 with 2 decimals, shows
    // 000 without a minus sign.
    if (representable && magnitude == 0) {
        text = QString(width, QLatin1Char('0'));
    } else {
        if (representable) {
            text = QString::number(magnitude).rightJustified(width, QLatin1Char('0'));
            if (v < 0)
                text.prepend(QLatin1Char('-'));
        }
        // The minus sign takes a cell too: -12.5 with 2 decimals needs 5, so on 4 digits it
        // becomes EEEE.
        if (!representable || text.size() > digits)
            text = digits > 4 ? QStringLiteral("Error") : QString(std::max(digits, 0), 'E');
    }
    return text.rightJustified(digits, QLatin1Char(' '));
}

void TFixed7Seg::ShowValue(float v) {
    FText = FormatValue(v, FDigits, FDecimals);
    DrawDigits();
}

void TFixed7Seg::Paint() {
    if (!isHidden())
        DrawDigits();
}

// FText does not learn of this cell, so the next DrawDigits paints the stored text over it.
void TFixed7Seg::DrawCell(int x, int y, QChar ch, int flags) {
    if (FCanvas.isNull())
        return;
    {
        QPainter painter(&FCanvas);
        drawCell(painter, x, y, ch, flags);
    }
    if (!m_inPaintEvent)
        present();
}

void TFixed7Seg::drawCell(QPainter& painter, int x, int y, QChar ch, int flags) {
    const QRect cell(x, y, int(std::lround(CellWidth * FScaleX)),
                     int(std::lround(Bitmaps->cell.height() * FScaleY)));
    if (ch >= QLatin1Char('0') && ch <= QLatin1Char('9')) {
        painter.drawImage(cell, Bitmaps->digits[ch.unicode() - '0']);
    } else {
        painter.drawImage(cell, Bitmaps->body);
        flags |= segmentMask(ch);
        for (int bit = 0; bit < 7; ++bit) {
            if (flags & (1 << bit))
                painter.drawImage(cell, Bitmaps->segments[bit]);
        }
    }
    if (flags & 0x80)
        painter.drawImage(cell, Bitmaps->segments[7]);
    if (flags & 0x100)
        painter.drawImage(cell, Bitmaps->segments[8]);
}

void TFixed7Seg::DrawDigits() {
    if (FDigits < 1 || FCanvas.isNull())
        return;
    const int w = int(std::lround(CellWidth * FScaleX));
    int x = (FDigits - 1) * w; // the canvas is the control's own: its left edge is Left
    const int y = 0;
    {
        QPainter painter(&FCanvas);
        for (int i = FDigits; i >= 1; --i) {
            const QChar c = i <= FText.size() ? FText.at(i - 1) : QLatin1Char(' ');
            // The point goes to the cell FDecimals places from the right: 5 digits and 2 decimals
            // give i = 3. Only a digit carries it, so Error and blanks show none.
            const bool isDigit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
            // An inactive display draws dark cells but keeps FText, so SetActive(true) brings the
            // text back.
            if (!FActive)
                drawCell(painter, x, y, QLatin1Char(' '), 0);
            else if (FDecimals != 0 && FDigits - i == FDecimals && isDigit)
                drawCell(painter, x, y, c, 0x80);
            else
                drawCell(painter, x, y, c, 0);
            x -= w;
        }
    }
    if (!m_inPaintEvent)
        present();
}

void TFixed7Seg::present() {
    if (!isVisible())
        return;
    // repaint runs paintEvent before it returns; the flag tells it that the canvas is current and
    // only needs copying.
    m_presenting = true;
    repaint();
    m_presenting = false;
}

void TFixed7Seg::paintEvent(QPaintEvent*) {
    if (!m_presenting) {
        // Stops DrawDigits from calling present, which would repaint from inside the paint event.
        m_inPaintEvent = true;
        Paint();
        m_inPaintEvent = false;
    }
    QPainter painter(this);
    painter.drawImage(0, 0, FCanvas);
}
