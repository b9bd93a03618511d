// The line the bus runs on, in the main window's fourth panel, and what becomes of it: a line
// that fails is said at once, and so is its return, which the library brings about by itself.
#include "app/MainUnit.h"
#include "bus/BusState.h"

#include "Ravlok32.h"
#include "settings/BusSettings.h"
#include "widgets/StatusPanels.h"

#include <QLabel>
#include <QTimer>

namespace {
// How often the main window looks at the line while the bus is open.
constexpr int kLineWatchMs = 500;

QString lineText(const TMDBBusState& state) {
    const QString line =
        QString::fromLatin1(state.Line, int(qstrnlen(state.Line, sizeof state.Line)));
    // "COM2: simulated bus" fits the panel where "COM2 = sim" says less.
    if (state.Simulated)
        return line.section(QStringLiteral(" = "), 0, 0) + QStringLiteral(": simulated bus");
    return line;
}
} // namespace

void TMain_Form::buildLinePanel() {
    m_linePanel = status->addPanel({150, Qt::AlignLeft});
    m_lineWatch = new QTimer(this);
    m_lineWatch->setInterval(kLineWatchMs);
    connect(m_lineWatch, &QTimer::timeout, this, &TMain_Form::WatchLine);
    ShowLine();
}

void TMain_Form::ShowLine() {
    if (!BusOpen) {
        m_lineWatch->stop();
        m_lineLost = false;
        status->setText(m_linePanel, QStringLiteral("COM%1").arg(BusSettings.ComPort));
        status->label(m_linePanel)->setStyleSheet(QString());
        return;
    }
    TMDBBusState state{};
    if (GetMDBBusState(&state) == 0 && state.Open) {
        status->setText(m_linePanel, lineText(state));
        m_reconnects = state.Reconnects;
    }
    m_lineWatch->start();
}

void TMain_Form::WatchLine() {
    TMDBBusState state{};
    if (!BusOpen || GetMDBBusState(&state) != 0 || !state.Open)
        return;
    const QString why = QString::fromLatin1(state.Why, int(qstrnlen(state.Why, sizeof state.Why)));
    QLabel* panel = status->label(m_linePanel);
    if (state.LinkLost) {
        m_lineLost = true;
        panel->setStyleSheet(QStringLiteral("color: rgb(192, 0, 0);"));
        status->setText(m_linePanel, QStringLiteral("LOST: ") + lineText(state));
        status->setText(2, QStringLiteral("Bus link lost: %1. Reconnecting (%2 tries so far); the "
                                          "credit is kept")
                               .arg(why.isEmpty() ? QStringLiteral("the line failed") : why)
                               .arg(state.Attempts));
        return;
    }
    if (m_lineLost || state.Reconnects != m_reconnects) {
        m_lineLost = false;
        m_reconnects = state.Reconnects;
        panel->setStyleSheet(QString());
        status->setText(m_linePanel, lineText(state));
        status->setText(2, QStringLiteral("Bus link back: the devices were set up again, the "
                                          "credit is kept"));
    }
}

void TMain_Form::ShowScanOutcome() {
    bool scanned = false;
    for (int a = 0; a < 16; ++a) {
        if (MDBDeviceTable[a].Present)
            return;
        scanned = scanned || BusSettings.ScanVec[size_t(a)];
    }
    status->setText(2, scanned ? QStringLiteral("No device answered: check the cable, the bus "
                                                "power and the scan addresses (Configuration > "
                                                "Setup)")
                               : QStringLiteral("No device answered: no address is set to be "
                                                "scanned (Configuration > Setup)"));
}
