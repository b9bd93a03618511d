#include "widgets/StatusPanels.h"

#include <QLabel>

TStatusPanels::TStatusPanels(QWidget* parent, Panel panel0, Panel panel1, Panel panel2)
    : QStatusBar(parent) {
    setObjectName(QStringLiteral("status"));
    setSizeGripEnabled(false);
    const std::array<Panel, 3> panels{panel0, panel1, panel2};
    for (int i = 0; i < 3; ++i) {
        auto* label = new QLabel(this);
        label->setObjectName(QStringLiteral("panel%1").arg(i));
        label->setAlignment(panels[i].alignment | Qt::AlignVCenter);
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        m_panels[i] = label;
    }
    m_panels[0]->setFixedWidth(panel0.width);
    m_panels[1]->setFixedWidth(panel1.width);
    // The last panel holds long messages: it gets its width as a minimum and takes the rest of
    // the bar, and a long text must not widen the window.
    m_panels[2]->setMinimumWidth(panel2.width);
    m_panels[2]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    addWidget(m_panels[0]);
    addWidget(m_panels[1]);
    addWidget(m_panels[2], 1);
}

QLabel* TStatusPanels::label(int panel) const {
    return panel >= 0 && panel < 3 ? m_panels[panel] : nullptr;
}

void TStatusPanels::setText(int panel, const QString& text) {
    if (QLabel* l = label(panel)) {
        l->setText(text);
        l->setToolTip(text);
    }
}

QString TStatusPanels::text(int panel) const {
    const QLabel* l = label(panel);
    return l ? l->text() : QString();
}
