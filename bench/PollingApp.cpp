#include "bench/PollingApp.h"

#include "Ravlok32.h"
#include "app/MainUnit.h"
#include "billvalidator/HandleBLV.h"
#include "bus/BusState.h"
#include "changer/HandleCHG.h"
#include "coinvalidator/HandleTevo.h"
#include "platform/Messages.h"
#include "settings/BusSettings.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QLocale>
#include <QPushButton>

namespace bench {

PollingApp::PollingApp(int pollMs) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    m_windows = std::make_unique<AppWindows>();
    BusSettings.ScanVec = {};
    for (int address : {1, 6, 15})
        BusSettings.ScanVec[size_t(address)] = true;
    BusSettings.PollInterval = pollMs;
    Main_Form->show();
    Main_Form->mdb_open->trigger();
    Main_Form->WaitForScan();
    QCoreApplication::sendPostedEvents();
    if (!m_config.ok() || !BusOpen) {
        m_fault = "the simulated bus did not open";
        return;
    }
    for (QAction* item : {Main_Form->dev_chg, Main_Form->dev_blv, Main_Form->dev_tevo})
        item->trigger();
    QCoreApplication::processEvents();
    if (!FormCHG->isVisible() || !FormBLV->isVisible() || !FormTevo->isVisible()) {
        m_fault = "a device window did not open";
        return;
    }
    // The changer takes coins once the user has ticked them and pressed "set".
    for (int type = 0; type < 6; ++type)
        FormCHG->Funlock[size_t(type)]->setChecked(true);
    FormCHG->Fsetcurr->click();
    // Polling is switched on as the user does it: the poll box of each window.
    for (QCheckBox* box : {FormCHG->Fdopoll, FormBLV->Fdopoll, FormTevo->Fdopoll})
        if (!box->isChecked())
            box->click();
    if (!FormCHG->Fdopoll->isChecked() || !FormBLV->Fdopoll->isChecked() ||
        !FormTevo->Fdopoll->isChecked()) {
        m_fault = "polling did not start";
        return;
    }
    // On the application, installed last so it sees the messages before the message hook does.
    qApp->installEventFilter(this);
}

PollingApp::~PollingApp() {
    qApp->removeEventFilter(this);
    if (Main_Form) {
        if (BusOpen)
            Main_Form->mdb_close->trigger();
    }
    CloseMDBDebugWin();
    m_windows.reset();
}

QAbstractButton* PollingApp::simButton(const char* name) {
    Main_Form->Mdebugwin->trigger();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("MDBDebugWin")) {
            // Hidden again: its trace view would draw every poll and count into the figures.
            w->hide();
            return w->findChild<QAbstractButton*>(QString::fromLatin1(name));
        }
    return nullptr;
}

bool PollingApp::eventFilter(QObject* watched, QEvent* event) {
    if (watched != Main_Form)
        return QObject::eventFilter(watched, event);
    switch (int(event->type())) {
    case MSG_CHG_TICK:
        ++m_ticks[0];
        break;
    case MSG_BLV_TICK:
        ++m_ticks[1];
        break;
    case MSG_TEVO_TICK:
        ++m_ticks[2];
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace bench
