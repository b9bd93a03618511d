/*
 * Drives the coin validator window through its own controls against a scripted library and
 * compares what the window shows with what it sends. A test first scripts records, results and
 * error texts, then opens the window or clicks, since showing the window already runs the opening
 * calls. The fake logs library calls in order; open() clears that log unless told otherwise, so
 * later checks list just the calls of the action under test. Reads must fill the fields, and
 * writes must turn boxes and texts back into a settings record, followed by a re-read.
 */
#include "TevoFixture.h"

#include <QAction>
#include <QCheckBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QtTest>

using Names = std::vector<std::string>;

namespace {

// An identity record whose expected texts are spelled out in openShowsIdentityValuesAndSettings.
// Members not set here stay zero, so CoinValue[2] must appear as "0.00".
TTevoInfo sampleInfo() {
    TTevoInfo info{};
    // The leading 8 also selects the picture ImgTevoY. With no terminator inside the 13
    // characters, the window has to limit the text by length.
    std::memcpy(info.Serial, "8123456789ABC", 13); // all 13 characters, no NUL
    std::memcpy(info.Model, "CV\0junk", 7);        // bytes after the NUL are not shown
    // Version and country are shown by their hexadecimal digits: 0x12 and 0x05 read "12.05", where
    // decimal would give 18 and 5, and 0x1978 reads "1978".
    info.VersionMajor = 0x12;
    info.VersionMinor = 0x05;
    const uint8_t features[4] = {0x00, 0x01, 0xAB, 0x0F};
    std::memcpy(info.Features, features, 4);
    info.Country = 0x1978;
    info.Decimals = 2;
    info.CoinValue[0] = 0.1f;
    info.CoinValue[1] = 0.5f;
    // Large enough to need a thousands separator: with two decimals it must read "1,000.00".
    info.CoinValue[15] = 1000;
    info.Slots = 6;
    info.Cashbox = 77; // replaced at once by the settings record's cashbox
    return info;
}

// A settings record with recognisable values: slot n holds n % 4, so slot 3 holds 3, slot 5 holds
// 1 and slot 6 holds 2. Several tests rely on these numbers to tell a kept value from a new one.
TTevoCurrent sampleCurrent() {
    TTevoCurrent current{};
    current.Cashbox = 3;
    for (int n = 0; n < 16; ++n)
        current.Slot[n] = n % 4;
    // Ticked boxes are written back as -1, but reading accepts other non-zero values too; slot 9
    // below covers that.
    current.Enable[0] = -1;
    current.Enable[9] = 1; // any non-zero value ticks
    current.InCashbox[15] = -1;
    return current;
}

// The controls that must be usable after an opening, a read or a write, whether it succeeded or
// failed. CloseTevoForm is left out because it is enabled even before the first showing.
QList<QWidget*> actions(TFormTevo& f) {
    return {f.Freset, f.Fgetcurr, f.Fsetcurr, f.Fdopoll, f.Funlockall};
}

} // namespace

class HandleTevoTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TevoFixture> fx;

