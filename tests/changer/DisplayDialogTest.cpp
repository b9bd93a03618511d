/*
 * Checks that the display dialog turns its boxes and fields into one SetCHGDisplay call with
 * attributes, column, row and text. Most tests fill the widgets, let writeOnce click the write
 * button and then compare the recorded arguments. The recorder is reset and a new form built
 * before each test and each data row, so nothing carries over between them. The 256-byte buffer is
 * also built without the form, to look at its last byte directly.
 */
#include "FakeRavlok.h"
#include "changer/HandleCHGDisplay.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

class DisplayDialogTest : public QObject {
    Q_OBJECT

private:
    TFormGWDisplay* form = nullptr;

    // Clicks the write button and hands back the one call it made. Earlier calls are cleared
    // first, so a test may write before using this. It ends the run with qFatal because QVERIFY
    // returns without a value, which does not compile in a function that returns a Call.
    fake::Call writeOnce() {
        fake::clearCalls();
        form->Fwrite->click();
        const auto calls = fake::calls();
        if (calls.size() != 1 || calls[0].op != "SetCHGDisplay")
            qFatal("expected exactly one SetCHGDisplay call");
        return calls[0];
    }

private slots:
    void init() {
        fake::reset();
        form = new TFormGWDisplay;
    }
    void cleanup() { delete form; }

    void startsWithRulersColumnOneAndDisabledY() {
        // Label10 holds the tens and Label9 the units. Each digit stands exactly in the column it
        // names, so the number of blanks matters: 15 of them put the 1 in column 16.
        QCOMPARE(form->Label10->text(), QString("               1       2       3"));
        QCOMPARE(form->Label9->text(), QString("       8       6       4       2"));
        // Read downwards, the rulers name columns 8, 16, 24 and 32.
        for (int column : {8, 16, 24, 32}) {
            // For column 16, index 15 gives '1' and '6', which join to "16". For column 8 the tens
            // row holds a blank, which trimmed() removes, leaving "8".
            const QString number = QString(form->Label10->text()[column - 1]).trimmed() +
                                   form->Label9->text()[column - 1];
            QCOMPARE(number, QString::number(column));
        }
        QCOMPARE(form->Fxpos->text(), QString("1"));
        QVERIFY(!form->Fypos->isEnabled());
        // The rulers only line up with the message in the same font.
        QCOMPARE(form->Label10->font(), form->Fmsg->font());
        QCOMPARE(form->Label9->font(), form->Fmsg->font());
        QVERIFY(form->Fcancel->isDefault());
    }

    // Each box has its own bit and the bits are joined: 0x80 for clear, 0x02 for flash and 0x01
    // for scroll give 0x83 together.
    void attributesFromTheBoxes_data() {
        QTest::addColumn<bool>("clear");
        QTest::addColumn<bool>("scroll");
        QTest::addColumn<bool>("flash");
        QTest::addColumn<int>("attributes");
        QTest::newRow("none") << false << false << false << 0x00;
        QTest::newRow("clear") << true << false << false << 0x80;
        QTest::newRow("scroll") << false << true << false << 0x01;
        QTest::newRow("flash") << false << false << true << 0x02;
        QTest::newRow("all") << true << true << true << 0x83;
    }
    void attributesFromTheBoxes() {
        QFETCH(bool, clear);
        QFETCH(bool, scroll);
        QFETCH(bool, flash);
        QFETCH(int, attributes);
        form->Fclear->setChecked(clear);
        form->Fscroll->setChecked(scroll);
        form->Fblink->setChecked(flash);
        QCOMPARE(writeOnce().args[0], attributes);
    }

