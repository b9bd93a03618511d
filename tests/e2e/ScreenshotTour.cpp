// Walks the real program on the simulated bus through the scenes of the README's screenshots and
// saves each window as a PNG: usage  screenshot_tour <folder>
#include "SimProcess.h"
#include "app/MainUnit.h"
#include "billvalidator/HandleBLV.h"
#include "cashless/HandleCSL.h"
#include "changer/HandleCHG.h"
#include "coinvalidator/HandleTevo.h"
#include "settings/BusSettings.h"
#include "statistics/HandleCoinStat.h"
#include "tests/e2e/SimBusApp.h"
#include "tests/e2e/TcpBridge.h"
#include "widgets/StatusPanels.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <cstdio>
#include <functional>

namespace {

constexpr int kPollMs = 50;
constexpr int kWaitMs = 10000;

bool waitFor(const std::function<bool()>& done, const char* what) {
    if (QTest::qWaitFor(done, kWaitMs))
        return true;
    std::fprintf(stderr, "screenshot_tour: gave up waiting for %s\n", what);
    return false;
}

bool save(QWidget* window, const QDir& folder, const char* file) {
    window->raise();
    QTest::qWait(300); // let it lay out and paint before the grab
    const QString path = folder.filePath(QString::fromLatin1(file));
    if (!window->grab().save(path)) {
        std::fprintf(stderr, "screenshot_tour: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

void setSpin(SimBusApp& app, const char* name, int value) {
    if (auto* spin = app.sim<QSpinBox>(name))
        spin->setValue(value);
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: screenshot_tour <folder>\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    SimBusApp app({1, 2, 6, 15}, kPollMs);
    if (!app.isOpen()) {
        std::fprintf(stderr, "screenshot_tour: the simulated bus did not open: %s\n",
                     qPrintable(Main_Form->status->text(2)));
        return 1;
    }
    bool ok = true;

    // The change giver: full tubes, two coin types unlocked, one coin just accepted.
    if (Main_Form->dev_chg->isEnabled()) {
        Main_Form->dev_chg->trigger();
        TFormCHG& chg = *FormCHG;
        app.press("simFillTubes");
        for (int type : {2, 3, 4, 5})
            chg.Funlock[size_t(type)]->setChecked(true);
        chg.Fsetcurr->click();
        chg.Fgetcurr->click();
        chg.Fdopoll->click();
        setSpin(app, "simCoinType", 3);
        app.press("simInsertCoin");
        ok &= waitFor([&] { return chg.status->text(0) == QLatin1String("Coin 3"); }, "a coin");
        ok &= save(&chg, folder, "change-giver.png");
        chg.Fdopoll->click();
    }

    // The bill validator with a 20.00 bill held in escrow.
    if (Main_Form->dev_blv->isEnabled()) {
        Main_Form->dev_blv->trigger();
        TFormBLV& blv = *FormBLV;
        for (int type : {0, 1, 2, 3}) {
            blv.Funlock[size_t(type)]->setChecked(true);
            blv.FescrowBox[size_t(type)]->setChecked(true);
        }
        blv.Fsetcurr->click();
        blv.Fdopoll->click();
        const QString before = SimBusApp::title();
        setSpin(app, "simBillType", 2);
        app.press("simInsertBill");
        ok &= waitFor([&] { return blv.Fdostack->isVisible(); }, "a bill in escrow");
        ok &= waitFor([&] { return SimBusApp::title() != before; }, "the credit");
        ok &= save(&blv, folder, "bill-validator.png");
        blv.Fdopoll->click();
    }

    // The coin validator right after a 1.00 coin went to its slot.
    if (Main_Form->dev_tevo->isEnabled()) {
        Main_Form->dev_tevo->trigger();
        TFormTevo& tevo = *FormTevo;
        tevo.Fdopoll->click();
        setSpin(app, "simTevoCoinType", 4);
        app.press("simTevoInsertCoin");
        ok &= waitFor([&] { return tevo.status->text(0).startsWith("Coin 4"); }, "a coin");
        tevo.setFocus(); // no text cursor in the picture
        ok &= save(&tevo, folder, "coin-validator.png");
        tevo.Fdopoll->click();
    }

    // The cashless reader mid-session: a card of 10.00, a vend of 1.50 approved.
    if (Main_Form->dev_csl->isEnabled()) {
        Main_Form->dev_csl->trigger();
        TFormCSL& csl = *FormCSL;
        csl.Fenable->click();
        csl.Fdopoll->click();
        if (auto* balance = app.sim<QDoubleSpinBox>("simCashlessBalance"))
            balance->setValue(10.0);
        app.press("simCashlessPresent");
        ok &= waitFor([&] { return csl.FvendRequest->isEnabled(); }, "a card");
        csl.Fprice->setText(QStringLiteral("1.50"));
        csl.Fitem->setValue(3);
        csl.FvendRequest->click();
        ok &= waitFor([&] { return csl.FvendSuccess->isEnabled(); }, "the approval");
        csl.setFocus();
        ok &= save(&csl, folder, "cashless-reader.png");
        // The product came out: the reader window says what the session has left.
        csl.FvendSuccess->click();
        ok &= waitFor([&] { return csl.Fstate->text().contains("left"); }, "the funds left");
        csl.setFocus();
        ok &= save(&csl, folder, "cashless-reader-after-vend.png");
        csl.Fdopoll->click();
    }

    Main_Form->MCoinStat->trigger();
    ok &= save(FormCoinStat, folder, "statistics.png");

    ok &= save(Main_Form, folder, "main-window.png");

    // The debug window at its own size: the decoded column with idle polling hidden, then one
    // device and a search.
    QWidget& debug = app.debugWindow();
    debug.resize(1400, 800); // its default size, whatever room the tour's screen left beside
    if (auto* idle = debug.findChild<QCheckBox*>("traceHideIdle"))
        idle->setChecked(true);
    ok &= save(&debug, folder, "debug-window.png");
    auto* address = debug.findChild<QComboBox*>("traceAddress");
    auto* search = debug.findChild<QLineEdit*>("traceSearch");
    if (address && search) {
        address->setCurrentIndex(address->findText(QStringLiteral("30"), Qt::MatchStartsWith));
        search->setText(QStringLiteral("bill"));
        ok &= save(&debug, folder, "debug-window-filter.png");
        search->clear();
        address->setCurrentIndex(0);
    }
    debug.hide();

    // MDB > Close and Open with the change giver's window left open: it says so and offers Reopen.
    if (FormCHG->isVisible()) {
        FormCHG->Fdopoll->setChecked(true);
        Main_Form->mdb_close->trigger();
        Main_Form->mdb_open->trigger();
        Main_Form->WaitForScan();
        QCoreApplication::sendPostedEvents();
        ok &= waitFor([] { return FormCHG->deviceGone(); }, "the change giver shown gone");
        ok &= save(FormCHG, folder, "change-giver-after-close-open.png");
    }

    // A network bus interface whose plug is pulled: the main window shows the line lost.
    velt::testkit::SimProcess sim;
    TcpBridge bridge(sim.port());
    Main_Form->mdb_close->trigger();
    {
        QFile map(QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) + "/Ravlok32.ini");
        if (map.open(QIODevice::WriteOnly))
            map.write(
                QStringLiteral("[Ports]\nCOM4=tcp:127.0.0.1:%1\n").arg(bridge.port()).toUtf8());
    }
    BusSettings.ComPort = 4;
    Main_Form->mdb_open->trigger();
    Main_Form->WaitForScan();
    QCoreApplication::sendPostedEvents();
    Main_Form->dev_chg->trigger();
    FormCHG->Fdopoll->setChecked(true);
    bridge.pull();
    ok &= waitFor([] { return Main_Form->status->text(2).startsWith("Bus link lost"); },
                  "the lost line");
    FormCHG->hide();
    ok &= save(Main_Form, folder, "main-window-link-lost.png");
    return ok ? 0 : 1;
}
