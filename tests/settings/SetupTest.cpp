/*
 * Drives the setup dialog as a user would, with clicks and keys, and checks what it loads from and
 * stores into the global BusSettings. A test first puts values into BusSettings, then calls
 * showForm, which makes the dialog load them, then edits controls and leaves by OK or another way.
 * Only after that does it compare BusSettings and the saveEnabled count. Since the settings are
 * global, init resets them before each test, and the order of setting and showing matters.
 */
#include "settings/Setup.h"
#include "settings/BusSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Spreads a word over the scan entries, bit n to entry n with the lowest bit first: 0x8008 sets
// entries 3 and 15.
std::array<bool, 32> vec(uint32_t word) {
    std::array<bool, 32> v{};
    for (int n = 0; n < 32; ++n)
        v[n] = (word >> n & 1u) != 0;
    return v;
}

} // namespace

// Qt Test runs the private slots as tests, with init and cleanup around each one and around each
// data row. A slot ending in _data supplies the rows for the slot of the same name. showForm stays
// outside the slots so that it is not run as a test.
class SetupTest : public QObject {
    Q_OBJECT

    TFormSetup* form = nullptr;
    // A count and not a flag, so that a test can require exactly one call for one click on OK.
    int saveEnabled = 0;

    // Shows the dialog as the menu does (modal), from the settings in memory.
    void showForm() {
        // Modality has to be set while the window is hidden; Qt applies a change on a visible
        // window only after it is hidden and shown again.
        form->setWindowModality(Qt::ApplicationModal);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
    }

private slots:
    void init() {
        // Reset before the dialog is built, so neither its constructor nor the test sees values
        // left by an earlier test.
        BusSettings = TBusSettings{};
        form = new TFormSetup;
        saveEnabled = 0;
        form->onSaveEnabled = [this] { ++saveEnabled; };
    }
    void cleanup() { delete form; }

