/*
 * Checks the main window and the windows created with it: their order and titles, the menu tree,
 * the fixed layout, and what showing, closing and Exit do. The tests build their own AppFixture,
 * act through menu items or show() and close(), and then read widgets, status panels or the call
 * log of the scripted fake. BusSettings, BusOpen and window pointers such as Main_Form are globals
 * shared with the application code. A setting therefore has to be written after the fixture is
 * built and before the step expected to read it, and the call log has to be cleared when earlier
 * calls should not count.
 */
#include "AppFixture.h"

#include "billvalidator/HandleBLV.h"
#include "cashless/HandleCSL.h"
#include "changer/HandleCHG.h"
#include "coinvalidator/HandleTevo.h"
#include "platform/AppTitle.h"
#include "statistics/HandleBillStat.h"
#include "statistics/HandleCoinStat.h"
#include "widgets/Display7Seg.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QtTest>

// Qt Test runs the private slots in the order of declaration. A slot whose name ends in _data is
// not a test: it fills the table for the slot of the same name, which then runs once per row.
class StartUpTest : public QObject {
    Q_OBJECT
private slots:
    void createsTheElevenWindowsInOrder();
    void creationHandlerLeavesTheClosedState();
    void menuTreeAndStartStates();
    void controlsOfTheWindow();
    void firstShowingOpensDebugWindowOnlyWhenSet_data();
    void firstShowingOpensDebugWindowOnlyWhenSet();
    void closingTheWindowNeverClosesTheBus();
    void exitClosesAnOpenBus_data();
    void exitClosesAnOpenBus();
    void debugWindowItemOpensItEachTime();
    void deviceItemsDisableThemselvesAndShowTheirWindow();
    void saveDisablesItselfOnlyWhenItWorked();
};

// The eleven windows the program started with, then the two cashless readers'.
void StartUpTest::createsTheElevenWindowsInOrder() {
    // Class names and titles are copied out as strings inside the inner scope. The windows are
    // gone once the fixture leaves that scope, so the comparison further down must not touch a
    // widget.
    std::vector<std::pair<QString, QString>> seen;
    {
        AppFixture f;
        for (QWidget* w : f.windows->windows())
            seen.emplace_back(w->metaObject()->className(), w->windowTitle());
        QCOMPARE(f.windows->windows().front(), static_cast<QWidget*>(Main_Form));
    }
    // The order matters as well as the content, and so do the leading blanks in the titles. The
    // last two entries share one class, so only the title tells them apart.
    const std::vector<std::pair<QString, QString>> expected = {
        {"TMain_Form", " MDB Test Application"},  {"TFormCHG", " Change Giver"},
        {"TFormInfo", " MDB Tester Info"},        {"TFormSetup", " MDB Setup"},
        {"TFormTevo", " Coin Validator"},         {"TFormCoinStat", "Coin Statistics"},
        {"TFormBLV", " Bill Validator"},          {"TFDispenseCHGcoins", " Dispense Coins"},
        {"TFDispenseCHGValue", "Dispense Value"}, {"TFormBillStat", " Bill Statistics"},
        {"TFormGWDisplay", " Write to Display"},  {"TFormCSL", " Cashless Reader"},
        {"TFormCSL", " Cashless Reader 2"},
    };
    QCOMPARE(seen, expected);
    // Destroyed at the end, and nobody can reach them afterwards.
    QCOMPARE(Main_Form, nullptr);
}

void StartUpTest::creationHandlerLeavesTheClosedState() {
    AppFixture f;
    QCOMPARE(f.panel(0), QString("Bus inactive"));
    QCOMPARE(f.panel(1), QString());
    QCOMPARE(f.panel(2), QString());
    QVERIFY(!BusOpen);
    // Creating the windows touches neither the bus nor the debug window.
    QCOMPARE(fake::callNames(), std::vector<std::string>{});
    for (QWidget* w : f.windows->windows())
        QVERIFY(!w->isVisible());
}

