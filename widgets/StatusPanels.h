#pragma once

#include <QStatusBar>
#include <QStringList>
#include <cstdint>
#include <vector>

class QLabel;

// A status bar of three text panels ("panel0" .. "panel2") without a size grip.
// Panel 2 takes whatever width is left when the window is wider than the three panels. A text
// wider than its panel is shown shortened with "...", whole as tooltip, and every text shown is
// kept in a list of recent messages that the status bar's context menu opens.
class TStatusPanels : public QStatusBar {
    Q_OBJECT
public:
    struct Panel {
        int width;
        Qt::Alignment alignment;
    };
    // How long a held text stands against poll ticks: as long as a device condition is shown.
    static constexpr uint32_t kHoldMs = 3000;
    static constexpr uint32_t kUntilReplaced = UINT32_MAX;
    static constexpr int kRecentMessages = 200;

    TStatusPanels(QWidget* parent, Panel panel0, Panel panel1, Panel panel2);
    // One more fixed panel at the right end ("panel3", ...); returns its number.
    int addPanel(Panel panel);

    void setText(int panel, const QString& text);
    // A text that a poll tick must not wipe before the user has had time to read it: it stands
    // for holdMs (kUntilReplaced: until releaseHeld) against setPollText; setText replaces it.
    void holdText(int panel, const QString& text, uint32_t holdMs = kHoldMs);
    // What a poll tick shows; left out while the panel holds a text.
    void setPollText(int panel, const QString& text);
    // The user acts: held texts may be replaced from now on.
    void releaseHeld();
    // The whole text of a panel, also when it is shown shortened.
    QString text(int panel) const;
    QLabel* label(int panel) const;
    // The texts shown so far, oldest first, each with the time it came ("12:01:05  text").
    const QStringList& recentMessages() const { return m_recent; }
    // A window with the recent messages, as the context menu opens it.
    void showRecentMessages();

    // The millisecond clock of the holds; tests set a clock of their own (null: the system's).
    static void setClock(uint32_t (*clock)());

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void show(int panel, const QString& text);
    bool held(int panel) const;

    QLabel* makePanel(Panel panel);

    std::vector<QLabel*> m_panels;
    std::vector<QString> m_texts;
    std::vector<bool> m_held;
    std::vector<uint32_t> m_heldSince;
    std::vector<uint32_t> m_holdMs;
    QStringList m_recent;
};
