#pragma once

#include <QImage>
#include <QString>
#include <QWidget>
#include <array>

// A row of seven-segment LED cells showing a short text, usually a money amount.
//
// The control is a small child of the window that holds it, placed with move() (Left, Top).
// Every change is drawn at once into FCanvas and put on the screen straight away, so what the
// user sees and the canvas always match. Each cell is composed from bitmaps that all instances
// share: a lit digit is one bitmap, anything else is the dark body with lit segments over it.
class QPainter;

class TFixed7Seg : public QWidget {
    Q_OBJECT
public:
    explicit TFixed7Seg(QWidget* owner);
    ~TFixed7Seg() override;

    void SetActive(bool on);
    void SetDecimals(int n);
    void SetDigits(int n);
    void ShowDisplay();
    void ShowValue(float v);
    void Paint();

    // One cell at (x, y) of the canvas; flags bit 7 adds the decimal point, bit 8 the upper dot.
    void DrawCell(int x, int y, QChar ch, int flags);
    void DrawDigits();

    QString text() const { return FText; }
    bool active() const { return FActive; }
    int digits() const { return FDigits; }
    int decimals() const { return FDecimals; }
    const QImage& canvas() const { return FCanvas; }

    // The text ShowValue puts on `digits` cells with `decimals` places.
    static QString FormatValue(float v, int digits, int decimals);

    // Instances alive; the bitmaps are loaded while it is above 0.
    static int instanceCount();

    static constexpr int CellWidth = 56;
    static constexpr int CellHeight = 75;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void drawCell(QPainter& painter, int x, int y, QChar ch, int flags);
    void present();

    QString FText;
    bool FActive = true;
    int FDigits = 0;
    int FDecimals = 0;
    QImage FCanvas;
    float FScaleX = 1.0f;
    float FScaleY = 1.0f;

    bool m_inPaintEvent = false;
    bool m_presenting = false;
};

// Characters other than digits that light segments: bit 0 = a ... bit 6 = g, bit 7 the decimal
// point, bit 8 the upper-left dot.
struct SegmentEntry {
    char ch;
    int mask;
};
inline constexpr std::array<SegmentEntry, 10> SegmentTable{{
    {'A', 0x77},
    {'B', 0x7C},
    {'C', 0x39},
    {'d', 0x5E},
    {'E', 0x79},
    {'F', 0x31}, // no middle bar
    {'r', 0x50},
    {'o', 0x5C},
    {'-', 0x40},
    {' ', 0x00},
}};