void StartUpTest::menuTreeAndStartStates() {
    AppFixture f;
    QMenuBar* bar = f.main().menuBar();
    QStringList submenus;
    for (QAction* a : bar->actions()) {
        // A top-level entry without a submenu has to stop the test here, because the next steps
        // read the submenu's object name.
        QVERIFY(a->menu());
        QVERIFY(a->isEnabled());
        // Name and caption are joined, as in "Datei1=&File", so that one list comparison covers
        // the order, the object names and the captions with their accelerators.
        submenus << a->menu()->objectName() + "=" + a->text();
    }
    QCOMPARE(submenus,
             QStringList({"Datei1=&File", "MDB1=&MDB", "MDBdevices=MDB &Devices",
                          "Statistik1=&Statistics", "Setup=&Configuration", "Hilfe1=&Help"}));

    // name, caption, enabled; separators have an empty caption
    struct Item {
        const char* name;
        const char* caption;
        bool enabled;
    };
    const std::vector<std::pair<QMenu*, std::vector<Item>>> table = {
        {f.main().Datei1, {{"Exit1", "E&xit", true}}},
        {f.main().MDB1,
         {{"mdb_open", "&Open", true},
          {"mdb_close", "&Close", false},
          {"mdb_reset", "&Reset", false},
          {"N1", "", true},
          {"Mdebugwin", "&Debug Window", true}}},
        {f.main().MDBdevices,
         {{"dev_chg", "Change &Giver", false},
          {"dev_blv", "&Bill Validator", false},
          {"dev_tevo", "&Coin Validator", false},
          {"dev_csl", "Ca&shless Reader", false},
          {"dev_csl2", "Cashless Reader &2", false}}},
        {f.main().Statistik1, {{"MBillStat", "&Bills", false}, {"MCoinStat", "&Coins", false}}},
        {f.main().Setup,
         {{"MSetup", "&Setup", true}, {"N2", "", true}, {"MSaveConf", "Sa&ve", false}}},
        {f.main().Hilfe1, {{"Info1", "&Info", true}}},
    };
    for (const auto& [menu, items] : table) {
        const QList<QAction*> actions = menu->actions();
        // QCOMPARE leaves the test function on a mismatch, so the index below stays inside both
        // lists.
        QCOMPARE(actions.size(), qsizetype(items.size()));
        for (size_t i = 0; i < items.size(); ++i) {
            QAction* a = actions[qsizetype(i)];
            QCOMPARE(a->objectName(), QString(items[i].name));
            QCOMPARE(a->text(), QString(items[i].caption));
            // An empty caption in the table stands for a separator: N1 and N2 must be separators
            // and the other entries must not be.
            QCOMPARE(a->isSeparator(), QString(items[i].caption).isEmpty());
            // The enabled value given for a separator row is only a filler and is not compared.
            if (!a->isSeparator())
                QCOMPARE(a->isEnabled(), items[i].enabled);
        }
    }
}