private slots:
    // Qt Test runs init and cleanup around each test function and around each data row, so no row
    // sees the scripts or field contents of the one before.
    void init() { fx = std::make_unique<TevoFixture>(); }
    // Destroys the fixture before the next init. Assigning over a live pointer would build the new
    // fixture first and destroy the old one afterwards, so two would overlap.
    void cleanup() { fx.reset(); }

    // Looks at the form as the fixture leaves it, without calling open(), so no library answer has
    // reached the fields yet.
    void controlsBeforeTheFirstShowing() {
        auto& f = TevoFixture::form();
        QCOMPARE(f.windowTitle(), QString(" Coin Validator"));
        for (const char* name :
             {"Fmanu", "Fmodel", "Fdevice", "Ffeatures", "Fcustomer", "Fcountry", "Fversion",
              "Ftubes", "Fcashbox", "Fval00", "Fval15", "Fslt00", "Fslt15"})
            QVERIFY2(f.findChild<QLineEdit*>(name), name);
        for (const char* name : {"Funlock00", "Funlock15", "Ficb00", "Ficb15", "Fdopoll"})
            QVERIFY2(f.findChild<QCheckBox*>(name), name);
        // Creation makes the customer field and its label visible; every picture starts hidden.
        QVERIFY(!f.Fcustomer->isHidden() && !f.LabelCustomer->isHidden());
        QCOMPARE(f.LabelCustomer->text(), QString("Customer"));
        QCOMPARE(TevoFixture::visiblePicture(), QString());
        // -1 stands for no visible animation frame.
        QCOMPARE(TevoFixture::visibleFrame(), -1);
        QVERIFY(f.Funlockall->isHidden());
        QCOMPARE(f.Funlockall->text(), QString("Unlock"));
        // Slot and cashbox fields are editable tab stops; the values are not.
        for (QLineEdit* editable : {f.Fslt[0], f.Fslt[15], f.Fcashbox}) {
            QVERIFY(!editable->isReadOnly());
            QVERIFY(editable->focusPolicy() & Qt::TabFocus);
            QCOMPARE(fieldColour(editable), FieldColour::White);
        }
        QVERIFY(f.Fval[3]->isReadOnly());
        QVERIFY(!(f.Fval[3]->focusPolicy() & Qt::TabFocus));
        // Only "&Set" of the buttons and boxes takes the tab.
        QVERIFY(f.Fsetcurr->focusPolicy() & Qt::TabFocus);
        for (QWidget* w : {static_cast<QWidget*>(f.Freset), static_cast<QWidget*>(f.Fgetcurr),
                           static_cast<QWidget*>(f.CloseTevoForm), static_cast<QWidget*>(f.Fdopoll),
                           static_cast<QWidget*>(f.Funlock[0]), static_cast<QWidget*>(f.Ficb[0])})
            QVERIFY2(!(w->focusPolicy() & Qt::TabFocus), qPrintable(w->objectName()));
        // Alt+0 .. Alt+9 tick the unlock boxes of coin types 0-9; the cashbox boxes have none.
        for (int n = 0; n < 16; ++n) {
            // Coin type 3 expects Alt+3. Types 10 to 15 have no single digit key and expect an
            // empty sequence.
            const QKeySequence accelerator =
                n < 10 ? QKeySequence(Qt::ALT | Qt::Key(Qt::Key_0 + n)) : QKeySequence();
            QCOMPARE(f.Funlock[n]->shortcut(), accelerator);
            QCOMPARE(f.Ficb[n]->shortcut(), QKeySequence());
        }
        // The ampersand makes P the mnemonic, so the box answers to Alt+P.
        QCOMPARE(f.Fdopoll->text(), QString("&P"));
        // Reset, get and set have to wait for an opening; closing is possible from the start.
        for (QPushButton* b : {f.Freset, f.Fgetcurr, f.Fsetcurr})
            QVERIFY(!b->isEnabled());
        QVERIFY(f.CloseTevoForm->isEnabled());
    }

    void openShowsIdentityValuesAndSettings() {
        TevoFixture::setManufacturer("QVX");
        fake::setRecord("GetTevoInfo", sampleInfo());
        fake::setRecord("GetTevoCurrent", sampleCurrent());
        fake::setCustomer(0x1234);
        // Differs from the record's 2, so the check at the end proves that the opening replaced
        // it.
        DecimalPlaces = 3;
        // Keeps the call log, because the opening calls themselves are compared next.
        TevoFixture::open(false);
        auto& f = TevoFixture::form();

        // The order matters as well as the set: identity first, then settings, then the customer
        // code.
        QCOMPARE(TevoFixture::libraryCalls(),
                 (Names{"OpenTevo", "GetTevoInfo", "GetTevoCurrent", "GetTevoCustomer"}));
        // Comes from the manufacturer code set on the fixture; the identity record has no part in
        // it.
        QCOMPARE(f.Fmanu->text(), QString("QVX"));
        QCOMPARE(f.Fdevice->text(), QString("8123456789ABC"));
        QCOMPARE(f.Fmodel->text(), QString("CV"));
        QCOMPARE(f.Fversion->text(), QString("12.05"));
        QCOMPARE(f.Ffeatures->text(), QString("00 01 AB 0F"));
        QCOMPARE(f.Fcountry->text(), QString("1978"));
        QCOMPARE(f.Ftubes->text(), QString("6"));
        QCOMPARE(f.Fcustomer->text(), QString("unknown ($1234)"));
        // The 3 is from the settings record; the identity record's 77 must not remain.
        QCOMPARE(f.Fcashbox->text(), QString("3"));
        QCOMPARE(f.Fval[0]->text(), QString("0.10"));
        QCOMPARE(f.Fval[1]->text(), QString("0.50"));
        QCOMPARE(f.Fval[2]->text(), QString("0.00"));
        QCOMPARE(f.Fval[15]->text(), QString("1,000.00"));
        for (int n = 0; n < 16; ++n) {
            QCOMPARE(f.Fslt[n]->text(), QString::number(n % 4));
            // Box 0 was read from -1 and box 9 from 1; both count as ticked.
            QCOMPARE(f.Funlock[n]->isChecked(), n == 0 || n == 9);
            QCOMPARE(f.Ficb[n]->isChecked(), n == 15);
        }
        QCOMPARE(TevoFixture::visiblePicture(), QString("ImgTevoY"));
        // Panel 2 shows the library's text for the last result. No text is scripted for result 0
        // here, and the fake answers "text 0".
        QCOMPARE(TevoFixture::panel(2), QString("text 0"));
        QCOMPARE(DecimalPlaces, 2); // taken from the device
        for (QWidget* w : actions(f))
            QVERIFY(w->isEnabled());
        QVERIFY(f.Funlockall->isHidden());
        QVERIFY(!f.Fdopoll->isChecked());
        // An override cursor applies to the whole application, so one left behind would outlast
        // the operation.
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    // The code is printed in upper-case hexadecimal, padded to at least four digits and not cut
    // when longer: 16 gives $0010 and 0x12345 gives $12345. A negative code appears as its 32-bit
    // pattern, so -1 gives $FFFFFFFF.
    void customerText_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("1") << 1 << "Qorv ($0001)";
        QTest::newRow("16") << 16 << "Lisnak ($0010)";
        QTest::newRow("0") << 0 << "unknown ($0000)";
        QTest::newRow("0x1234") << 0x1234 << "unknown ($1234)";
        QTest::newRow("five digits") << 0x12345 << "unknown ($12345)";
        QTest::newRow("negative") << -1 << "unknown ($FFFFFFFF)";
    }
    void customerText() {
        QFETCH(int, code);
        QFETCH(QString, text);
        fake::setCustomer(code);
        TevoFixture::open();
        QCOMPARE(TevoFixture::form().Fcustomer->text(), text);
    }

    void customerReadFailingShowsUnknownZero() {
        // The call is not examined; the variable starts at 0 before every read.
        fake::setCustomer(16);
        // This opening shows code 16. If the variable kept its value between reads, the later text
        // would carry $0010 instead of $0000.
        TevoFixture::open();
        fake::reset();
        fake::setResult("GetTevoCustomer", MDB_ERR_NO_RESPONSE);
        TevoFixture::form().Fgetcurr->click();
        QCOMPARE(TevoFixture::form().Fcustomer->text(), QString("unknown ($0000)"));
        // The failed customer read leaves no trace in panel 2, which still shows the text for
        // success.
        QCOMPARE(TevoFixture::panel(2), QString("text 0"));
    }

    // The manufacturer code is compared first, in full and with case: "ZUL" wins over the device
    // text, while "ZULU" and "zul" do not match. After that only the first device character
    // counts, with 7, 8 and 9 each having a picture. So "zul" with device "7" ends at ImgTevoX,
    // and " 7" at the unknown picture.
    void pictureChoice_data() {
        QTest::addColumn<QString>("manufacturer");
        QTest::addColumn<QByteArray>("device");
        QTest::addColumn<QString>("picture");
        QTest::newRow("ZUL whatever the device") << "ZUL" << QByteArray("8AB") << "ImgPellix";
        QTest::newRow("ZUL, empty device") << "ZUL" << QByteArray() << "ImgPellix";
        QTest::newRow("7") << "QVX" << QByteArray("7xx") << "ImgTevoX";
        QTest::newRow("8") << "QVX" << QByteArray("8") << "ImgTevoY";
        QTest::newRow("9") << "" << QByteArray("9123") << "ImgTevoZ";
        QTest::newRow("other digit") << "QVX" << QByteArray("6123") << "ImgTevounknown";
        QTest::newRow("digit later") << "QVX" << QByteArray(" 7") << "ImgTevounknown";
        QTest::newRow("empty device") << "QVX" << QByteArray() << "ImgTevounknown";
        QTest::newRow("ZULU is not ZUL") << "ZULU" << QByteArray("x") << "ImgTevounknown";
        QTest::newRow("lower case zul") << "zul" << QByteArray("7") << "ImgTevoX";
    }
    void pictureChoice() {
        QFETCH(QString, manufacturer);
        QFETCH(QByteArray, device);
        QFETCH(QString, picture);
        TevoFixture::setManufacturer(manufacturer.toLatin1().constData());
        TTevoInfo info{};
        // Copies the characters without a terminator; the zeroed record ends the text. An empty
        // device copies nothing and leaves the serial blank.
        std::memcpy(info.Serial, device.constData(), device.size());
        fake::setRecord("GetTevoInfo", info);
        TevoFixture::open();
        QCOMPARE(TevoFixture::visiblePicture(), picture);

        // A failed read leaves only the error picture.
        fake::setResult("GetTevoCurrent", MDB_ERR_NAK);
        // The identity read still succeeds here. Failing the settings read alone is enough to
        // replace the device picture.
        TevoFixture::form().Fgetcurr->click();
        QCOMPARE(TevoFixture::visiblePicture(), QString("ImgTevoerr"));
    }

    // A failed OpenTevo does not end the opening: GetTevoInfo is still called, and its failure is
    // what stops the sequence before the settings and customer reads.
    void openWithNoDeviceStillEnablesTheButtons() {
        fake::setResult("OpenTevo", MDB_ERR_NO_RESPONSE);
        fake::setResult("GetTevoInfo", MDB_ERR_DEVICE_NOT_OPEN);
        fake::setErrorText(MDB_ERR_DEVICE_NOT_OPEN, "Device not opened");
        fake::setRecord("GetTevoInfo", sampleInfo()); // whatever the buffer holds: not shown
        DecimalPlaces = 4;
        TevoFixture::open(false);
        auto& f = TevoFixture::form();

        QCOMPARE(TevoFixture::libraryCalls(), (Names{"OpenTevo", "GetTevoInfo"}));
        // The text belongs to the failed GetTevoInfo, the later of the two failures, and not to
        // OpenTevo.
        QCOMPARE(TevoFixture::panel(2), QString("Device not opened"));
        QCOMPARE(TevoFixture::visiblePicture(), QString("ImgTevoerr"));
        for (QWidget* w : actions(f))
            QVERIFY(w->isEnabled());
        QVERIFY(!QGuiApplication::overrideCursor());
        // The fake has a filled record ready, so empty fields show that the window looks at the
        // result before it uses the buffer.
        QVERIFY(f.Fmanu->text().isEmpty() && f.Fdevice->text().isEmpty() &&
                f.Fval[0]->text().isEmpty() && f.Fslt[0]->text().isEmpty() &&
                f.Fcustomer->text().isEmpty());
        // Decimal places are taken over only after a successful identity read, so the 4 set above
        // survives.
        QCOMPARE(DecimalPlaces, 4);
    }

    // Covers a read that fails halfway. The identity read succeeds and its decimal places take
    // effect at once, but the fields are filled only when the settings read succeeds as well.
    void settingsReadFailingKeepsFieldsButTakesDecimals() {
        fake::setRecord("GetTevoInfo", sampleInfo());
        fake::setRecord("GetTevoCurrent", sampleCurrent());
        TevoFixture::open();
        auto& f = TevoFixture::form();

        TTevoInfo other = sampleInfo();
        other.Decimals = 0;
        std::memcpy(other.Model, "OTHER", 6);
        fake::setRecord("GetTevoInfo", other);
        // All zeros: if this record were shown despite the failure, slot 1 would read "0" and
        // unlock box 0 would lose its tick.
        fake::setRecord("GetTevoCurrent", TTevoCurrent{});
        fake::setResult("GetTevoCurrent", MDB_ERR_CHECKSUM);
        fake::setErrorText(MDB_ERR_CHECKSUM, "checksum");
        f.Fgetcurr->click();

        // The customer code is not asked for once the settings read has failed.
        QCOMPARE(TevoFixture::libraryCalls(), (Names{"GetTevoInfo", "GetTevoCurrent"}));
        QCOMPARE(TevoFixture::panel(2), QString("checksum"));
        QCOMPARE(TevoFixture::visiblePicture(), QString("ImgTevoerr"));
        QCOMPARE(f.Fmodel->text(), QString("CV"));
        // The text keeps its old two decimals although DecimalPlaces is already 0, because
        // existing fields are not formatted again.
        QCOMPARE(f.Fval[0]->text(), QString("0.10"));
        QCOMPARE(f.Fslt[1]->text(), QString("1"));
        QVERIFY(f.Funlock[0]->isChecked());
        QCOMPARE(DecimalPlaces, 0);
        for (QWidget* w : actions(f))
            QVERIFY(w->isEnabled());
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    // The count of decimals comes from the identity record. With 0 there is no decimal point at
    // all, and with 3 the text is filled with zeros, so 0.05 reads "0.050". Values are floats,
    // hence the row whose stored value is only close to 0.1.
    void valuesFollowTheDevicesDecimalPlaces_data() {
        QTest::addColumn<int>("decimals");
        QTest::addColumn<float>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << 0 << 5.0f << "5";
        QTest::newRow("two, nearest float to 0.1") << 2 << 0.1f << "0.10";
        QTest::newRow("three") << 3 << 0.05f << "0.050";
    }
    void valuesFollowTheDevicesDecimalPlaces() {
        QFETCH(int, decimals);
        QFETCH(float, value);
        QFETCH(QString, text);
        TTevoInfo info{};
        info.Decimals = decimals;
        info.CoinValue[4] = value;
        fake::setRecord("GetTevoInfo", info);
        TevoFixture::open();
        QCOMPARE(TevoFixture::form().Fval[4]->text(), text);
        QCOMPARE(DecimalPlaces, decimals);
    }

    void setSendsBoxesAndFields_data() {
        QTest::addColumn<QList<int>>("unlock");
        QTest::addColumn<QList<int>>("cashbox");
        QList<int> all;
        for (int n = 0; n < 16; ++n)
            all << n;
        QTest::newRow("nothing ticked") << QList<int>{} << QList<int>{};
        QTest::newRow("everything ticked") << all << all;
        QTest::newRow("mixed") << QList<int>{0, 9} << QList<int>{15};
    }
    // Sets each control, clicks set and inspects the record the library received. Slots get 10 to
    // 25, all different, so a field written to the wrong index would be noticed.
    void setSendsBoxesAndFields() {
        QFETCH(QList<int>, unlock);
        QFETCH(QList<int>, cashbox);
        TevoFixture::open();
        auto& f = TevoFixture::form();
        for (int n = 0; n < 16; ++n) {
            f.Funlock[n]->setChecked(unlock.contains(n));
            f.Ficb[n]->setChecked(cashbox.contains(n));
            f.Fslt[n]->setText(QString::number(10 + n));
        }
        // Blanks around a number are accepted; the record must carry 42.
        f.Fcashbox->setText(" 42 ");
        f.Fsetcurr->click();

        QCOMPARE(TevoFixture::libraryCalls(), (Names{"SetTevoCurrent", "GetTevoCurrent"}));
        // The first logged call is the write, because open() emptied the log. Its logged record is
        // what the window sent, untouched by the re-read that follows.
        const auto sent = fake::recordOf<TTevoCurrent>(fake::calls().front());
        QCOMPARE(sent.Cashbox, 42);
        for (int n = 0; n < 16; ++n) {
            QCOMPARE(sent.Enable[n], unlock.contains(n) ? -1 : 0);
            QCOMPARE(sent.InCashbox[n], cashbox.contains(n) ? -1 : 0);
            QCOMPARE(sent.Slot[n], 10 + n);
        }
    }

    // A text that is no 32-bit integer leaves the value from the last read in the record. Thus
    // "1.5" is not cut to 1 but keeps slot 4 at 0, and the oversized number keeps slot 6 at 2.
    // "-3" is an integer and is sent.
    void setKeepsRecordValuesForTextsThatAreNoIntegers() {
        TTevoCurrent current = sampleCurrent();
        // 7 instead of the sample's 2, so the kept value cannot be mistaken for the slot's index.
        current.Slot[2] = 7;
        current.Cashbox = 5;
        fake::setRecord("GetTevoCurrent", current);
        TevoFixture::open();
        auto& f = TevoFixture::form();
        f.Fslt[2]->setText("ab");
        f.Fslt[3]->setText("");
        f.Fslt[4]->setText("1.5");
        f.Fslt[5]->setText("-3");
        f.Fslt[6]->setText("99999999999"); // beyond 32 bits
        f.Fcashbox->setText("x1");
        // Scripted after the opening, so it only affects the re-read. The 7 expected below
        // therefore comes from the record the window already held.
        fake::setRecord("GetTevoCurrent", TTevoCurrent{});
        f.Fsetcurr->click();

        const auto sent = fake::recordOf<TTevoCurrent>(fake::calls().front());
        QCOMPARE(sent.Slot[2], 7);
        QCOMPARE(sent.Slot[3], 3);
        QCOMPARE(sent.Slot[4], 0);
        QCOMPARE(sent.Slot[5], -3);
        QCOMPARE(sent.Slot[6], 2);
        QCOMPARE(sent.Cashbox, 5);
        // The re-read shows what the device holds now.
        QCOMPARE(f.Fslt[2]->text(), QString("0"));
        QCOMPARE(f.Fcashbox->text(), QString("0"));
    }

    // A set is followed by a re-read even when it was refused. Panel 2 shows the re-read's text if
    // that fails, otherwise the text of the set. Slot 0 shows the device's 4 after a good re-read
    // and keeps the typed 9 after a failed one.
    void setReportsAndReReads_data() {
        QTest::addColumn<int>("setResult");
        QTest::addColumn<int>("readResult");
        QTest::addColumn<QString>("panel");
        QTest::addColumn<QString>("slot0");
        QTest::newRow("both succeed") << 0 << 0 << "ok"
                                      << "4";
        QTest::newRow("refused, device shows old") << int(MDB_ERR_NAK) << 0 << "refused"
                                                   << "4";
        QTest::newRow("re-read fails") << 0 << int(MDB_ERR_NO_RESPONSE) << "silent"
                                       << "9";
        QTest::newRow("both fail") << int(MDB_ERR_NAK) << int(MDB_ERR_NO_RESPONSE) << "silent"
                                   << "9";
    }
    void setReportsAndReReads() {
        QFETCH(int, setResult);
        QFETCH(int, readResult);
        QFETCH(QString, panel);
        QFETCH(QString, slot0);
        fake::setErrorText(0, "ok");
        fake::setErrorText(MDB_ERR_NAK, "refused");
        fake::setErrorText(MDB_ERR_NO_RESPONSE, "silent");
        TevoFixture::open();
        auto& f = TevoFixture::form();
        // Typed but different from the device's 4, so the field tells whether the re-read was
        // shown.
        f.Fslt[0]->setText("9");
        TTevoCurrent device{};
        device.Slot[0] = 4;
        fake::setRecord("GetTevoCurrent", device);
        fake::setResult("SetTevoCurrent", setResult);
        // Scripted only after open(), because the opening reads the same record and has to succeed
        // first.
        fake::setResult("GetTevoCurrent", readResult);
        f.Fsetcurr->click();

        QCOMPARE(TevoFixture::libraryCalls(), (Names{"SetTevoCurrent", "GetTevoCurrent"}));
        QCOMPARE(TevoFixture::panel(2), panel);
        QCOMPARE(f.Fslt[0]->text(), slot0);
        for (QWidget* w : actions(f))
            QVERIFY(w->isEnabled());
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    void failedReReadLeavesTheSentValuesForTheNextSet() {
        // A failing re-read may scribble over its buffer; the next "&Set" still keeps the value
        // the user sent for a slot whose text is no number.
        TevoFixture::open();
        auto& f = TevoFixture::form();
        f.Fslt[1]->setText("6");
        TTevoCurrent garbage{};
        // A recognisable fill: had the failed read reached the window's kept record, the second
        // write would carry this pattern for slot 1 instead of 6.
        std::memset(&garbage, 0x5A, sizeof garbage);
        fake::setRecord("GetTevoCurrent", garbage);
        fake::setResult("GetTevoCurrent", MDB_ERR_CHECKSUM);
        f.Fsetcurr->click();
        f.Fslt[1]->setText("?");
        // Drops the first write and its re-read, so the first logged call below is the second
        // write.
        fake::clearCalls();
        f.Fsetcurr->click();
        QCOMPARE(fake::recordOf<TTevoCurrent>(fake::calls().front()).Slot[1], 6);
    }

    // Reset re-reads the settings as set does, and the same rule picks the text: the reset's own
    // result is shown if the re-read succeeds, the re-read's if it fails.
    void resetReportsAndShowsTheDevicesSettings() {
        TevoFixture::open();
        auto& f = TevoFixture::form();
        f.Fslt[3]->setText("8");
        fake::setRecord("GetTevoCurrent", sampleCurrent());
        fake::setResult("ResetTevo", MDB_ERR_BUSY);
        fake::setErrorText(MDB_ERR_BUSY, "busy");
        f.Freset->click();
        QCOMPARE(TevoFixture::libraryCalls(), (Names{"ResetTevo", "GetTevoCurrent"}));
        QCOMPARE(TevoFixture::panel(2), QString("busy"));
        // Even after a refused reset the re-read replaces the typed, unsent 8 with the device's 3.
        QCOMPARE(f.Fslt[3]->text(), QString("3"));
        QVERIFY(f.Funlock[9]->isChecked());

        // A failing re-read reports its own text and leaves the fields.
        fake::setResult("ResetTevo", 0);
        fake::setResult("GetTevoCurrent", MDB_ERR_NO_RESPONSE);
        fake::setErrorText(MDB_ERR_NO_RESPONSE, "silent");
        f.Fslt[3]->setText("8");
        f.Freset->click();
        QCOMPARE(TevoFixture::panel(2), QString("silent"));
        QCOMPARE(f.Fslt[3]->text(), QString("8"));
    }

    // Unlocking all ticks the sixteen unlock boxes and then makes the same two calls as set. Slots
    // and cashbox boxes go along as they stand in the window.
    void unlockAllTicksEveryUnlockBoxAndSends() {
        TevoFixture::open();
        auto& f = TevoFixture::form();
        f.Ficb[2]->setChecked(true);
        f.Fslt[2]->setText("5");
        // The device takes the write.
        TTevoCurrent after{};
        for (int n = 0; n < 16; ++n)
            after.Enable[n] = -1;
        after.InCashbox[2] = -1;
        after.Slot[2] = 5;
        // The re-read writes the boxes again, so the scripted answer has to agree with the write
        // for them to stay ticked.
        fake::setRecord("GetTevoCurrent", after);
        // Called directly, since the Funlockall button stays hidden and cannot be clicked by a
        // user.
        f.FunlockallClick();

        QCOMPARE(TevoFixture::libraryCalls(), (Names{"SetTevoCurrent", "GetTevoCurrent"}));
        const auto sent = fake::recordOf<TTevoCurrent>(fake::calls().front());
        for (int n = 0; n < 16; ++n) {
            QCOMPARE(sent.Enable[n], -1);
            QCOMPARE(sent.InCashbox[n], n == 2 ? -1 : 0);
            QVERIFY(f.Funlock[n]->isChecked());
        }
        QCOMPARE(sent.Slot[2], 5);
    }

    // Both ways of closing must leave the same state but differ in their calls: the button path
    // makes two CloseTevo calls, the title bar path one.
    void closingPaths_data() {
        QTest::addColumn<bool>("button");
        QTest::addColumn<int>("closes");
        QTest::newRow("Close button") << true << 2;
        QTest::newRow("title bar") << false << 1;
    }
    void closingPaths() {
        QFETCH(bool, button);
        QFETCH(int, closes);
        auto& f = TevoFixture::form();
        // Disabled beforehand, so finding these two enabled at the end proves that closing did it.
        Main_Form->dev_tevo->setEnabled(false);
        Main_Form->MCoinStat->setEnabled(false);
        // Set before polling starts, and long enough that no timed poll interferes with the test.
        BusSettings.PollInterval = 600000;
        TevoFixture::open();
        f.Fdopoll->setChecked(true);
        // Ticking the box is what starts polling; without this check the later one could pass on a
        // flag that was never set.
        QVERIFY(HandleTevo::TevoPolling);

        if (button)
            f.CloseTevoForm->click();
        else
            f.close();

        QVERIFY(!f.isVisible());
        QCOMPARE(fake::count("CloseTevo"), closes);
        QVERIFY(!HandleTevo::TevoPolling);
        QVERIFY(!f.Fdopoll->isChecked());
        QCOMPARE(TevoFixture::visibleFrame(), -1);
        QVERIFY(Main_Form->dev_tevo->isEnabled());
        QVERIFY(Main_Form->MCoinStat->isEnabled());
    }

    // Each showing runs the full opening sequence again, while panel 0 belongs to the last event
    // and is left alone. Polling does not start by itself.
    void showingAgainOpensAnewAndKeepsTheEventText() {
        fake::setRecord("GetTevoInfo", sampleInfo());
        TevoFixture::open();
        auto& f = TevoFixture::form();
        f.status->setText(0, "Coin 3");
        f.close();
        // Forgets the CloseTevo call, so the comparison holds only the second opening.
        fake::clearCalls();
        TevoFixture::open(false);
        QCOMPARE(TevoFixture::libraryCalls(),
                 (Names{"OpenTevo", "GetTevoInfo", "GetTevoCurrent", "GetTevoCustomer"}));
        QCOMPARE(TevoFixture::panel(0), QString("Coin 3"));
        QVERIFY(!f.Fdopoll->isChecked());
        QVERIFY(!HandleTevo::TevoPolling);
    }
};

// Supplies main with the application object that widgets need. The .moc include has to follow
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(HandleTevoTest)
#include "HandleTevoTest.moc"
