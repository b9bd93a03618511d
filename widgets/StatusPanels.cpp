/*
 * Builds the bar's labels and decides which text each one shows. Texts set directly, held or
 * coming from a poll end up in show(), which updates the stored text, the shortened label, the
 * tooltip and the recent list. A poll text gets there only when no hold is running on its panel. A
 * panel's number is its index into several parallel vectors, so these must grow together.
 */
#include "widgets/StatusPanels.h"

#include "platform/Ticks.h"

#include <QContextMenuEvent>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QTime>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Shared by every status bar in the program; null means TickCount().
uint32_t (*g_clock)() = nullptr;

uint32_t now() {
    return g_clock ? g_clock() : TickCount();
}

// A panel that shortens a text too wide for it with "..." rather than cutting it off.
class ElidingLabel : public QLabel {
public:
    using QLabel::QLabel;
    void setWholeText(const QString& text) {
        m_whole = text;
        refresh();
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        refresh();
    }

private:
    void refresh() {
        // A label that has no usable width yet gives zero or less here; the whole text is then set
        // and shortened at the next resize.
        const int room = contentsRect().width() - 2 * margin() - 4;
        QLabel::setText(room > 0 ? fontMetrics().elidedText(m_whole, Qt::ElideRight, room)
                                 : m_whole);
    }
    QString m_whole;
};

} // namespace

TStatusPanels::TStatusPanels(QWidget* parent, Panel panel0, Panel panel1, Panel panel2)
    : QStatusBar(parent) {
    setObjectName(QStringLiteral("status"));
    setSizeGripEnabled(false);
    for (const Panel& p : {panel0, panel1, panel2})
        makePanel(p);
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

// Adds one entry to each per-panel vector. The name uses the size before the push, so the first
// label is "panel0". show() casts the labels to ElidingLabel, so m_panels may only be filled here.
QLabel* TStatusPanels::makePanel(Panel panel) {
    auto* label = new ElidingLabel(this);
    label->setObjectName(QStringLiteral("panel%1").arg(m_panels.size()));
    label->setAlignment(panel.alignment | Qt::AlignVCenter);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_panels.push_back(label);
    m_texts.emplace_back();
    m_held.push_back(false);
    m_heldSince.push_back(0);
    m_holdMs.push_back(0);
    return label;
}

int TStatusPanels::addPanel(Panel panel) {
    QLabel* label = makePanel(panel);
    label->setFixedWidth(panel.width);
    addPermanentWidget(label);
    return int(m_panels.size()) - 1;
}

void TStatusPanels::setClock(uint32_t (*clock)()) {
    g_clock = clock;
}

QLabel* TStatusPanels::label(int panel) const {
    return panel >= 0 && panel < int(m_panels.size()) ? m_panels[size_t(panel)] : nullptr;
}

// Does not check the index; callers test it with label() first.
void TStatusPanels::show(int panel, const QString& text) {
    m_texts[size_t(panel)] = text;
    static_cast<ElidingLabel*>(m_panels[size_t(panel)])->setWholeText(text);
    m_panels[size_t(panel)]->setToolTip(text);
    // Entries begin with a time, so only the end is compared: a poll repeating "Ready" after
    // "12:01:05  Ready" adds no line.
    if (text.isEmpty() || (!m_recent.isEmpty() && m_recent.back().endsWith(text)))
        return;
    m_recent << QTime::currentTime().toString(QStringLiteral("HH:mm:ss  ")) + text;
    if (m_recent.size() > kRecentMessages)
        m_recent.removeFirst();
}

bool TStatusPanels::held(int panel) const {
    const size_t p = size_t(panel);
    if (!m_held[p])
        return false;
    // Unsigned subtraction survives the clock's wrap: held since 0xFFFFFF00 and now 0x100 gives
    // 0x200, or 512 ms, still under 3000. A holdMs of 0 holds nothing.
    return m_holdMs[p] == kUntilReplaced || uint32_t(now() - m_heldSince[p]) < m_holdMs[p];
}

void TStatusPanels::setText(int panel, const QString& text) {
    if (!label(panel))
        return;
    m_held[size_t(panel)] = false;
    show(panel, text);
}

void TStatusPanels::holdText(int panel, const QString& text, uint32_t holdMs) {
    if (!label(panel))
        return;
    show(panel, text);
    m_held[size_t(panel)] = true;
    m_heldSince[size_t(panel)] = now();
    m_holdMs[size_t(panel)] = holdMs;
}

void TStatusPanels::setPollText(int panel, const QString& text) {
    if (!label(panel) || held(panel))
        return;
    // Going through setText also clears the flag of a hold that has run out.
    setText(panel, text);
}

void TStatusPanels::releaseHeld() {
    // The texts stay on screen; only their protection ends.
    std::fill(m_held.begin(), m_held.end(), false);
}

QString TStatusPanels::text(int panel) const {
    return label(panel) ? m_texts[size_t(panel)] : QString();
}

void TStatusPanels::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    menu.addAction(QStringLiteral("Recent messages..."), this, &TStatusPanels::showRecentMessages);
    menu.exec(event->globalPos());
}

// Shows a copy of the list as it is now, so later messages don't appear in an open window. The
// dialog is not modal and deletes itself when closed.
void TStatusPanels::showRecentMessages() {
    auto* dialog = new QDialog(window());
    dialog->setObjectName(QStringLiteral("recentMessages"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(window()->windowTitle().trimmed() + QStringLiteral(": messages"));
    auto* layout = new QVBoxLayout(dialog);
    auto* list = new QPlainTextEdit(dialog);
    list->setReadOnly(true);
    list->setLineWrapMode(QPlainTextEdit::NoWrap);
    list->setPlainText(m_recent.join(QLatin1Char('\n')));
    // Scrolls to the newest message, which is last.
    list->moveCursor(QTextCursor::End);
    layout->addWidget(list);
    dialog->resize(640, 320);
    dialog->show();
}
