/*
 * Checks what the change giver window shows and sends when it is opened, refreshed, operated and
 * closed. A test puts info and tube records into the fake library and shows the window, which
 * reads them at once; the fields, pictures and call log are then compared. Records, results and
 * the manufacturer code have to be set before the step that reads them, and they stay in force
 * until replaced. The window also keeps state between openings, such as DecimalPlaces and
 * CHGCurrent, which several tests rely on.
 */
#include "ChangerFixture.h"

#include "bus/BusState.h"
#include "changer/HandleCHG.h"
#include "changer/HandleCHG_vars.h"
#include "widgets/Fields.h"
#include "widgets/StatusPanels.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QtTest>

using fake::callNames;

// Run by QtTest: each private slot is a test with a fresh fixture from init(), and the _data slots
// supply rows to their namesakes.
class ChangerWindowTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ChangerFixture> fx;
    // Borrowed from fx, so valid only between init() and cleanup().
    TFormCHG* form = nullptr;
    static void setManufacturer(const char* code) { ChangerFixture::setManufacturer(code); }

    // Both records must be in place before show(), because showing the window already reads them.
    // Without a second argument all tubes are empty and without faults.
    void open(const TCHGInfo& info, const TCHGTubeStat& tubes = {}) {
        fake::setRecord("GetCHGInfo", info);
        fake::setRecord("GetCHGTubeStat", tubes);
        form->show();
    }
    // Puts the texts into one list, so that a slice of the fields can be compared in a single
    // step.
    QStringList texts(const std::array<QLineEdit*, 16>& fields) {
        QStringList out;
        for (QLineEdit* f : fields)
            out << f->text();
        return out;
    }
    QString panel(int i) { return form->status->text(i); }

