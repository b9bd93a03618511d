#pragma once

#include <QStatusBar>
#include <array>

class QLabel;

// A status bar of three fixed text panels ("panel0" .. "panel2") without a size grip.
// Panel 2 takes whatever width is left when the window is wider than the three panels, and
// carries its full text as tooltip because it often holds a long library message.
class TStatusPanels : public QStatusBar {
    Q_OBJECT
public:
    struct Panel {
        int width;
        Qt::Alignment alignment;
    };

    TStatusPanels(QWidget* parent, Panel panel0, Panel panel1, Panel panel2);

    void setText(int panel, const QString& text);
    QString text(int panel) const;
    QLabel* label(int panel) const;

private:
    std::array<QLabel*, 3> m_panels{};
};
