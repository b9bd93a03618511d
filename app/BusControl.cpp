// Bus open, close and reset, and the device scan that follows a successful open.
#include "app/MainUnit.h"
#include "bus/BusEvents.h"
#include "bus/BusState.h"

#include "Ravlok32.h"
#include "platform/Messages.h"
#include "settings/BusSettings.h"
#include "widgets/Display7Seg.h"
#include "widgets/StatusPanels.h"
#include "widgets/Texts.h"

#include <QCheckBox>
#include <QMenu>

void TMain_Form::mdb_openClick() {
    GetMDBCredit(nullptr, -1);
    const int32_t r = OpenMDB(BusSettings.ComPort);
    status->setText(2, ResultText(r));
    if (r != 0)
        return;

    BusOpen = true;
    if (display)
        display->SetActive(true);
    PostToMain(MSG_CREDIT);
    mdb_open->setEnabled(false);
    mdb_reset->setEnabled(true);
    mdb_close->setEnabled(true);
    MCoinStat->setEnabled(true);
    MBillStat->setEnabled(true);
    GetMDBCredit(nullptr, -1);
    GetMDBCoinStat(nullptr, -1);
    for (QCheckBox* box : {out00, out01, out02, out03})
        box->setEnabled(true);
    for (QCheckBox* box : {out00, out01, out02, out03})
        box->setChecked(false);
    MDBdevices->setEnabled(false);
    status->setText(0, QStringLiteral("Scanning..."));
    ShowLine();

    m_scan.start(BusSettings.ScanVec);
}

void TMain_Form::mdb_closeClick() {
    // Whatever a scan still reports belongs to the bus that is closed now: drop it.
    const bool scanning = m_scan.running();
    m_scan.drop();

    const int32_t r = CloseMDB();
    status->setText(2, ResultText(r));
    dev_tevo->setEnabled(false);
    dev_chg->setEnabled(false);
    dev_blv->setEnabled(false);
    dev_csl->setEnabled(false);
    dev_csl2->setEnabled(false);
    mdb_open->setEnabled(true);
    mdb_close->setEnabled(false);
    mdb_reset->setEnabled(false);
    MCoinStat->setEnabled(false);
    MBillStat->setEnabled(false);
    // Each box that was on runs the outputs routine once more, now on the closed bus.
    for (QCheckBox* box : {out00, out01, out02, out03})
        box->setChecked(false);
    for (QCheckBox* box : {out00, out01, out02, out03})
        box->setEnabled(false);
    BusOpen = false;
    ResetDeviceCaptions();
    if (display)
        display->SetActive(false);
    status->setText(0, QStringLiteral("Bus inactive"));
    ShowLine();
    // The windows left open lost their devices with the bus.
    emit BusEvents::instance().closed();

    // Closed during the scan: its last steps are dropped, so do here what they would have
    // undone, and the window shows the plain closed state.
    if (scanning) {
        status->setText(1, QString());
        MDBdevices->setEnabled(true);
    }
}

void TMain_Form::mdb_resetClick() {
    status->setText(2, ResultText(ResetMDBDevices()));
}

void TMain_Form::WaitForScan() {
    m_scan.wait();
}

QAction* TMain_Form::deviceItem(int address) const {
    switch (address) {
    case 1:
        return dev_chg;
    case 6:
        return dev_blv;
    case 15:
        return dev_tevo;
    case 2:
        return dev_csl;
    case 12:
        return dev_csl2;
    default:
        return nullptr;
    }
}

const char* TMain_Form::baseCaption(int address) const {
    switch (address) {
    case 1:
        return kBaseCaptionChg;
    case 6:
        return kBaseCaptionBlv;
    case 2:
        return kBaseCaptionCsl;
    case 12:
        return kBaseCaptionCsl2;
    default:
        return kBaseCaptionTevo;
    }
}

void TMain_Form::connectScan() {
    connect(&m_scan, &BusScan::probing, this, [this](int address) {
        status->setText(1, QStringLiteral("%1").arg(address, 2, 10, QLatin1Char('0')));
    });
    connect(&m_scan, &BusScan::found, this,
            [this](int address, bool usable, const QString& manufacturer) {
                QAction* item = deviceItem(address);
                if (!item)
                    return;
                if (usable)
                    item->setEnabled(true);
                // The current caption is the base one, since every close restores those.
                item->setText(QString::fromLatin1(baseCaption(address)) + QLatin1Char('\t') +
                              manufacturer);
            });
    connect(&m_scan, &BusScan::finished, this, [this] {
        status->setText(1, QString());
        status->setText(0, QStringLiteral("Bus active"));
        MDBdevices->setEnabled(true);
        ShowScanOutcome();
    });
}
