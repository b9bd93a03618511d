/*
 * Checks small building blocks of the windows: the status bar with three panels, the read-only
 * fields with their colours, and the poll animation with its frames. Where widths or visibility
 * matter, the window is shown and waited for, because layouts settle only then. Results are read
 * through the accessors and partly through object names, so those names are tested too. Each test
 * creates its own widgets and shares nothing with the others.
 */
#include "widgets/Fields.h"
#include "widgets/PollAnimation.h"
#include "widgets/StatusPanels.h"

#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QtTest>

class SmallWidgetsTest : public QObject {
    Q_OBJECT

private slots:
    void statusPanelsOfTheMainWindow() {
        QMainWindow window;
        auto* status = new TStatusPanels(&window, {125, Qt::AlignLeft}, {30, Qt::AlignHCenter},
                                         {200, Qt::AlignLeft});
        window.setStatusBar(status);
        window.resize(360, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // The test never sets this name, so the lookup succeeds only if the status bar named
        // itself.
        QCOMPARE(window.findChild<TStatusPanels*>(QStringLiteral("status")), status);
        QVERIFY(!status->isSizeGripEnabled());
        auto* panel1 = window.findChild<QLabel*>(QStringLiteral("panel1"));
        QVERIFY(panel1);
        QCOMPARE(status->label(0)->width(), 125);
        QCOMPARE(panel1->width(), 30);
        QVERIFY(panel1->alignment() & Qt::AlignHCenter);
        // The first two widths are exact, but the last is a minimum, since that panel takes what
        // is left over. Here 125 + 30 + 200 = 355 of the 360 pixels are asked for.
        QVERIFY(status->label(2)->width() >= 200);
        // Left to right in their order.
        QVERIFY(status->label(0)->x() < panel1->x());
        QVERIFY(panel1->x() < status->label(2)->x());
    }

    void narrowLastPanelStretchesAndKeepsTheFullText() {
        QMainWindow window;
        auto* status = new TStatusPanels(&window, {200, Qt::AlignLeft}, {60, Qt::AlignRight},
                                         {50, Qt::AlignLeft});
        window.setStatusBar(status);
        window.resize(600, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QCOMPARE(status->label(0)->width(), 200);
        QCOMPARE(status->label(1)->width(), 60);
        QVERIFY(status->label(1)->alignment() & Qt::AlignRight);
        // The first two panels take 260 pixels, which leaves about 340. The bound of 250 allows
        // for margins and spacing and is still far above the 50 asked for.
        QVERIFY(status->label(2)->width() > 250); // the rest of the 600 pixels

        const QString message = QStringLiteral("Port COM3 (/dev/ttyUSB0) cannot be opened: "
                                               "permission denied");
        // Taken before the long text is set, so that the comparison further down shows whether the
        // text pushed the window wider.
        const QSize before = window.size();
        status->setText(2, message);
        status->setText(0, QStringLiteral("Coin 03"));
        // The accessor and the tooltip both give the complete message, however little of it fits
        // into the panel.
        QCOMPARE(status->text(2), message);
        QCOMPARE(status->label(2)->toolTip(), message);
        QCOMPARE(status->text(0), QStringLiteral("Coin 03"));
        QCOMPARE(status->text(1), QString());
        // A changed size hint reaches the window through posted events. Without handling them here
        // the size check would pass before anything could have happened.
        QApplication::processEvents();
        QCOMPARE(window.size(), before); // a long text does not widen the window

        // Panel numbers that do not exist are ignored.
        status->setText(3, message);
        // Both ends are tried: 3 is one past the last panel and -1 lies below the first. Reading
        // such a panel gives an empty string.
        status->setText(-1, message);
        QCOMPARE(status->text(3), QString());
    }

    void readOnlyFieldsAndColours() {
        QWidget parent;
        QLineEdit* field = makeReadOnlyField(&parent, QStringLiteral("Fcountry"), Qt::AlignCenter);
        QCOMPARE(field->parent(), &parent);
        QCOMPARE(field->objectName(), QStringLiteral("Fcountry"));
        QVERIFY(field->isReadOnly());
        QCOMPARE(field->focusPolicy(), Qt::NoFocus);
        QCOMPARE(field->alignment(), Qt::AlignCenter);
        QCOMPARE(fieldColour(field), QColor(192, 192, 192));

        // Ties the named colours to their RGB values. The same field is recoloured in each round,
        // so a call must also replace the colour set before it.
        const struct {
            QColor colour;
            QColor rgb;
        } colours[] = {{FieldColour::Yellow, QColor(255, 255, 0)},
                       {FieldColour::Red, QColor(255, 0, 0)},
                       {FieldColour::Aqua, QColor(0, 255, 255)},
                       {FieldColour::Teal, QColor(0, 128, 128)},
                       {FieldColour::White, QColor(255, 255, 255)}};
        for (const auto& c : colours) {
            setFieldColour(field, c.colour);
            QCOMPARE(fieldColour(field), c.rgb);
            // The colour has to arrive in the Base role, since a line edit paints its background
            // with that one.
            QCOMPARE(field->palette().color(QPalette::Base), c.rgb);
        }
    }

    void pollAnimationShowsOneFrameAtATime() {
        QWidget window;
        // Created before the window is shown, so that it appears together with it. A child added
        // to a visible window stays hidden until it is shown itself, and the isVisible checks
        // below would fail.
        auto* animation = new PollAnimation(&window, PollAnimation::Kind::Coin);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        for (int i = 0; i < PollAnimation::Frames; ++i) {
            auto* frame = window.findChild<QLabel*>(QStringLiteral("Imgcn%1").arg(i));
            // The name and the index must lead to the same label, so a frame's number in its
            // object name equals its index.
            QCOMPARE(frame, animation->frame(i));
            QVERIFY(frame->isHidden());
            QCOMPARE(frame->geometry(), animation->frame(0)->geometry()); // one spot
        }
        QCOMPARE(animation->visibleFrame(), -1);

        for (int step = 1; step <= 9; ++step) {
            // The remainder keeps the number a valid frame index. After each step the inner loop
            // looks at all frames, so one left visible from the step before is noticed.
            const int shown = step % PollAnimation::Frames;
            animation->showOnly(shown);
            QCOMPARE(animation->visibleFrame(), shown);
            for (int i = 0; i < PollAnimation::Frames; ++i)
                QCOMPARE(animation->frame(i)->isVisible(), i == shown);
        }
        // Frames is one past the last index. Such a number is not ignored: the frame shown before
        // disappears and none replaces it.
        animation->showOnly(PollAnimation::Frames);
        QCOMPARE(animation->visibleFrame(), -1);
        animation->showOnly(5);
        animation->hideAll();
        QCOMPARE(animation->visibleFrame(), -1);
    }

    void framesArePicturesThatDiffer() {
        for (auto kind : {PollAnimation::Kind::Coin, PollAnimation::Kind::Banknote}) {
            QWidget window;
            // Declared after its parent, so it is destroyed first and leaves the window's list of
            // children before the window itself goes.
            PollAnimation animation(&window, kind);
            // Starts empty for each kind, so frames have to differ within one animation but may
            // repeat in the other.
            QList<QImage> images;
            for (int i = 0; i < PollAnimation::Frames; ++i) {
                const QImage image = animation.frame(i)->pixmap().toImage();
                // No size is passed to the constructor, so this is the default size of a frame.
                QCOMPARE(image.size(), QSize(24, 24));
                // Something is drawn: not every pixel is transparent.
                bool drawn = false;
                // Both loop conditions test drawn, so the search ends at the first pixel with any
                // opacity.
                for (int y = 0; y < image.height() && !drawn; ++y)
                    for (int x = 0; x < image.width() && !drawn; ++x)
                        drawn = qAlpha(image.pixel(x, y)) > 0;
                QVERIFY2(drawn, qPrintable(QStringLiteral("frame %1").arg(i)));
                // QImage compares by content, so a repeated picture is found even in a separate
                // image, and the message names the later frame.
                QVERIFY2(!images.contains(image), qPrintable(QStringLiteral("frame %1").arg(i)));
                images << image;
            }
        }
    }
};

QTEST_MAIN(SmallWidgetsTest)
#include "SmallWidgetsTest.moc"
