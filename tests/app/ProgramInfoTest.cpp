/*
 * Checks the info dialog as a user meets it: its texts and fixed size, the placing of its
 * pictures, and closing it by button or Enter. A new dialog is created and shown before every test
 * function and deleted after it, so a dialog closed in one test does not affect the next.
 */
#include "app/ProgramInfo.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTest>

class ProgramInfoTest : public QObject {
    Q_OBJECT
    TFormInfo* form = nullptr;

private slots:
    // Waits until the window is exposed, because the geometry checks need a layout that has been
    // carried out.
    void init() {
        form = new TFormInfo;
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
    }
    // Qt Test calls this after a failed check too, so the parentless dialog is freed even when a
    // test returns early.
    void cleanup() { delete form; }

    void showsWhatAndWhichVersion() {
        QCOMPARE(form->windowTitle(), QString(" MDB Tester Info"));
        QCOMPARE(form->palette().color(QPalette::Window), QColor(192, 192, 192));
        // Equal minimum and maximum sizes mean the user cannot resize the dialog.
        QCOMPARE(form->minimumSize(), form->maximumSize());
        QCOMPARE(form->findChild<QLabel*>("Label3")->text(),
                 QString("Test Application for Ravlok32.dll"));
        QCOMPARE(form->findChild<QLabel*>("Label4")->text(), QString("Version 1.10.0 35/98"));
        const QString maker = form->findChild<QLabel*>("Label2")->text();
        QCOMPARE(maker.split('\n').size(), 3);
        QVERIFY(maker.startsWith("velt"));
        for (const char* name : {"Label2", "Label3", "Label4"}) {
            auto* label = form->findChild<QLabel*>(name);
            QCOMPARE(label->font().pixelSize(), 18);
            QVERIFY(label->wordWrap());
        }
        auto* bevel = form->findChild<QFrame*>("Bevel1");
        QVERIFY(bevel->geometry().top() > form->Label2->geometry().bottom());
        QVERIFY(bevel->geometry().bottom() < form->Label3->geometry().top());
    }

    // Banner top left; coin validator above bill validator; the taller change giver right of
    // them.
    void picturesArePlaced() {
        for (const char* name : {"Image1", "Image2", "Image3", "Image4"})
            QVERIFY2(!form->findChild<QLabel*>(name)->pixmap().isNull(), name);
        const QRect banner = form->Image1->geometry();
        const QRect coin = form->Image3->geometry();
        const QRect bill = form->Image2->geometry();
        const QRect changer = form->Image4->geometry();
        // QRect::right() is left plus width minus 1, so pictures that touch still pass: a width of
        // 100 at 0 ends at 99, and a neighbour at 100 is to its right.
        QVERIFY(banner.right() < coin.left());
        QVERIFY(coin.bottom() < bill.top());
        QVERIFY(changer.left() > qMax(coin.right(), bill.right()));
        QVERIFY(changer.height() > coin.height() && changer.height() > bill.height());
    }

    void okAndEnterClose() {
        QVERIFY(form->Button1->isDefault());
        QCOMPARE(form->Button1->text(), QString("OK"));
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        QVERIFY(!form->isVisible());
        QCOMPARE(form->result(), int(QDialog::Accepted));

        // Closing has just hidden the dialog, so the same object can be shown again. The key goes
        // to the dialog itself and reaches OK because that is the default button.
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        QTest::keyClick(form, Qt::Key_Return);
        QVERIFY(!form->isVisible());
    }
};

QTEST_MAIN(ProgramInfoTest)
#include "ProgramInfoTest.moc"