    void controlsAreThereByName() {
        QCOMPARE(form->windowTitle(), QString(" MDB Setup"));
        QVERIFY(!(form->windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(!(form->windowFlags() & Qt::WindowMinimizeButtonHint));
        QCOMPARE(form->palette().color(QPalette::Window), QColor(192, 192, 192));
        // findChild searches by object name, so these names are part of what the dialog must
        // provide, apart from its public members.
        auto* combo = form->findChild<QComboBox*>("FComPort");
        QVERIFY(combo);
        QCOMPARE(combo->count(), 4);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(combo->itemText(i), QString("COM%1").arg(i + 1));
        QVERIFY(!combo->isEditable());
        QCOMPARE(form->findChild<QLabel*>("Label1")->text(), QString("COM Port"));
        QCOMPARE(form->findChild<QLabel*>("Label3")->text(), QString("Polling"));
        QCOMPARE(form->findChild<QLabel*>("Label4")->text(), QString("msec"));
        QCOMPARE(form->findChild<QLabel*>("Label5")->text(), QString("Scan Address"));
        QVERIFY(form->findChild<QLabel*>("Label2")->wordWrap());
        QVERIFY(form->findChild<QCheckBox*>("Fdebug")->text().isEmpty());
        QVERIFY(!form->findChild<QLabel*>("Image1")->pixmap().isNull());
        QCOMPARE(form->findChild<QPushButton*>("SetupOK")->text(), QString("&OK"));
        QCOMPARE(form->findChild<QPushButton*>("SetupCancel")->text(), QString("&Cancel"));
        QVERIFY(form->findChild<QPushButton*>("SetupCancel")->isDefault());
    }

    // Two rows of eight, 00-07 above 08-15, each box under its centred label; only 00 disabled.
    void scanBoxesInTwoRowsUnderTheirLabels() {
        // Positions are compared below, so the dialog is shown first to have its layout settled.
        showForm();
        for (int n = 0; n < 16; ++n) {
            const QString nn = QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
            auto* box = form->findChild<QCheckBox*>("FScan" + nn);
            // Label numbers run six ahead of the addresses: address 00 has Label6 and address 15
            // has Label21.
            auto* label = form->findChild<QLabel*>(QStringLiteral("Label%1").arg(n + 6));
            QVERIFY2(box && label, qPrintable(nn));
            QCOMPARE(label->text(), nn);
            QVERIFY(box->text().isEmpty());
            QCOMPARE(box->isEnabled(), n != 0);
            const QRect b = box->geometry();
            const QRect l = label->geometry();
            QVERIFY2(l.bottom() <= b.top(), qPrintable(nn));
            // Centres are whole pixels, so a label and a box of different widths may differ
            // slightly; two pixels are allowed.
            QVERIFY2(qAbs(l.center().x() - b.center().x()) <= 2, qPrintable(nn));
            auto* first = form->findChild<QCheckBox*>(n < 8 ? "FScan00" : "FScan08");
            QCOMPARE(b.top(), first->geometry().top());
            // Boxes 0 and 8 begin a row and have no left neighbour in it.
            if (n % 8 != 0) {
                auto* left = form->FScan[n - 1];
                QVERIFY(left->geometry().right() < b.left());
            }
        }
        QVERIFY(form->FScan[8]->geometry().top() > form->FScan[7]->geometry().bottom());
        QCOMPARE(form->FScan[8]->geometry().left(), form->FScan[0]->geometry().left());
    }

    void showingLoadsTheSettingsInMemory() {
        BusSettings.ComPort = 3;
        BusSettings.PollInterval = 250;
        BusSettings.DebugWin = true;
        // Sets bits 1, 6, 15 and 16. The first three must show as ticked boxes; entry 16 has no
        // box and must not disturb the others.
        BusSettings.ScanVec = vec(0x00018042);
        showForm();
        // The list starts at COM1, so port 3 is index 2.
        QCOMPARE(form->FComPort->currentIndex(), 2);
        QCOMPARE(form->FPollRate->displayText().trimmed(), QString("250"));
        QVERIFY(form->Fdebug->isChecked());
        for (int n = 0; n < 16; ++n)
            QCOMPARE(form->FScan[n]->isChecked(), n == 1 || n == 6 || n == 15);
    }

    void portOutsideTheListShowsNoSelectionAndStoresZero() {
        // The list ends at COM4, so port 7 has no entry and the index is -1. Storing follows the
        // same offset of one, and -1 becomes port 0.
        BusSettings.ComPort = 7;
        showForm();
        QCOMPARE(form->FComPort->currentIndex(), -1);
        QTest::mouseClick(form->SetupOK, Qt::LeftButton);
        QCOMPARE(BusSettings.ComPort, 0);
        QCOMPARE(saveEnabled, 1);
        QVERIFY(!form->isVisible());
    }

    // The field has four places, so of 12345 the last key is lost and 1234 is stored. Text that
    // gives no number ends as 100, the interval in force before the typing, both in the settings
    // and in the field.
    void pollText_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("stored");
        QTest::addColumn<QString>("shownAfter");
        QTest::newRow("number") << "250" << 250 << "250";
        QTest::newRow("four digits") << "9999" << 9999 << "9999";
        QTest::newRow("fifth digit dropped") << "12345" << 1234 << "1234";
        QTest::newRow("zero") << "0" << 0 << "0";
        QTest::newRow("zeros") << "0000" << 0 << "0000";
        QTest::newRow("emptied") << "" << 100 << "100";
        QTest::newRow("blank between digits") << "1 2" << 100 << "100";
        QTest::newRow("letters refused by the mask") << "ab" << 100 << "100";
    }
    void pollText() {
        QFETCH(QString, typed);
        QFETCH(int, stored);
        QFETCH(QString, shownAfter);
        showForm();
        // The field is emptied and filled by key events, so that its input mask handles each
        // character as it would for a user.
        form->FPollRate->setFocus();
        form->FPollRate->selectAll();
        QTest::keyClick(form->FPollRate, Qt::Key_Backspace);
        QTest::keyClicks(form->FPollRate, typed);
        form->FComPort->setCurrentIndex(3);
        form->Fdebug->setChecked(true);
        form->FScan[3]->setChecked(true);
        QTest::mouseClick(form->SetupOK, Qt::LeftButton);
        QCOMPARE(BusSettings.PollInterval, stored);
        QCOMPARE(form->FPollRate->displayText().trimmed(), shownAfter);
        // The other edits are stored whatever became of the poll text.
        QCOMPARE(BusSettings.ComPort, 4);
        QVERIFY(BusSettings.DebugWin);
        // Bit 3 is the box ticked above; bit 15 was already set in the default scan list.
        QCOMPARE(BusSettings.ScanVec, vec(0x8008));
        QCOMPARE(saveEnabled, 1);
    }

    // An interval that the four places cannot show is kept when the field is left alone.
    void untouchedIntervalOutsideTheFieldIsKept() {
        // 12345 needs five places and -5 needs a sign. Both rounds share one form and one init, so
        // saveEnabled goes from 1 to 2, which is why it is tested for being above zero.
        for (const int interval : {12345, -5}) {
            BusSettings.PollInterval = interval;
            showForm();
            QTest::mouseClick(form->SetupOK, Qt::LeftButton);
            QCOMPARE(BusSettings.PollInterval, interval);
            QCOMPARE(saveEnabled > 0, true);
        }
    }

    void addressZeroCannotBeChangedAndStaysSet() {
        BusSettings.ScanVec = vec(0x1);
        showForm();
        QVERIFY(form->FScan[0]->isChecked());
        // Box 00 is disabled, so the click must have no effect.
        QTest::mouseClick(form->FScan[0], Qt::LeftButton);
        QVERIFY(form->FScan[0]->isChecked());
        QTest::mouseClick(form->SetupOK, Qt::LeftButton);
        QVERIFY(BusSettings.ScanVec[0]);
    }

    void okWithoutChangesKeepsEverythingAndStillEnablesSave() {
        // Of the lower half only bit 15 is set; the rest of the pattern lies in entries 16-31,
        // which have no boxes and must come through OK unchanged.
        BusSettings.ScanVec = vec(0xA5C38000);
        const TBusSettings before = BusSettings;
        showForm();
        QTest::mouseClick(form->SetupOK, Qt::LeftButton);
        QCOMPARE(saveEnabled, 1);
        QCOMPARE(BusSettings.ComPort, before.ComPort);
        QCOMPARE(BusSettings.PollInterval, before.PollInterval);
        QCOMPARE(BusSettings.DebugWin, before.DebugWin);
        QCOMPARE(BusSettings.ScanVec, before.ScanVec); // entries 16-31 untouched
    }

    // Cancel, Enter (Cancel is the default) and the close box store nothing; the next showing
    // displays the settings in memory again.
    void leavingWithoutOkStoresNothing_data() {
        QTest::addColumn<int>("how");
        QTest::newRow("cancel") << 0;
        QTest::newRow("enter") << 1;
        QTest::newRow("close box") << 2;
    }
    void leavingWithoutOkStoresNothing() {
        QFETCH(int, how);
        showForm();
        // Each control is moved away from its default, so anything stored by mistake shows up in
        // the comparisons below.
        form->FComPort->setCurrentIndex(0);
        form->FPollRate->setText("5");
        form->Fdebug->setChecked(true);
        form->FScan[4]->setChecked(true);
        form->FScan[15]->setChecked(false);
        if (how == 0) {
            QTest::mouseClick(form->SetupCancel, Qt::LeftButton);
        } else if (how == 1) {
            // Focus goes to a check box, which does not use Return itself, so the key reaches the
            // default button.
            form->Fdebug->setFocus();
            QTest::keyClick(form->Fdebug, Qt::Key_Return);
        } else {
            form->close();
        }
        QVERIFY(!form->isVisible());
        QCOMPARE(saveEnabled, 0);
        QCOMPARE(BusSettings.ComPort, 2);
        QCOMPARE(BusSettings.PollInterval, 100);
        QVERIFY(!BusSettings.DebugWin);
        QCOMPARE(BusSettings.ScanVec, TBusSettings::defaultScanVec());

        // The same form is shown again with the abandoned edits still made on it; loading on show
        // has to replace them.
        showForm();
        QCOMPARE(form->FComPort->currentIndex(), 1);
        QCOMPARE(form->FPollRate->displayText().trimmed(), QString("100"));
        QVERIFY(!form->Fdebug->isChecked());
        QVERIFY(!form->FScan[4]->isChecked());
        QVERIFY(form->FScan[15]->isChecked());
    }

    void dialogHasAFixedSize() {
        showForm();
        // Equal minimum and maximum sizes leave nothing to resize.
        QCOMPARE(form->minimumSize(), form->maximumSize());
    }
};

QTEST_MAIN(SetupTest)
#include "SetupTest.moc"
