// The bus closed and opened again under device windows that stay open, as the README's advice
// about the scan addresses leads to: a window never looks alive with a device the library no
// longer has, and a coin inserted then is either credited or the window says its device is
// gone. Reopened, the change giver takes coins again with the boxes the window shows.
#include "app/MainUnit.h"
#include "changer/HandleCHG.h"
#include "coinvalidator/HandleTevo.h"
#include "tests/e2e/SimBusApp.h"
#include "widgets/StatusPanels.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

#include <memory>

namespace {
constexpr int kPollMs = 20;
constexpr int kWaitMs = 10000; // generous: two cores shared with builds

bool animationStopped(const DeviceWindow& w) {
    for (QLabel* frame : w.Imgcn)
        if (!frame->isHidden())
            return false;
    return true;
}
} // namespace

class DeviceGoneStoryTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void closeAndOpenLeaveTheWindowsSayingTheirDeviceIsGone();
    void aCoinThenIsNotLostSilently();
    void reopenedTheChangerTakesTheCoinsItsBoxesShow();

private:
    void insertCoin(int type);
    void reopenBus();
    // What the simulator's changer panel says it holds and accepts.
    QString changerState() {
        auto* label = m_app->sim<QLabel>("simChangerState");
        return label ? label->text() : QString();
    }

    std::unique_ptr<SimBusApp> m_app;
};

void DeviceGoneStoryTest::initTestCase() {
    m_app = std::make_unique<SimBusApp>(std::initializer_list<int>{1, 6, 15}, kPollMs);
    QVERIFY2(m_app->isOpen(), qPrintable(Main_Form->status->text(2)));
}

void DeviceGoneStoryTest::cleanupTestCase() {
    m_app.reset();
}

void DeviceGoneStoryTest::insertCoin(int type) {
    auto* coinType = m_app->sim<QSpinBox>("simCoinType");
    QVERIFY(coinType);
    coinType->setValue(type);
    m_app->press("simInsertCoin");
}

void DeviceGoneStoryTest::reopenBus() {
    Main_Form->mdb_close->trigger();
    Main_Form->mdb_open->trigger();
    Main_Form->WaitForScan();
    QCoreApplication::sendPostedEvents();
}

void DeviceGoneStoryTest::closeAndOpenLeaveTheWindowsSayingTheirDeviceIsGone() {
    Main_Form->dev_chg->trigger();
    TFormCHG& w = *FormCHG;
    w.Funlock[3]->setChecked(true);
    w.Fsetcurr->click();
    w.Fdopoll->click();
    insertCoin(3);
    QTRY_COMPARE_WITH_TIMEOUT(SimBusApp::title(), QString("Credit: 0.50"), kWaitMs);
    Main_Form->ClearCredit->click();

    Main_Form->dev_tevo->trigger();
    FormTevo->Fdopoll->click();

    reopenBus();
    for (DeviceWindow* window :
         {static_cast<DeviceWindow*>(&w), static_cast<DeviceWindow*>(FormTevo)}) {
        QVERIFY(window->isVisible());
        QVERIFY(window->deviceGone());
        QCOMPARE(window->status->text(0), QString("Not open"));
        QVERIFY(!window->Freopen->isHidden());
        QVERIFY(animationStopped(*window));
        // Polling stays as the user left it, but it shows nothing of a device it does not have.
        QVERIFY(window->Fdopoll->isChecked());
    }
    // Ticks after the new scan do not bring the animation back.
    const int frame = w.PollFrame;
    QTRY_VERIFY_WITH_TIMEOUT(animationStopped(w) && w.deviceGone(), kWaitMs);
    QCOMPARE(w.PollFrame, frame);
}

void DeviceGoneStoryTest::aCoinThenIsNotLostSilently() {
    TFormCHG& w = *FormCHG;
    // The simulator's panel of the new bus (rebuilt for it): a fresh changer that nobody enabled.
    QTRY_VERIFY_WITH_TIMEOUT(
        changerState().contains("3: 25/") && changerState().contains("accepts 0000"), kWaitMs);
    insertCoin(3);
    // Never neither: the changer gives the coin back (its tube stays as it was), no credit
    // comes, and the window says that its device is not open.
    QTRY_VERIFY_WITH_TIMEOUT(m_app->sim<QLabel>("simChangerState") != nullptr, kWaitMs);
    QVERIFY2(changerState().contains("3: 25/"), qPrintable(changerState()));
    QVERIFY2(changerState().contains("accepts 0000"), qPrintable(changerState()));
    QCOMPARE(SimBusApp::title(), QString("velt MDB Tester"));
    QVERIFY(w.deviceGone());
    QCOMPARE(w.status->text(0), QString("Not open"));
}

void DeviceGoneStoryTest::reopenedTheChangerTakesTheCoinsItsBoxesShow() {
    TFormCHG& w = *FormCHG;
    w.Freopen->click();
    QVERIFY(!w.deviceGone());
    QVERIFY(w.Freopen->isHidden());
    QVERIFY(w.Funlock[3]->isChecked()); // and the changer was told so
    QVERIFY(w.Fdopoll->isChecked());
    QTRY_VERIFY_WITH_TIMEOUT(!animationStopped(w), kWaitMs);
    // What the box shows is what the changer accepts.
    QTRY_VERIFY_WITH_TIMEOUT(changerState().contains("accepts 0008"), kWaitMs);

    insertCoin(3);
    QTRY_COMPARE_WITH_TIMEOUT(w.status->text(0), QString("Coin 3"), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(SimBusApp::title(), QString("Credit: 0.50"), kWaitMs);

    // The coin validator comes back when chosen from the menu again.
    QVERIFY(Main_Form->dev_tevo->isEnabled());
    Main_Form->dev_tevo->trigger();
    QVERIFY(!FormTevo->deviceGone());
}

QTEST_MAIN(DeviceGoneStoryTest)
#include "DeviceGoneStoryTest.moc"
