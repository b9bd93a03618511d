/*
 * Checks the bill and coin statistics windows against a scripted library. A test plants a record
 * in the fake, makes a window read it by showing it, clicking its button or handing it a message,
 * and then compares the field texts or the calls the fake recorded. The windows are reached
 * through their global pointers, which is why a fixture must exist before any test body runs.
 */
#include "statistics/HandleBillStat.h"
#include "statistics/HandleCoinStat.h"
#include "tests/support/WindowsFixture.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

class StatWindowTest : public QObject {
    Q_OBJECT
    std::unique_ptr<WindowsFixture> fx;

    // Fills rows 0, 9 and 15 and leaves the others zero. The counts add up to 1 + 2 + 3 = 6 and
    // the values to 0.50 + 4.00 + 3,000.00 = 3,004.50. The 7 rejects differ from the count total,
    // so a mix-up of the two fields would show.
    static TMDBStat sample() {
        TMDBStat s{};
        s.UnitValue[0] = 0.5f;
        s.Count[0] = 1;
        s.TotalValue[0] = 0.5f;
        s.UnitValue[9] = 2.0f;
        s.Count[9] = 2;
        s.TotalValue[9] = 4.0f;
        s.UnitValue[15] = 1000.0f;
        s.Count[15] = 3;
        s.TotalValue[15] = 3000.0f;
        s.Rejects = 7;
        return s;
    }

private slots:
    // Qt Test calls this before every test function and every data row, so no row sees the windows
    // or the script of another.
    void init() { fx = std::make_unique<WindowsFixture>(); }
    void cleanup() { fx.reset(); }

    void captionsAndHeadings() {
        QCOMPARE(FormBillStat->windowTitle(), QString(" Bill Statistics"));
        QCOMPARE(FormCoinStat->windowTitle(), QString("Coin Statistics"));
    }

    // Rows show the record; the totals are the window's own sums, always with two decimals.
    void showingReadsAndSums() {
        // Planted before the window is shown, because showing is what triggers the read.
        fake::setRecord("GetMDBCoinStat", sample());
        FormCoinStat->show();
        QCOMPARE(fake::calls().front().args, (std::vector<int64_t>{1, 0}));
        QCOMPARE(FormCoinStat->Fcv[0]->text(), QString("0.50"));
        QCOMPARE(FormCoinStat->Fcnt[9]->text(), QString("2"));
        // The comma comes from the US English locale that the fixture sets.
        QCOMPARE(FormCoinStat->Fval[15]->text(), QString("3,000.00"));
        // A row without coins shows a zero, not an empty field.
        QCOMPARE(FormCoinStat->Fcnt[1]->text(), QString("0"));
        QCOMPARE(FormCoinStat->Ftotcnt->text(), QString("6"));
        QCOMPARE(FormCoinStat->Ftotval->text(), QString("3,004.50"));
        QCOMPARE(FormCoinStat->Freject->text(), QString("7"));
        FormCoinStat->hide();
    }

    void clearClearsThenReads() {
        FormBillStat->show();
        // Drops the read made by showing, so that calls 0 and 1 below belong to the click.
        fake::reset();
        QTest::mouseClick(FormBillStat->Fclear, Qt::LeftButton);
        const auto calls = fake::calls();
        QCOMPARE(calls.size(), size_t(2));
        QCOMPARE(calls[0].op, std::string("GetMDBBillStat"));
        // The second argument tells the two calls apart: -1 in the clearing one, 0 in the plain
        // read.
        QCOMPARE(calls[0].args, (std::vector<int64_t>{1, -1}));
        QCOMPARE(calls[1].args, (std::vector<int64_t>{1, 0}));
        QCOMPARE(FormBillStat->Ftotcnt->text(), QString("0"));
        QCOMPARE(FormBillStat->Ftotval->text(), QString("0.00"));
        FormBillStat->hide();
    }

    // Each twin refreshes on its own message only, also while hidden.
    void refreshOnlyOnOwnMessage_data() {
        QTest::addColumn<int>("message");
        QTest::addColumn<bool>("bills");
        QTest::addColumn<bool>("coins");
        QTest::newRow("2025") << 2025 << false << true;
        QTest::newRow("2026") << 2026 << true << false;
        QTest::newRow("2224") << 2224 << false << false;
    }
    void refreshOnlyOnOwnMessage() {
        QFETCH(int, message);
        QFETCH(bool, bills);
        QFETCH(bool, coins);
        FormBillStat->hide();
        FormCoinStat->hide();
        fake::setRecord("GetMDBBillStat", sample());
        fake::setRecord("GetMDBCoinStat", sample());
        // Emptied first, so that a 7 can only come from this message and an empty text proves that
        // the window did not refresh.
        FormBillStat->Freject->clear();
        FormCoinStat->Freject->clear();
        bool handledBill = false, handledCoin = false;
        FormBillStat->HandleMessage(message, handledBill);
        FormCoinStat->HandleMessage(message, handledCoin);
        QCOMPARE(handledBill, bills);
        QCOMPARE(handledCoin, coins);
        QCOMPARE(FormBillStat->Freject->text(), bills ? QString("7") : QString());
        QCOMPARE(FormCoinStat->Freject->text(), coins ? QString("7") : QString());
    }

    // A failed read shows what the record holds: the previous contents.
    void failedReadKeepsPreviousRecord() {
        fake::setRecord("GetMDBCoinStat", sample());
        bool handled = false;
        FormCoinStat->HandleMessage(2025, handled);
        fake::reset();
        // This second read fails, so the 6 below can only stem from the first.
        fake::setResult("GetMDBCoinStat", 1);
        FormCoinStat->HandleMessage(2025, handled);
        QCOMPARE(FormCoinStat->Ftotcnt->text(), QString("6"));
    }

    void closingEnablesTheMenuItem() {
        // Disabled by hand, since otherwise the check after closing would pass without the window
        // doing anything.
        Main_Form->MBillStat->setEnabled(false);
        FormBillStat->show();
        QTest::mouseClick(FormBillStat->CloseStatForm, Qt::LeftButton);
        QVERIFY(FormBillStat->isHidden());
        QVERIFY(Main_Form->MBillStat->isEnabled());

        Main_Form->MCoinStat->setEnabled(false);
        FormCoinStat->show();
        FormCoinStat->close(); // title bar
        QVERIFY(Main_Form->MCoinStat->isEnabled());
    }
};

// Supplies main with an application object. The moc file included after it is needed because the
// Q_OBJECT class is defined in a source file.
QTEST_MAIN(StatWindowTest)
#include "StatWindowTest.moc"
