/*
 * Checks the shared window helpers through a small two-button window: the fixed frame, the
 * position on the first and later showings, and which button the Enter keys press. Each test
 * builds its own window on the stack, so no state passes from one test to the next. The window
 * hands its show events to a FirstShowing member and counts those for which begin returns true.
 * Key events are passed straight to pressDefaultButton instead of going through the event queue.
 */
#include "widgets/FormBehaviour.h"

#include "widgets/Fields.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// A small fixed window that centres itself on its first showing and counts its
// showings.
class Window : public QWidget {
public:
    explicit Window(bool minimiseButton) {
        auto* layout = new QVBoxLayout(this);
        ok = new QPushButton(QStringLiteral("&OK"), this);
        other = new QPushButton(QStringLiteral("&Other"), this);
        layout->addWidget(ok);
        layout->addWidget(other);
        // The layout has to exist by now, because the fixed size is kept as a size constraint on
        // it, which the first test reads back.
        setupFixedWindow(this, minimiseButton);
    }
    QPushButton* ok = nullptr;
    QPushButton* other = nullptr;
    int showings = 0;

protected:
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        if (m_showing.begin(this, event))
            ++showings;
    }

private:
    FirstShowing m_showing;
};

} // namespace

class FormBehaviourTest : public QObject {
    Q_OBJECT

private slots:
    void fixedSilverFrameWithOrWithoutMinimise() {
        for (const bool minimise : {true, false}) {
            Window window(minimise);
            const Qt::WindowFlags flags = window.windowFlags();
            QVERIFY(flags & Qt::WindowCloseButtonHint);
            QVERIFY(flags & Qt::WindowSystemMenuHint);
            QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
            QCOMPARE(bool(flags & Qt::WindowMinimizeButtonHint), minimise);
            QCOMPARE(window.palette().color(QPalette::Window), FieldColour::Silver);
            QCOMPARE(window.layout()->sizeConstraint(), QLayout::SetFixedSize);
        }
    }

    void centredOnlyOnTheFirstShowing() {
        Window window(true);
        window.show();
        const QPoint screenCentre = window.screen()->availableGeometry().center();
        // Centres are whole pixels and get rounded, so a combined distance of up to 2 still counts
        // as centred.
        QVERIFY((window.frameGeometry().center() - screenCentre).manhattanLength() <= 2);
        QCOMPARE(window.showings, 1);

        // Where the user put it, it stays for the next showing.
        window.move(screenCentre - QPoint(100, 80));
        // Read back after the move instead of reusing the requested point, so only a change caused
        // by hiding and showing again can fail the test.
        const QPoint placed = window.pos();
        window.hide();
        window.show();
        QCOMPARE(window.pos(), placed);
        QCOMPARE(window.showings, 2);
    }

    void enterPressesTheFocusedButtonElseTheDefault() {
        Window window(false);
        int okClicks = 0;
        int otherClicks = 0;
        connect(window.ok, &QPushButton::clicked, [&] { ++okClicks; });
        connect(window.other, &QPushButton::clicked, [&] { ++otherClicks; });
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Takes the focus off both buttons, so the first key press has to fall back to the button
        // passed as the default.
        window.setFocus();

        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Enter, Qt::NoModifier);
        QVERIFY(pressDefaultButton(&window, &enter, window.ok));
        QCOMPARE(okClicks, 1);

        window.other->setFocus();
        QKeyEvent ret(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        // The default passed in is still ok, yet the click must land on other, because that button
        // has the focus.
        QVERIFY(pressDefaultButton(&window, &ret, window.ok));
        QCOMPARE(otherClicks, 1);

        // Other keys, and a disabled target, are left to the window.
        QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
        QVERIFY(!pressDefaultButton(&window, &space, window.ok));
        window.other->setEnabled(false);
        // With the focus back on the window the target is the passed default, which is then
        // disabled as well. The call must return false and both counters must stay at 1.
        window.setFocus();
        window.ok->setEnabled(false);
        QVERIFY(!pressDefaultButton(&window, &enter, window.ok));
        QCOMPARE(okClicks, 1);
        QCOMPARE(otherClicks, 1);
    }
};

QTEST_MAIN(FormBehaviourTest)
#include "FormBehaviourTest.moc"