    // Whatever is not a whole number falls back to column 1, so "2.5" gives 1 and not 2. The row
    // sent is 0 even when the second field holds 9.
    void columnFromXAndYAlwaysZero_data() {
        QTest::addColumn<QString>("x");
        QTest::addColumn<QString>("y");
        QTest::addColumn<int>("column");
        const struct {
            const char* name;
            const char* x;
            const char* y;
            int column;
        } rows[] = {
            {"default", "1", "", 1},         {"number", "12", "", 12},
            {"blanks around", " 7 ", "", 7}, {"empty", "", "", 1},
            {"not a number", "abc", "", 1},  {"fraction", "2.5", "", 1},
            {"y typed in", "3", "9", 3},
        };
        for (const auto& row : rows)
            QTest::newRow(row.name) << QString(row.x) << QString(row.y) << row.column;
    }
    void columnFromXAndYAlwaysZero() {
        QFETCH(QString, x);
        QFETCH(QString, y);
        QFETCH(int, column);
        form->Fxpos->setText(x);
        // The field is disabled for the user, but setText still fills it, so the test can prove
        // that its content is ignored.
        form->Fypos->setText(y);
        const fake::Call call = writeOnce();
        QCOMPARE(call.args[1], column);
        QCOMPARE(call.args[2], 0);
    }

    // At most 255 characters are sent, as one of the buffer's 256 bytes is kept for the NUL.
    // Longer messages lose their end without being refused.
    void messageSentAsNulTerminatedText_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("sent");
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("short") << "Hello 1,00"
                               << "Hello 1,00";
        QTest::newRow("255") << QString(255, 'a') << QString(255, 'a');
        // The 256th character is a different letter, so a cut one place too late would show up as
        // a 'b'.
        QTest::newRow("256 cut") << QString(255, 'a') + "b" << QString(255, 'a');
        // The running digits make a wrong cut visible: the last one kept is at index 254, a '4'.
        QString tenThousand;
        for (int i = 0; i < 10000; ++i)
            tenThousand += QChar('0' + i % 10);
        QTest::newRow("10000 cut") << tenThousand << tenThousand.left(255);
        QTest::newRow("umlaut") << QString::fromUtf8("Grüße") << QString::fromUtf8("Grüße");
        // The text goes out as Latin-1, one byte per character. The umlaut and the sharp s above
        // exist there, but the euro sign does not and becomes a question mark.
        QTest::newRow("not single-byte") << QString::fromUtf8("1€") << "1?";
    }
    void messageSentAsNulTerminatedText() {
        QFETCH(QString, message);
        QFETCH(QString, sent);
        form->Fmsg->setText(message);
        const fake::Call call = writeOnce();
        QCOMPARE(call.args[3], 1); // a buffer, never a null pointer
        QCOMPARE(QString::fromLatin1(call.text.c_str()), sent);
    }

    void bufferNeverRunsPast256Bytes() {
        // The last byte is always the NUL, whatever the length of the message.
        const CHGDisplayBuffer buffer = MakeCHGDisplayBuffer(QString(10000, 'x'));
        // This comes before strlen on purpose: QCOMPARE leaves the test when it fails, so strlen
        // runs only on a buffer known to end in a NUL. A length of 255 then shows that no earlier
        // NUL cut the text.
        QCOMPARE(buffer.back(), '\0');
        QCOMPARE(std::strlen(buffer.data()), size_t(255));
    }

    // Closing only hides the form; its fields are not reset at the next show, unlike those of the
    // value dialog. The last write proves that the kept values are also the ones sent: 0x02 for
    // flash, column 5 and "Hi".
    void keepsItsFieldsAndStaysOpenAcrossWrites() {
        form->show();
        form->Fmsg->setText("Hi");
        form->Fblink->setChecked(true);
        form->Fxpos->setText("5");
        form->Fwrite->click();
        QVERIFY(form->isVisible());
        form->Fcancel->click();
        QVERIFY(!form->isVisible());
        form->show();
        QCOMPARE(form->Fmsg->text(), QString("Hi"));
        QVERIFY(form->Fblink->isChecked());
        QCOMPARE(form->Fxpos->text(), QString("5"));
        const fake::Call call = writeOnce();
        QCOMPARE(call.args[0], 0x02);
        QCOMPARE(call.args[1], 5);
        QCOMPARE(call.text, std::string("Hi"));
    }
};

QTEST_MAIN(DisplayDialogTest)
#include "DisplayDialogTest.moc"