void StartUpTest::controlsOfTheWindow() {
    AppFixture f;
    TMain_Form& m = f.main();
    // Equal minimum and maximum sizes mean that the user cannot resize the window, which fits the
    // missing maximize button.
    QCOMPARE(m.minimumSize(), m.maximumSize());
    QVERIFY(!(m.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(m.windowFlags() & Qt::WindowMinimizeButtonHint);
    QCOMPARE(m.palette().color(QPalette::Window), QColor(192, 192, 192));
    QCOMPARE(m.Label1->text(), QString("Credit"));
    QCOMPARE(m.Label1->font().pixelSize(), 16);
    QCOMPARE(m.ClearCredit->text(), QString("C&lear"));
    QCOMPARE(m.ClearCredit->isEnabled(), true);
    QCOMPARE(m.Fcframe->size(), QSize(285, 80));
    QCOMPARE(m.Fcframe->frameShadow(), QFrame::Raised);
    QCOMPARE(m.Label2->text(), QString("Outputs"));

    const QCheckBox* boxes[] = {m.out00, m.out01, m.out02, m.out03};
    // The label numbers do not follow the positions: Label6 belongs to out00 and reads "1", then
    // Label3 to Label5 read "2" to "4". Keep this order, as the loop pairs the two arrays by
    // index.
    const QLabel* labels[] = {m.Label6, m.Label3, m.Label4, m.Label5};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(boxes[i]->objectName(), QString("out0%1").arg(i));
        // Object names count from 0 and captions from 1, so out00 carries "&1" and out03 carries
        // "&4".
        QCOMPARE(boxes[i]->text(), QString("&%1").arg(i + 1));
        QVERIFY(!boxes[i]->isEnabled());
        QVERIFY(!boxes[i]->isChecked());
        QCOMPARE(labels[i]->text(), QString::number(i + 1));
        QVERIFY(labels[i]->font().underline());
        // One row under the frame, each box under its label, left to right.
        QVERIFY(labels[i]->geometry().top() >= m.Fcframe->geometry().bottom());
        // QRect::bottom() is top plus height minus 1, so a box that starts directly below its
        // label still passes.
        QVERIFY(boxes[i]->geometry().top() >= labels[i]->geometry().bottom());
        if (i > 0)
            QVERIFY(boxes[i]->x() > boxes[i - 1]->x());
    }

    QVERIFY(!m.status->isSizeGripEnabled());
    QCOMPARE(m.status->label(0)->width(), 125);
    QCOMPARE(m.status->label(1)->width(), 30);
    QVERIFY(m.status->label(1)->alignment() & Qt::AlignHCenter);
    QVERIFY(m.status->label(2)->minimumWidth() >= 200);
}

void StartUpTest::firstShowingOpensDebugWindowOnlyWhenSet_data() {
    QTest::addColumn<bool>("debugWin");
    QTest::newRow("setting off") << false;
    QTest::newRow("setting on") << true;
}

void StartUpTest::firstShowingOpensDebugWindowOnlyWhenSet() {
    QFETCH(bool, debugWin);
    AppFixture f;
    // Set before show(), since the first showing is what acts on it.
    BusSettings.DebugWin = debugWin;
    QVERIFY(f.main().display == nullptr);
    f.main().show();
    QVERIFY(f.main().display != nullptr);
    // The display and the frame may have different parents, so both positions are converted to
    // main window coordinates before comparing. The display must sit 2 pixels right of and below
    // the frame's top left corner.
    QCOMPARE(
        f.main().display->parentWidget()->mapTo(&f.main(), f.main().display->pos()),
        f.main().Fcframe->parentWidget()->mapTo(&f.main(), f.main().Fcframe->pos() + QPoint(2, 2)));
    QCOMPARE(fake::count("OpenMDBDebugWin"), debugWin ? 1 : 0);
    // A second showing does neither again.
    f.main().hide();
    f.main().show();
    // The count runs from the start of the test, so with the setting on it must still be 1 after
    // the second showing, not 2.
    QCOMPARE(fake::count("OpenMDBDebugWin"), debugWin ? 1 : 0);

    // The setting counts as it stands when the window closes.
    BusSettings.DebugWin = !debugWin;
    f.main().close();
    // The setting was inverted before closing. In the "setting off" row it is now on, so one close
    // call is expected although this window never opened the debug window; in the other row there
    // is none, although it did.
    QCOMPARE(fake::count("CloseMDBDebugWin"), debugWin ? 0 : 1);
    QVERIFY(f.main().display == nullptr);
}

void StartUpTest::closingTheWindowNeverClosesTheBus() {
    AppFixture f;
    f.main().show();
    f.openAndScan();
    QVERIFY(BusOpen);
    f.main().close();
    // The bus was opened above, so a close call made by the close handler would show up here.
    QCOMPARE(fake::count("CloseMDB"), 0);
}

void StartUpTest::exitClosesAnOpenBus_data() {
    QTest::addColumn<bool>("open");
    QTest::newRow("bus closed") << false;
    QTest::newRow("bus open") << true;
}

void StartUpTest::exitClosesAnOpenBus() {
    QFETCH(bool, open);
    AppFixture f;
    // With this setting on, a run of the close handler would log CloseMDBDebugWin, so the exact
    // list below also proves that Exit bypasses it.
    BusSettings.DebugWin = true;
    f.main().show();
    if (open)
        f.openAndScan();
    // Drops the calls made by showing the window and opening the bus, which leaves only what Exit
    // itself does.
    fake::clearCalls();
    f.main().Exit1->trigger();
    // Exit does not run the close handler: the debug window stays.
    QCOMPARE(fake::callNames(),
             open ? std::vector<std::string>{"CloseMDB"} : std::vector<std::string>{});
    QVERIFY(f.main().display != nullptr);
}

void StartUpTest::debugWindowItemOpensItEachTime() {
    AppFixture f;
    f.main().Mdebugwin->trigger();
    f.main().Mdebugwin->trigger();
    // Two triggers give two open calls: the item neither toggles nor remembers that the debug
    // window is already open.
    QCOMPARE(fake::callNames(), (std::vector<std::string>{"OpenMDBDebugWin", "OpenMDBDebugWin"}));
}

void StartUpTest::deviceItemsDisableThemselvesAndShowTheirWindow() {
    AppFixture f;
    TMain_Form& m = f.main();
    const std::pair<QAction*, QWidget*> items[] = {
        {m.dev_chg, FormCHG},       {m.dev_blv, FormBLV},   {m.dev_tevo, FormTevo},
        {m.dev_csl, FormCSL},       {m.dev_csl2, FormCSL2}, {m.MBillStat, FormBillStat},
        {m.MCoinStat, FormCoinStat}};
    for (const auto& [item, window] : items) {
        // These items start disabled, and QAction::trigger() has no effect on a disabled action,
        // so the test enables them first.
        item->setEnabled(true);
        item->trigger();
        QVERIFY2(!item->isEnabled(), qPrintable(item->objectName()));
        QVERIFY2(window->isVisible(), qPrintable(item->objectName()));
        QVERIFY(!window->isModal());
    }
}

void StartUpTest::saveDisablesItselfOnlyWhenItWorked() {
    AppFixture f;
    QString warning;
    // Catches the warning in a local string, so the test can check that a failed save reports
    // something.
    auto previous = SetBusSetupWarningHandler([&](const QString& text) { warning = text; });

    f.main().MSaveConf->setEnabled(true);
    f.main().MSaveConf->trigger();
    QVERIFY(!f.main().MSaveConf->isEnabled());
    QVERIFY(QFile::exists(BusSetupFilePath()));

    // A settings folder that cannot be written: the item stays for another try.
    QFile::remove(BusSetupFilePath());
    // A directory of that name makes opening the file for writing fail. The file saved above has
    // to be removed first, or mkdir() could not create the directory.
    QDir(f.configDir.path()).mkdir("veltRavlokTester.ini"); // a folder where the file should be
    f.main().MSaveConf->setEnabled(true);
    f.main().MSaveConf->trigger();
    QVERIFY(!warning.isEmpty());
    QVERIFY(f.main().MSaveConf->isEnabled());
    // The installed handler refers to a local variable of this test, so it must not outlive it.
    SetBusSetupWarningHandler(previous);
}

QTEST_MAIN(StartUpTest)
#include "StartUpTest.moc"