private slots:
    // The window is left closed and the call log untouched, so that a test can choose its records
    // first and see the calls of the very first opening.
    void init() {
        fx = std::make_unique<ChangerFixture>();
        setManufacturer("QVX");
        form = FormCHG;
    }
    void cleanup() { fx.reset(); }

    void startsClosedWithItsButtonsDisabled() {
        for (QPushButton* b : {form->Freset, form->Fgetcurr, form->Fsetcurr})
            QVERIFY(!b->isEnabled());
        QVERIFY(form->CloseCHGForm->isEnabled() && form->CloseCHGForm->isDefault());
        QVERIFY(form->MDispense->isEnabled());
        QVERIFY(!form->MDisplay->isEnabled());
        QCOMPARE(fieldColour(form->Ftotal), FieldColour::White);
        // The object names carry a two-digit index that has to match the array position:
        // "Funlock07" is Funlock[7].
        QCOMPARE(form->findChild<QLineEdit*>("Fval15"), form->Fval[15]);
        QCOMPARE(form->findChild<QCheckBox*>("Funlock07"), form->Funlock[7]);
    }

    void openingShowsIdentityValuesTubesAndTotal() {
        TCHGInfo info = sampleInfo();
        // The country is shown by its hex digits, so 0x1978 reads "1978" and not its decimal value
        // 6520.
        info.Country = 0x1978;
        info.Decimals = 3;
        TCHGTubeStat tubes{};
        tubes.Count[0] = 10; // 0.500
        tubes.Count[5] = 3;  // 6.000
        tubes.Count[9] = 4;  // no tube and value 0: nothing
        open(info, tubes);

        // The text for the result is fetched after a successful read too, which is why panel 2
        // shows "text 0" below.
        QCOMPARE(callNames(), (std::vector<std::string>{"OpenCHG", "GetCHGInfo", "GetCHGTubeStat",
                                                        "GetMDBErrorMessage"}));
        QCOMPARE(form->Fmanu->text(), QString("QVX"));
        QCOMPARE(form->Fdevice->text(), QString("SN0000012345"));
        QCOMPARE(form->Fmodel->text(), QString("CG-7 Tube"));
        QCOMPARE(form->Fcountry->text(), QString("1978"));
        // The minor version is padded to two digits: 2 and 5 give "2.05".
        QCOMPARE(form->Fversion->text(), QString("2.05"));
        QCOMPARE(form->Ffeatures->text(), QString("00 01 AB 0F"));
        QCOMPARE(form->Fleastcoin->text(), QString("0.050"));
        QCOMPARE(texts(form->Fval).mid(0, 7),
                 QStringList({"0.050", "0.100", "0.200", "0.500", "1.000", "2.000", "0.000"}));
        // A tube that is present but empty shows "0"; type 6 has no tube and shows nothing.
        QCOMPARE(texts(form->Ftube).mid(0, 7), QStringList({"10", "0", "0", "0", "0", "3", ""}));
        QCOMPARE(form->Ftube[9]->text(), QString());
        // 10 x 0.05 = 0.500 and 3 x 2.00 = 6.000. The four coins of type 9 have value 0 and add
        // nothing.
        QCOMPARE(form->Ftotal->text(), QString("6.500"));
        QCOMPARE(panel(2), QString("text 0"));
        QCOMPARE(DecimalPlaces, 3);
        QVERIFY(form->ImgQuarn->isVisibleTo(form));
        QVERIFY(!form->ImgGWerr->isVisibleTo(form) && !form->ImgGWunknown->isVisibleTo(form));
        for (QPushButton* b : {form->Freset, form->Fgetcurr, form->Fsetcurr})
            QVERIFY(b->isEnabled());
        QVERIFY(form->Fdopoll->isEnabled() && !form->Fdopoll->isChecked());
    }

    void textsStopAtNulOrThirteenCharacters() {
        TCHGInfo info = sampleInfo();
        // Fills all thirteen characters, so reading on to a NUL would run into whatever follows
        // the field.
        std::memcpy(info.Serial, "ABCDEFGHIJKLM", 13); // no NUL inside the field
        // Overwrites only the first five bytes of "CG-7 Tube": "CD" and the old "Tube" still stand
        // behind the NUL and must not be shown.
        std::memcpy(info.Model, "AB\0CD", 5);
        setManufacturer("XY");
        open(info);
        QCOMPARE(form->Fdevice->text(), QString("ABCDEFGHIJKLM"));
        QCOMPARE(form->Fmodel->text(), QString("AB"));
        QCOMPARE(form->Fmanu->text(), QString("XY"));
        QVERIFY(form->ImgGWunknown->isVisibleTo(form));
        QVERIFY(!form->ImgQuarn->isVisibleTo(form));
    }

    // Two independent rules. For the colour, a fault comes before full, and full before present;
    // the number depends on the tube being present and on nothing else.
    void tubeColourAndTextFollowTheFlags() {
        // One coin type per case: tube present, full, fault -> colour and text.
        struct Case {
            int present, full, fault;
            QColor colour;
            bool number;
        };
        const Case cases[] = {
            {.present = 0, .full = 0, .fault = 0, .colour = FieldColour::Silver, .number = false},
            {.present = -1, .full = 0, .fault = 0, .colour = FieldColour::White, .number = true},
            {.present = -1, .full = 1, .fault = 0, .colour = FieldColour::Yellow, .number = true},
            {.present = -1, .full = 0, .fault = 1, .colour = FieldColour::Red, .number = true},
            {.present = -1, .full = 1, .fault = 1, .colour = FieldColour::Red, .number = true},
            {.present = 0, .full = 1, .fault = 0, .colour = FieldColour::Yellow, .number = false},
            {.present = 0, .full = 0, .fault = 1, .colour = FieldColour::Red, .number = false},
            {.present = 0, .full = 1, .fault = 1, .colour = FieldColour::Red, .number = false},
            {.present = 7,
             .full = 0,
             .fault = 0,
             .colour = FieldColour::White,
             .number = true}, // any non-zero value counts as yes
        };
        TCHGInfo info{};
        info.Decimals = 2;
        TCHGTubeStat tubes{};
        for (int i = 0; i < int(std::size(cases)); ++i) {
            info.TubePresent[i] = cases[i].present;
            tubes.Full[i] = cases[i].full;
            tubes.Fault[i] = cases[i].fault;
            // Every type gets its own count, so a mixed-up index shows: case 4 must read "24".
            // Cases without a tube have a count as well, which must stay hidden.
            tubes.Count[i] = 20 + i;
        }
        open(info, tubes);
        for (int i = 0; i < int(std::size(cases)); ++i) {
            QCOMPARE(fieldColour(form->Ftube[i]), cases[i].colour);
            QCOMPARE(form->Ftube[i]->text(), cases[i].number ? QString::number(20 + i) : "");
        }
    }

    void totalCountsEveryTypeWithOrWithoutTube() {
        TCHGInfo info = sampleInfo();
        info.TubePresent[1] = 0;
        info.CoinValue[12] = 5.0f; // no tube
        TCHGTubeStat tubes{};
        tubes.Count[1] = 4;  // 0.40 without a tube
        tubes.Count[12] = 2; // 10.00 without a tube
        tubes.Count[4] = -1; // counts as it stands
        open(info, tubes);
        // 4 x 0.10 = 0.40 and 2 x 5.00 = 10.00, less 1.00 for the count of -1, make 9.40.
        QCOMPARE(form->Ftotal->text(), QString("9.40"));

        fake::setRecord("GetCHGTubeStat", TCHGTubeStat{});
        form->Fgetcurr->click();
        // The total is worked out afresh from the new record and not added to the old one.
        QCOMPARE(form->Ftotal->text(), QString("0.00"));
    }

    void failedRefreshKeepsTheFieldsAndShowsTheErrorPicture() {
        open(sampleInfo());
        QCOMPARE(form->Fval[0]->text(), QString("0.05"));
        fake::setErrorText(7, "no answer");

        // The info fails: decimal places stay, no tube status is read.
        TCHGInfo other = sampleInfo();
        // Values that would be noticed if the failed read were used: no decimal places, and 9 for
        // the first coin.
        other.Decimals = 0;
        other.CoinValue[0] = 9;
        fake::setRecord("GetCHGInfo", other);
        fake::setResult("GetCHGInfo", 7);
        fake::clearCalls();
        form->Fgetcurr->click();
        QCOMPARE(callNames(), (std::vector<std::string>{"GetCHGInfo", "GetMDBErrorMessage"}));
        QCOMPARE(panel(2), QString("no answer"));
        QCOMPARE(DecimalPlaces, 2);
        QCOMPARE(form->Fval[0]->text(), QString("0.05"));
        QVERIFY(form->ImgGWerr->isVisibleTo(form));
        QVERIFY(!form->ImgQuarn->isVisibleTo(form) && !form->ImgGWunknown->isVisibleTo(form));

        // The info succeeds, the tubes fail: decimal places already taken, fields unchanged.
        fake::setResult("GetCHGInfo", 0);
        // The info is now accepted, so DecimalPlaces becomes 0, yet the first value still reads
        // "0.05": the fields are redrawn only when both reads succeed.
        fake::setResult("GetCHGTubeStat", 7);
        form->Fgetcurr->click();
        QCOMPARE(DecimalPlaces, 0);
        QCOMPARE(form->Fval[0]->text(), QString("0.05"));
        QCOMPARE(panel(2), QString("no answer"));
        QVERIFY(form->ImgGWerr->isVisibleTo(form));

        // Reopening while it still fails shows the old texts with the error picture.
        form->close();
        form->show();
        QCOMPARE(form->Fdevice->text(), QString("SN0000012345"));
        QVERIFY(form->ImgGWerr->isVisibleTo(form));
    }

    // A failed read may leave anything in the buffer; the records that later steps read (the
    // tube total after a payout) keep what the changer last said.
    void failedReadKeepsTheRecordsForLaterSteps() {
        TCHGTubeStat tubes{};
        tubes.Count[5] = 3; // 3 x 2.00
        open(sampleInfo(), tubes);
        QCOMPARE(form->Ftotal->text(), QString("6.00"));

        TCHGInfo otherInfo = sampleInfo();
        otherInfo.CoinValue[5] = 50.0f;
        TCHGTubeStat otherTubes{};
        otherTubes.Count[5] = 40;
        fake::setRecord("GetCHGInfo", otherInfo);
        fake::setRecord("GetCHGTubeStat", otherTubes);
        // The fake still hands over its record along with the error. If the info were kept, the
        // three coins of type 5 would count 50.00 each and the total would be 150.00.
        fake::setResult("GetCHGInfo", MDB_ERR_NO_RESPONSE);
        form->Fgetcurr->click();
        QVERIFY(form->ImgGWerr->isVisibleTo(form));
        // Draws from the kept records. Reading the tubes anew would succeed at this point and give
        // 40 x 2.00 = 80.00.
        form->ShowCHGTubes();
        QCOMPARE(form->Ftotal->text(), QString("6.00"));

        fake::setResult("GetCHGInfo", 0);
        fake::setRecord("GetCHGInfo", sampleInfo());
        // Now the other way round: the info is good and the tube record with 40 coins comes with
        // an error. Keeping it would show 80.00.
        fake::setResult("GetCHGTubeStat", MDB_ERR_NO_RESPONSE);
        form->Fgetcurr->click();
        QVERIFY(form->ImgGWerr->isVisibleTo(form));
        form->ShowCHGTubes();
        QCOMPARE(form->Ftotal->text(), QString("6.00"));
    }

    // marked is the type expected in Aqua, or -1 for none. Types outside 0 to 15 act like the
    // plain clear with -1: they remove the old highlight and set no new one.
    void markCoinHighlightsOnlyTypesZeroToFifteen_data() {
        QTest::addColumn<int>("coinType");
        QTest::addColumn<int>("marked");
        QTest::newRow("first") << 0 << 0;
        QTest::newRow("last") << 15 << 15;
        QTest::newRow("clear") << -1 << -1;
        QTest::newRow("past the end") << 16 << -1;
        QTest::newRow("far out") << 100000 << -1;
        QTest::newRow("negative") << -5 << -1;
    }
    void markCoinHighlightsOnlyTypesZeroToFifteen() {
        QFETCH(int, coinType);
        QFETCH(int, marked);
        form->MarkCoin(3); // an earlier highlight goes in every case
        form->MarkCoin(coinType);
        for (int i = 0; i < 16; ++i)
            QCOMPARE(fieldColour(form->Fval[i]),
                     i == marked ? FieldColour::Aqua : FieldColour::Silver);
    }

    void setSendsTheUnlockBoxes_data() {
        QTest::addColumn<QList<int>>("checked");
        QTest::newRow("none") << QList<int>{};
        QTest::newRow("all") << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
        // Takes both ends and the two boxes next to the middle, so a shifted or halved range would
        // be noticed.
        QTest::newRow("some") << QList<int>{0, 7, 8, 15};
    }
    void setSendsTheUnlockBoxes() {
        QFETCH(QList<int>, checked);
        open(sampleInfo());
        // CHGCurrent is shared and outlives a call. No box 3 is checked in the "none" and "some"
        // rows, so there the 99 has to become 0: every entry must be written, not only the checked
        // ones.
        CHGCurrent.Enable[3] = 99; // left from an earlier call: must not survive
        for (int i : checked)
            form->Funlock[i]->setChecked(true);
        fake::clearCalls();
        form->Fsetcurr->click();
        QCOMPARE(callNames(), std::vector<std::string>{"SetCHGCurrent"});
        // Taken from the logged call, so this checks what the library was given and not what the
        // window holds.
        const auto sent = fake::recordOf<TCHGCurrent>(fake::calls()[0]);
        // A checked box is sent as -1, an unchecked one as 0.
        for (int i = 0; i < 16; ++i)
            QCOMPARE(sent.Enable[i], checked.contains(i) ? -1 : 0);
        QVERIFY(form->Fsetcurr->isEnabled());
    }

    void resetReadsNothingAgain() {
        open(sampleInfo());
        fake::clearCalls();
        form->Freset->click();
        // A reset is this single call. The info and tubes are not read again, so the fields keep
        // what they showed before.
        QCOMPARE(callNames(), std::vector<std::string>{"ResetCHG"});
        QVERIFY(form->Freset->isEnabled() && form->Fdopoll->isEnabled());
        // An override cursor applies to the whole application, so one left behind here would also
        // cover the other windows.
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    void closeButtonClosesTheChangerTwiceAndFreesTheMenuItems() {
        open(sampleInfo());
        // Both items are disabled by hand, so that finding them enabled afterwards can only come
        // from the closing.
        Main_Form->dev_chg->setEnabled(false);
        Main_Form->MCoinStat->setEnabled(false);
        form->Funlock[4]->setChecked(true);
        fake::clearCalls();
        form->CloseCHGForm->click();
        // The button leads to two CloseCHG calls and the list is compared exactly, so a change to
        // the closing steps that drops or adds one fails here.
        QCOMPARE(callNames(), (std::vector<std::string>{"CloseCHG", "CloseCHG"}));
        QVERIFY(!form->isVisible());
        QVERIFY(Main_Form->dev_chg->isEnabled() && Main_Form->MCoinStat->isEnabled());
        QVERIFY(!QGuiApplication::overrideCursor());
        // The unlock choice is the user's: it survives closing and reopening.
        form->show();
        QVERIFY(form->Funlock[4]->isChecked());
    }

    // The menu item is switched on by the first opening with "QVX" and not switched off again,
    // whereas the picture follows the code at each opening. The code is compared with its case:
    // "qvx" counts as unknown.
    void displayMenuEnabledByTheFirstQvxChangerAndStaysEnabled() {
        setManufacturer("ABC");
        open(sampleInfo());
        QVERIFY(!form->MDisplay->isEnabled());
        // The window has to be closed between openings: show() on a visible window does nothing,
        // so the new code would not be read.
        form->close();
        setManufacturer("QVX");
        form->show();
        QVERIFY(form->MDisplay->isEnabled());
        form->close();
        for (const char* code : {"XYZ", "", "qvx"}) {
            setManufacturer(code);
            form->show();
            QVERIFY(form->MDisplay->isEnabled());
            QVERIFY(form->ImgGWunknown->isVisibleTo(form));
            form->close();
        }
    }
};

// Creates the application object that the widgets need and runs the slots above.
QTEST_MAIN(ChangerWindowTest)
#include "ChangerWindowTest.moc"
