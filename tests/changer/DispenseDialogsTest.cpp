/*
 * Works the two dispensing dialogs, one for coin numbers and one for an amount, through their
 * widgets and checks what reaches the library. A test shows a dialog, fills its fields and clicks
 * a button. The fake library records the call, and deliverPosted has to run before posted messages
 * can be looked for in the fixture. Dialogs, CHGInfo, DecimalPlaces and CHGDispenseResult are
 * globals shared with the code under test, so a fresh fixture is built before each test and each
 * data row.
 */
#include "ChangerFixture.h"

#include "bus/BusState.h"
#include "changer/DispCHGcoins.h"
#include "changer/DispCHGvalue.h"
#include "changer/HandleCHG_vars.h"
#include "widgets/Fields.h"

#include <QCheckBox>
#include <QPushButton>
#include <QtTest>

using fake::callNames;

class DispenseDialogsTest : public QObject {
    Q_OBJECT

private:
    TFDispenseCHGcoins* coins = nullptr;
    TFDispenseCHGValue* value = nullptr;
    // Owned here and dropped in cleanup. The two dialog pointers above are only borrowed from
    // globals, so the test must not delete them.
    std::unique_ptr<ChangerFixture> fx;

private slots:
    void init() {
        // The fixture has to exist before the globals are filled and read. The pointers are taken
        // again each time, as those from an earlier fixture must not be used.
        fx = std::make_unique<ChangerFixture>();
        CHGInfo = sampleInfo(); // tubes for types 0 to 5
        coins = FDispenseCHGcoins;
        value = FDispenseCHGValue;
    }
    void cleanup() { fx.reset(); }

    void coinsDialogOpensOnlyTheTubeTypes() {
        coins->show();
        // The edge lies between types 5 and 6: field 5 holds "0", is white and can be typed in,
        // while field 6 is empty, silver and read-only.
        for (int i = 0; i < 16; ++i) {
            const bool tube = i < 6;
            QCOMPARE(coins->Ftube[i]->text(), tube ? QString("0") : QString());
            QCOMPARE(coins->Ftube[i]->isReadOnly(), !tube);
            QCOMPARE(fieldColour(coins->Ftube[i]), tube ? FieldColour::White : FieldColour::Silver);
        }
        // A type without a tube still shows its value, as 0.00, although its tube field stays
        // empty.
        QCOMPARE(coins->Fval[5]->text(), QString("2.00"));
        QCOMPARE(coins->Fval[6]->text(), QString("0.00"));
        QVERIFY(coins->Fcancel->isDefault());

        // A later changer without tubes leaves the fields an earlier showing opened.
        coins->Ftube[1]->setText("4");
        // Qt does nothing when a visible widget is shown again, so the dialog must be closed for
        // the second show to count as a new showing.
        coins->close();
        CHGInfo = {};
        coins->show();
        QCOMPARE(coins->Ftube[1]->text(), QString("4"));
        QVERIFY(!coins->Ftube[1]->isReadOnly());
    }

    void dispensingUnchangedSendsZerosPostsTubesAndCloses() {
        coins->show();
        // The result must be set before the click, because the library call is made while click()
        // runs. The 14 has to come out in CHGDispenseResult.
        fake::setResult("DispenseCHGCoins", 14);
        coins->Fdodispense->click();
        QCOMPARE(callNames(), std::vector<std::string>{"DispenseCHGCoins"});
        const auto sent = fake::recordOf<TCHGDispense>(fake::calls()[0]);
        for (int n : sent.Number)
            QCOMPARE(n, 0);
        QCOMPARE(CHGDispenseResult, 14);
        QVERIFY(!coins->isVisible());
        // The dialog must leave nothing locked behind: both buttons work again, and a null
        // override cursor means that no wait cursor is left on the application's stack.
        QVERIFY(coins->Fdodispense->isEnabled() && coins->Fcancel->isEnabled());
        QVERIFY(!QGuiApplication::overrideCursor());
        deliverPosted();
        QCOMPARE(fx->messages, std::vector<int>{2226});
    }

