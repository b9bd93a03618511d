/*
 * Lays out and fills a window of sixteen value, count and total rows, plus overall totals and
 * rejects. The Kind given to the constructor decides the texts, the function that reads the
 * counters and the message that refreshes them. Data takes one path: readStat fills m_stat, then
 * ShowStat copies m_stat into the fields. Showing the window, the refresh message and the clear
 * button each run those two steps in that order.
 */
#include "statistics/StatWindow.h"

#include "widgets/Fields.h"
#include "widgets/FormBehaviour.h"
#include "widgets/Texts.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {
// Statistics always show two decimals, whatever the devices use.
constexpr int kDecimals = 2;
constexpr Qt::Alignment kRight = Qt::AlignRight | Qt::AlignVCenter;

// Pads with a zero, 7 becoming "07", for both the row labels and the fields' object names.
QString twoDigits(int n) {
    return QString("%1").arg(n, 2, 10, QChar('0'));
}

QLineEdit* statField(QWidget* parent, const QString& name) {
    QLineEdit* f = makeReadOnlyField(parent, name, kRight);
    // Counts get the narrow width and amounts the wide one: "Fcnt07" and "Freject" are 60 wide,
    // "Fval07" and "Ftotval" 90.
    f->setFixedWidth(name.startsWith("Fcnt") || name == "Ftotcnt" || name == "Freject" ? 60 : 90);
    return f;
}
} // namespace

TStatWindow::TStatWindow(const Kind& kind, QWidget* parent)
    : QWidget(parent, Qt::Window), m_kind(kind) {
    setObjectName(kind.objectName);
    setWindowTitle(kind.caption);

    auto* halves = new QHBoxLayout;
    halves->setSpacing(24);
    std::array<QGridLayout*, 2> grids{};
    for (int half = 0; half < 2; ++half) {
        auto* grid = new QGridLayout;
        grid->setHorizontalSpacing(6);
        grid->setVerticalSpacing(3);
        const char* headings[] = {kind.heading, "Number", "Value"};
        for (int c = 0; c < 3; ++c)
            grid->addWidget(new QLabel(headings[c], this), 0, c + 1, Qt::AlignCenter);
        for (int row = 0; row < 8; ++row) {
            // Numbers run down the left half and then the right: half 1, row 3 is entry 11. Grid
            // row 0 holds the headings, hence row + 1 for the cells.
            const int n = half * 8 + row;
            grid->addWidget(new QLabel(twoDigits(n), this), row + 1, 0);
            Fcv[n] = statField(this, "Fcv" + twoDigits(n));
            Fcnt[n] = statField(this, "Fcnt" + twoDigits(n));
            Fval[n] = statField(this, "Fval" + twoDigits(n));
            grid->addWidget(Fcv[n], row + 1, 1);
            grid->addWidget(Fcnt[n], row + 1, 2);
            grid->addWidget(Fval[n], row + 1, 3);
        }
        grids[half] = grid;
        // Both halves start at the top, whatever stands under the left one.
        halves->addLayout(grid);
        halves->setAlignment(grid, Qt::AlignTop);
    }

    // Totals and rejects stand under the left half's "Number" and "Value" columns.
    QGridLayout* left = grids[0];
    Ftotcnt = statField(this, "Ftotcnt");
    Ftotval = statField(this, "Ftotval");
    Freject = statField(this, "Freject");
    // Grid rows 1 to 8 hold the entries and row 9 is a gap, so the totals start at 10. The label
    // spans the number and unit value columns, which puts the sums under their own columns.
    left->addWidget(new QLabel("total", this), 10, 0, 1, 2, kRight);
    left->addWidget(Ftotcnt, 10, 2);
    left->addWidget(Ftotval, 10, 3);
    left->addWidget(new QLabel("Reject", this), 11, 0, 1, 2, kRight);
    left->addWidget(Freject, 11, 2);
    left->setRowMinimumHeight(9, 8);

    // The mnemonic is on the l because Close already takes Alt+C.
    Fclear = new QPushButton("C&lear", this);
    Fclear->setObjectName("Fclear");
    CloseStatForm = new QPushButton("&Close", this);
    CloseStatForm->setObjectName("CloseStatForm");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Fclear);
    buttons->addWidget(CloseStatForm);

    auto* outer = new QVBoxLayout(this);
    outer->addLayout(halves);
    outer->addLayout(buttons);

    connect(Fclear, &QPushButton::clicked, this, &TStatWindow::FclearClick);
    connect(CloseStatForm, &QPushButton::clicked, this, &TStatWindow::CloseStatFormClick);

    setupFixedWindow(this, true);
}

// Changes m_stat and leaves the fields alone; ShowStat must follow for the new figures to be seen.
void TStatWindow::readStat() {
    m_kind.readStat(&m_stat, 0);
}

void TStatWindow::ShowStat() {
    // Counts of 2147483647 and 1 would give a total of -2147483648.
    int32_t totalCount = 0;
    double totalValue = 0;
    // Shows what m_stat holds without reading the counters, so callers run readStat first. The
    // totals are summed here from the sixteen entries; the rejects are a separate figure and not
    // part of them.
    for (int n = 0; n < 16; ++n) {
        Fcv[n]->setText(MoneyText(m_stat.UnitValue[n], kDecimals));
        Fcnt[n]->setText(QString::number(m_stat.Count[n]));
        Fval[n]->setText(MoneyText(m_stat.TotalValue[n], kDecimals));
        // Wraps like the 32-bit sum it is, rather than overflowing.
        totalCount = int32_t(uint32_t(totalCount) + uint32_t(m_stat.Count[n]));
        totalValue += m_stat.TotalValue[n];
    }
    Ftotcnt->setText(QString::number(totalCount));
    Ftotval->setText(MoneyText(totalValue, kDecimals));
    Freject->setText(QString::number(m_stat.Rejects));
}

void TStatWindow::HandleMessage(int message, bool& handled) {
    // A message meant for another window leaves handled as it was.
    if (message != m_kind.refreshMessage)
        return;
    readStat();
    ShowStat();
    handled = true;
}

void TStatWindow::FormShow() {
    readStat();
    ShowStat();
}

void TStatWindow::FormClose() {
    emit closed();
}

void TStatWindow::FclearClick() {
    // Passes -1 where an ordinary read passes 0. The read after it makes the window show what the
    // counters then hold, not an assumed zero.
    m_kind.readStat(&m_stat, -1);
    readStat();
    ShowStat();
}

void TStatWindow::CloseStatFormClick() {
    FormClose();
    close();
}

void TStatWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Not each show event leads to a fresh read, just those that isNewShowing accepts.
    if (isNewShowing(event))
        FormShow();
}

// Closing from the window frame comes through here without the button, so closed() is emitted for
// that way out as well.
void TStatWindow::closeEvent(QCloseEvent* event) {
    FormClose();
    event->accept();
}
