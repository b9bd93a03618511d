// The debug window over the real library on its simulated bus, reached through the exported
// operations.
#include "debugwin/AuxOutputsView.h"
#include "debugwin/DebugWin.h"
#include "debugwin/TraceModel.h"
#include "debugwin/WindowControl.h"

#include "Ravlok32.h"

#include "api/Library.h"
#include "sim/SimBus.h"
#include "sim/SimChanger.h"

#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

#include <future>
#include <thread>

using namespace ravlok::debugwin;

class LibraryDebugWinTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void showsTheSimulatedBusItsTraceAndOutputs();
    void neverWaitsForTheBusLock();

private:
    QTemporaryDir m_config; // no port map: every port is the simulated bus
};

void LibraryDebugWinTest::initTestCase() {
    QVERIFY(m_config.isValid());
    qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
}

void LibraryDebugWinTest::showsTheSimulatedBusItsTraceAndOutputs() {
    QCOMPARE(OpenMDBDebugWin(), int32_t(MDB_OK));
    DebugWin* win = debugWindow();
    QVERIFY(win && win->isVisible());
    auto* label = win->findChild<QLabel*>("busDescription");
    auto* out1 = win->findChild<AuxLamp*>("auxOut1");
    auto* out2 = win->findChild<AuxLamp*>("auxOut2");
    auto* out3 = win->findChild<AuxLamp*>("auxOut3");
    QVERIFY(label && out1 && out2 && out3);
    win->refresh();
    QCOMPARE(label->text(), QStringLiteral("closed"));
    QVERIFY(!out1->isEnabled());

    QCOMPARE(OpenMDB(1), int32_t(MDB_OK));
    QCOMPARE(SetAuxPort(0x05, 0x0F), int32_t(MDB_OK));
    TMDBDevice device{};
    CheckMDB(1, &device); // talks to the changer at 0x08, whatever it answers
    win->refresh();
    QCOMPARE(label->text(), QStringLiteral("Simulated bus"));
    QVERIFY(out1->isEnabled());
    QVERIFY(out1->isOn());
    QVERIFY(!out2->isOn());
    QVERIFY(out3->isOn());

    const TraceModel& model = win->traceModel();
    bool changerRequest = false;
    for (int r = 0; r < model.rowCount(); ++r) {
        auto text = [&](int c) {
            return model.data(model.index(r, c), Qt::DisplayRole).toString();
        };
        if (text(TraceModel::Direction) == "M->P" && text(TraceModel::Address) == "08" &&
            text(TraceModel::Words).startsWith("10") && !text(TraceModel::Command).isEmpty())
            changerRequest = true;
    }
    QVERIFY2(changerRequest, "a request to the changer shows in the trace");

    QCOMPARE(CloseMDB(), int32_t(MDB_OK));
    win->refresh();
    QCOMPARE(label->text(), QStringLiteral("closed"));
    QVERIFY(!out1->isEnabled());

    QCOMPARE(CloseMDBDebugWin(), int32_t(MDB_OK));
    QVERIFY(!win->isVisible());
    QCOMPARE(OpenMDBDebugWin(), int32_t(MDB_OK));
    QCOMPARE(debugWindow(), win);
    QVERIFY(win->isVisible());
}

void LibraryDebugWinTest::neverWaitsForTheBusLock() {
    QCOMPARE(OpenMDB(1), int32_t(MDB_OK));
    QCOMPARE(OpenMDBDebugWin(), int32_t(MDB_OK));
    DebugWin* win = debugWindow();
    QVERIFY(win);
    win->refresh(); // the simulator's panels
    auto* insert = win->findChild<QPushButton*>("simInsertCoin");
    auto* type = win->findChild<QSpinBox*>("simCoinType");
    QVERIFY(insert && type);
    type->setValue(2);
    const auto queued = [] {
        size_t n = 0;
        ravlok::api::Library::instance().withSimBus([&](ravlok::sim::SimBus& bus) {
            if (auto* changer = bus.peripheralAs<ravlok::sim::SimChanger>(0x08))
                n = changer->queuedEvents();
        });
        return n;
    };
    const size_t before = queued();

    // Another thread holds the bus lock, as a scan of a silent address does for a long time. The
    // window's refresh, its simulator panels and the library's texts go on meanwhile; were they
    // to wait for the lock, its holder would never let go and this test would hang.
    std::promise<void> holding;
    std::promise<void> release;
    std::thread holder([&] {
        auto guard = ravlok::api::Library::instance().lock();
        holding.set_value();
        release.get_future().wait();
    });
    holding.get_future().wait();
    win->refresh();
    insert->click();
    QTest::qWait(3 * DebugWin::kRefreshMs); // the panels' own timers run too
    const std::string text = GetMDBErrorMessage(MDB_ERR_NO_RESPONSE);
    release.set_value();
    holder.join();
    QVERIFY(!text.empty());

    // The coin reached the simulated changer while the lock was held: it waits for a POLL.
    QCOMPARE(queued(), before + 1);
    QCOMPARE(CloseMDB(), int32_t(MDB_OK));
}

QTEST_MAIN(LibraryDebugWinTest)
#include "LibraryDebugWinTest.moc"
