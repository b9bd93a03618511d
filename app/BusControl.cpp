// Bus open, close and reset, and the device scan that follows a successful open.
#include "app/BusState.h"
#include "app/MainUnit.h"

#include "Ravlok32.h"
#include "platform/Messages.h"
#include "settings/BusSettings.h"
#include "widgets/Display7Seg.h"
#include "widgets/StatusPanels.h"
#include "widgets/Texts.h"

#include <QCheckBox>
#include <QMenu>

namespace {

QString resultText(int32_t code) {
    return QString::fromLocal8Bit(GetMDBErrorMessage(code));
}

} // namespace

void TMain_Form::mdb_openClick() {
    GetMDBCredit(nullptr, -1);
    const int32_t r = OpenMDB(BusSettings.ComPort);
    status->setText(2, resultText(r));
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

    // A scan of an earlier open may still be winding down; it has to end before the next one
    // writes the same table.
    WaitForScan();
    const int generation = ++m_busGeneration;
    m_scanRunning = true;
    m_scan = std::thread(&TMain_Form::ScanBus, this, generation, BusSettings.ScanVec);
}

void TMain_Form::mdb_closeClick() {
    // Whatever a scan still reports belongs to the bus that is closed now: drop it.
    ++m_busGeneration;

    const int32_t r = CloseMDB();
    status->setText(2, resultText(r));
    dev_tevo->setEnabled(false);
    dev_chg->setEnabled(false);
    dev_blv->setEnabled(false);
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

    // Closed during the scan: its last steps are dropped, so do here what they would have
    // undone, and the window shows the plain closed state.
    if (m_scanRunning) {
        m_scanRunning = false;
        status->setText(1, QString());
        MDBdevices->setEnabled(true);
    }
}

void TMain_Form::mdb_resetClick() {
    status->setText(2, resultText(ResetMDBDevices()));
}

void TMain_Form::WaitForScan() {
    if (m_scan.joinable())
        m_scan.join();
}

void TMain_Form::onGuiThread(int generation, std::function<void()> change) {
    QMetaObject::invokeMethod(
        this,
        [this, generation, change = std::move(change)] {
            if (generation == m_busGeneration)
                change();
        },
        Qt::QueuedConnection);
}

// Runs on the scan thread: only CheckMDB and the table are touched here; every change to the
// window is queued to the GUI thread, in order.
void TMain_Form::ScanBus(int generation, std::array<bool, 32> scanVec) {
    for (int a = 15; a >= 0; --a) {
        if (generation != m_busGeneration)
            return; // the bus was closed meanwhile: no point probing further
        if (scanVec[a]) {
            const QString address = QStringLiteral("%1").arg(a, 2, 10, QLatin1Char('0'));
            onGuiThread(generation, [this, address] { status->setText(1, address); });
            CheckMDB(a, &MDBDeviceTable[a]);
        } else {
            MDBDeviceTable[a].Present = 0;
        }
    }

    struct Offer {
        int address;
        QAction* item;
        const char* baseCaption;
    };
    const Offer offers[] = {{15, dev_tevo, kBaseCaptionTevo},
                            {6, dev_blv, kBaseCaptionBlv},
                            {1, dev_chg, kBaseCaptionChg}};
    for (const Offer& offer : offers) {
        const TMDBDevice& entry = MDBDeviceTable[offer.address];
        if (!entry.Present)
            continue;
        QAction* item = offer.item;
        if (entry.Usable)
            onGuiThread(generation, [item] { item->setEnabled(true); });
        const QString caption = QString::fromLatin1(offer.baseCaption) + QLatin1Char('\t') +
                                CharsText(entry.ManufacturerCode, 4);
        onGuiThread(generation, [item, caption] { item->setText(caption); });
    }

    onGuiThread(generation, [this] {
        status->setText(1, QString());
        status->setText(0, QStringLiteral("Bus active"));
        MDBdevices->setEnabled(true);
        m_scanRunning = false;
    });
}
