#include "app/MainUnit.h"
#include "app/StartUp.h"
#include "bus/BusState.h"
#include "settings/BusSettings.h"
#include "widgets/StatusPanels.h"

#include <QAction>
#include <QCheckBox>
#include <QtTest>

// Open, scan, switch an output and close on the simulated bus (every port without an entry in
// the port map is simulated).
class BusTest : public QObject {
    Q_OBJECT
private slots:
    void openScanOutputsClose();
};

void BusTest::openScanOutputsClose() {
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    AppWindows windows;
    BusSettings.ScanVec = {};
    for (int a : {1, 6, 15})
        BusSettings.ScanVec[size_t(a)] = true;

    TMain_Form& m = *Main_Form;
    m.show();
    m.mdb_open->trigger();
    const QString okText = m.status->text(2);
    QVERIFY(!okText.isEmpty());
    m.WaitForScan();
    QCoreApplication::sendPostedEvents();
    QVERIFY(BusOpen);
    QCOMPARE(m.status->text(0), QString("Bus active"));
    QCOMPARE(m.dev_chg->text(), QString("Change &Giver\tQVX"));
    QVERIFY(m.dev_chg->isEnabled());
    QVERIFY(m.dev_blv->text().startsWith("&Bill Validator\t"));
    QVERIFY(m.dev_tevo->text().startsWith("&Coin Validator\t"));

    // The simulated interface has outputs, so switching one reports success.
    m.out01->click();
    QCOMPARE(m.status->text(2), okText);

    m.mdb_close->trigger();
    QVERIFY(!BusOpen);
    QCOMPARE(m.status->text(0), QString("Bus inactive"));
    QCOMPARE(m.dev_chg->text(), QString("Change &Giver"));
    QVERIFY(!m.out01->isChecked());
}

QTEST_MAIN(BusTest)
#include "BusTest.moc"
