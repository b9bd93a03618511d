/*
 * Draws a row of lamps for the interface's output bits, with a note below them when there are no
 * bits to show. New state comes in through showOutputs, which turns the optional byte into an
 * enabled flag and an on flag per lamp; each lamp paints itself from those two. The constructor
 * calls it once without outputs, so the box starts grey with the closed-bus note.
 */
#include "debugwin/AuxOutputsView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace ravlok::debugwin {

namespace {
constexpr int kLampDiameter = 14;
}

AuxLamp::AuxLamp(const QString& caption, QWidget* parent) : QWidget(parent), m_caption(caption) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void AuxLamp::setOn(bool on) {
    // showOutputs sets all lamps each time it runs, so an unchanged lamp must not cost a repaint.
    if (on == m_on)
        return;
    m_on = on;
    update();
}

QSize AuxLamp::sizeHint() const {
    const QFontMetrics fm(font());
    // Keep in step with paintEvent, which starts the caption 6 pixels after the lamp; the size
    // policy is fixed, so a smaller hint would cut the text.
    return {kLampDiameter + 6 + fm.horizontalAdvance(m_caption) + 2,
            std::max(kLampDiameter, fm.height()) + 4};
}

void AuxLamp::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int y = (height() - kLampDiameter) / 2;
    const QRectF lamp(1, y, kLampDiameter, kLampDiameter);
    QColor fill;
    if (!isEnabled())
        fill = palette().color(QPalette::Disabled, QPalette::Window).darker(110);
    else
        fill = m_on ? QColor(0x2e, 0xc2, 0x4a) : QColor(0x3a, 0x3a, 0x3a);
    p.setPen(QPen(fill.darker(160), 1));
    p.setBrush(fill);
    p.drawEllipse(lamp);
    if (m_on && isEnabled()) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 110));
        p.drawEllipse(QRectF(lamp.x() + 3, lamp.y() + 2, 5, 4));
    }
    p.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    p.drawText(QRect(kLampDiameter + 6, 0, width() - kLampDiameter - 6, height()),
               Qt::AlignLeft | Qt::AlignVCenter, m_caption);
}

AuxOutputsView::AuxOutputsView(QWidget* parent) : QGroupBox(tr("Auxiliary outputs"), parent) {
    setObjectName(QStringLiteral("auxOutputs"));
    auto* column = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    for (int i = 0; i < kOutputs; ++i) {
        m_lamps[static_cast<size_t>(i)] = new AuxLamp(tr("Out %1").arg(i + 1), this);
        m_lamps[static_cast<size_t>(i)]->setObjectName(QStringLiteral("auxOut%1").arg(i + 1));
        row->addWidget(m_lamps[static_cast<size_t>(i)]);
    }
    row->addStretch();
    column->addLayout(row);
    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("auxNote"));
    m_note->setWordWrap(true);
    column->addWidget(m_note);
    showOutputs(std::nullopt, false);
}

void AuxOutputsView::showOutputs(std::optional<uint8_t> outputs, bool busOpen) {
    for (int i = 0; i < kOutputs; ++i) {
        AuxLamp* lamp = m_lamps[static_cast<size_t>(i)];
        lamp->setEnabled(outputs.has_value());
        // Bit i belongs to lamp i: 0x05 lights the first and the third. Without a value the &&
        // stops before the dereference and the lamp goes off.
        lamp->setOn(outputs && (*outputs & (1u << i)));
    }
    if (outputs) {
        m_note->hide();
        return;
    }
    m_note->setText(busOpen ? tr("This interface has no auxiliary outputs.")
                            : tr("The bus is closed."));
    m_note->show();
}

} // namespace ravlok::debugwin