    // Qt Test runs the function of the same name without _data once per row, with init and cleanup
    // around each row. A text that is not a whole 32-bit number counts as 0: "1.5" is not cut to
    // 1, and 99999999999, above 2147483647, does not wrap round.
    void numbersAreReadFromAllSixteenFields_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("number");
        QTest::newRow("number") << "3" << 3;
        QTest::newRow("blanks") << " 12 " << 12;
        QTest::newRow("negative") << "-2" << -2;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("letters") << "abc" << 0;
        QTest::newRow("fraction") << "1.5" << 0;
        QTest::newRow("too big for 32 bits") << "99999999999" << 0;
    }
    void numbersAreReadFromAllSixteenFields() {
        QFETCH(QString, text);
        QFETCH(int, number);
        coins->show();
        // Fields 2 and 11 hold good numbers beside the text under test. They show that a bad text
        // in field 4 does not stop the reading, and that each field lands at its own index.
        // setText also works on the read-only field 11.
        coins->Ftube[4]->setText(text);
        coins->Ftube[2]->setText("7");
        coins->Ftube[11]->setText("9"); // no tube, but read all the same
        coins->Fdodispense->click();
        const auto sent = fake::recordOf<TCHGDispense>(fake::calls()[0]);
        QCOMPARE(sent.Number[4], number);
        QCOMPARE(sent.Number[2], 7);
        QCOMPARE(sent.Number[11], 9);
    }

    void cancelOnlyCloses() {
        coins->show();
        coins->Fcancel->click();
        QVERIFY(!coins->isVisible());
        QVERIFY(fake::calls().empty());
        // Messages still in the queue must be delivered first, or the list would be empty even if
        // the dialog had posted one.
        deliverPosted();
        QVERIFY(fx->messages.empty());
    }

    // The same text can mean different amounts: in de_DE the point groups thousands, so "1.500" is
    // 1500, while in en_US "1,5" has a misplaced group and gives 0. The words inf and nan also
    // have to give 0, so that no such amount reaches the library.
    void valueDialogConvertsWithTheLocale_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("amount");
        const struct {
            const char* name;
            const char* locale;
            const char* text;
            double amount;
        } rows[] = {
            {"english", "en_US", "1.50", 1.5},
            {"german comma", "de_DE", "1,50", 1.5},
            {"german point is grouping", "de_DE", "1.500", 1500.0},
            {"empty", "en_US", "", 0.0},
            {"letters", "en_US", "two", 0.0},
            {"misplaced grouping", "en_US", "1,5", 0.0},
            {"infinite", "en_US", "inf", 0.0},
            {"not a number", "en_US", "nan", 0.0},
        };
        for (const auto& row : rows)
            QTest::newRow(row.name) << QString(row.locale) << QString(row.text) << row.amount;
    }
    void valueDialogConvertsWithTheLocale() {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QFETCH(double, amount);
        // The default locale belongs to the whole process, so it is set for each row before the
        // dialog converts anything.
        QLocale::setDefault(QLocale(locale));
        value->show();
        value->Ftopay->setText(text);
        value->Fdispense->click();
        QCOMPARE(callNames(), std::vector<std::string>{"DispenseCHGValue"});
        QCOMPARE(fake::calls()[0].amount, amount);
    }

    void valueDialogShowsWhatTheLibraryLeavesAndStaysOpen() {
        // With three places the 0.4 left by the library reads "0.400"; with the changer's two it
        // would read "0.40". This tells which of the two settings the dialog follows.
        DecimalPlaces = 3; // not the changer's two
        fake::setAmountOut(0.4);
        value->show();
        value->Fforce->setChecked(true);
        value->Fdispense->click();
        // A ticked box is passed as -1, not 1, and an unticked one as 0.
        QCOMPARE(fake::calls()[0].args[1], -1);
        QCOMPARE(value->Fpayed->text(), QString("0.400"));
        QVERIFY(value->isVisible());
        QVERIFY(value->Fdispense->isEnabled() && value->Fclose->isEnabled());
        QVERIFY(!QGuiApplication::overrideCursor());
        deliverPosted();
        // The order counts: 2226 comes before 2024. The extra parentheses keep the comma inside
        // the braces from splitting the macro's arguments.
        QCOMPARE(fx->messages, (std::vector<int>{2226, 2024}));

        value->Fforce->setChecked(false);
        // The dialog is still open, so it can be clicked again without a new show. The first call
        // is still in the record, hence back().
        value->Fdispense->click();
        QCOMPARE(fake::calls().back().args[1], 0);
    }

    void valueDialogStartsEmptyAtEveryShowing() {
        value->show();
        value->Ftopay->setText("5");
        value->Fforce->setChecked(true);
        // Dispensing puts something in the paid field too, so the next showing has all three
        // widgets to reset, not only those the user filled.
        value->Fdispense->click();
        value->Fclose->click();
        QVERIFY(!value->isVisible());
        value->show();
        QCOMPARE(value->Ftopay->text(), QString());
        QCOMPARE(value->Fpayed->text(), QString());
        QVERIFY(!value->Fforce->isChecked());
        QVERIFY(value->Fdispense->isDefault());
    }
};

// The Q_OBJECT class lives in a .cpp file, so the moc output must be included below it, where the
// class is already known.
QTEST_MAIN(DispenseDialogsTest)
#include "DispenseDialogsTest.moc"
