/*
 * Checks a coin table of four rows, two of text fields and two of check boxes, each with one
 * control per coin type. initTestCase builds the grid once in a shown window and keeps the arrays
 * that the add calls return. The slots then compare those arrays with lookups by object name,
 * check how the controls are set up, measure their laid-out positions and send a key press. They
 * share the one grid and run in the order they are declared, and the slot that ticks a box comes
 * last.
 */
#include "widgets/CoinGrid.h"
#include "widgets/Fields.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

namespace {

// Pads the type to two decimal digits, so "Fval" and 3 give "Fval03", while 12 gives "Fval12".
QString name(const char* prefix, int type) {
    return QStringLiteral("%1%2").arg(QLatin1String(prefix)).arg(type, 2, 10, QLatin1Char('0'));
}

// Maps to window coordinates, because x() is relative to the parent and would not compare between
// controls with different parents.
int centreX(const QWidget* w) {
    return w->mapTo(w->window(), w->rect().center()).x();
}
int top(const QWidget* w) {
    return w->mapTo(w->window(), QPoint(0, 0)).y();
}

} // namespace

// The table of the coin validator window: value, slot, unlock, cashbox.
class CoinGridTest : public QObject {
    Q_OBJECT

private:
    QWidget m_window;
    CoinGrid* m_grid = nullptr;
    CoinGrid::Fields m_val{};
    CoinGrid::Fields m_slt{};
    CoinGrid::Boxes m_unlock{};
    CoinGrid::Boxes m_icb{};

private slots:
    void initTestCase() {
        m_grid = new CoinGrid(&m_window);
        m_val = m_grid->addReadOnlyRow(QStringLiteral("Coin"), QStringLiteral("Fval"));
        m_slt = m_grid->addEditableRow(QStringLiteral("Slot"), QStringLiteral("Fslt"));
        // The last argument gives this row its Alt+digit shortcuts; the cashbox row below leaves
        // it out, and kindsOfControls expects no shortcut there.
        m_unlock = m_grid->addCheckRow(QStringLiteral("unlock"), QStringLiteral("Funlock"), true);
        m_icb = m_grid->addCheckRow(QStringLiteral("in Cashbox"), QStringLiteral("Ficb"));
        m_grid->resize(640, 260);
        m_window.resize(660, 280);
        m_window.show();
        // The positions read in layoutOrder need a window that is really laid out and shown. If
        // this check fails, QtTest runs none of the test slots.
        QVERIFY(QTest::qWaitForWindowExposed(&m_window));
    }

    void controlsCarryTheirNames() {
        for (int type = 0; type < CoinGrid::Types; ++type) {
            QCOMPARE(m_window.findChild<QLineEdit*>(name("Fval", type)), m_val[type]);
            QCOMPARE(m_window.findChild<QLineEdit*>(name("Fslt", type)), m_slt[type]);
            QCOMPARE(m_window.findChild<QCheckBox*>(name("Funlock", type)), m_unlock[type]);
            QCOMPARE(m_window.findChild<QCheckBox*>(name("Ficb", type)), m_icb[type]);
            QCOMPARE(m_grid->header(type)->text(), name("", type));
        }
        QCOMPARE(m_grid->fields(QStringLiteral("Fslt")), m_slt);
        QCOMPARE(m_grid->boxes(QStringLiteral("Ficb")), m_icb);
        // Asking for a row of the other kind, or one never added, gives nothing.
        QCOMPARE(m_grid->fields(QStringLiteral("Ficb")), CoinGrid::Fields{});
        QCOMPARE(m_grid->boxes(QStringLiteral("Fval")), CoinGrid::Boxes{});
        QCOMPARE(m_grid->fields(QStringLiteral("Ftube")), CoinGrid::Fields{});
    }

    void kindsOfControls() {
        for (int type = 0; type < CoinGrid::Types; ++type) {
            QVERIFY(m_val[type]->isReadOnly());
            QCOMPARE(m_val[type]->focusPolicy(), Qt::NoFocus);
            QCOMPARE(fieldColour(m_val[type]), FieldColour::Silver);
            QVERIFY(!m_slt[type]->isReadOnly());
            // A focus policy is a set of bits, so this accepts any policy that includes tabbing,
            // such as Qt::StrongFocus.
            QVERIFY(m_slt[type]->focusPolicy() & Qt::TabFocus);
            QCOMPARE(fieldColour(m_slt[type]), FieldColour::White);
            QCOMPARE(m_val[type]->alignment(), Qt::AlignCenter);
            QCOMPARE(m_slt[type]->alignment(), Qt::AlignCenter);
            QCOMPARE(m_unlock[type]->text(), QString());
            // Qt::Key_0 to Qt::Key_9 are consecutive, so type 3 gives Alt+3. Types from 10 up have
            // no single digit key and must have no shortcut.
            const QKeySequence accelerator =
                type < 10 ? QKeySequence(Qt::ALT | Qt::Key(Qt::Key_0 + type)) : QKeySequence();
            QCOMPARE(m_unlock[type]->shortcut(), accelerator);
            QCOMPARE(m_icb[type]->shortcut(), QKeySequence());
        }
    }

    void layoutOrder() {
        for (int type = 0; type < CoinGrid::Types; ++type) {
            const QString where = QStringLiteral("type %1").arg(type);
            // A column from top to bottom: header, value, slot, unlock, cashbox.
            const QList<QWidget*> column{m_grid->header(type), m_val[type], m_slt[type],
                                         m_unlock[type], m_icb[type]};
            for (int i = 1; i < column.size(); ++i)
                QVERIFY2(top(column[i - 1]) < top(column[i]), qPrintable(where));
            // Centres are whole pixels, so controls of different widths may round apart; two
            // pixels are allowed.
            for (QWidget* control : column)
                QVERIFY2(std::abs(centreX(control) - centreX(m_grid->header(type))) <= 2,
                         qPrintable(where));
            // Columns run left to right within a half; 08 stands under 00.
            if (type % CoinGrid::Columns != 0)
                QVERIFY2(centreX(m_val[type - 1]) < centreX(m_val[type]), qPrintable(where));
            if (type >= CoinGrid::Columns) {
                // Type 8 must share its centre exactly with type 0, and its header must lie below
                // the first half's last row.
                QCOMPARE(centreX(m_val[type]), centreX(m_val[type - CoinGrid::Columns]));
                QVERIFY2(top(m_grid->header(type)) > top(m_icb[7]), qPrintable(where));
            }
        }
        // Each half carries the row labels left of its first column.
        for (const char* label : {"Coin", "Slot", "unlock", "in Cashbox"}) {
            QList<QLabel*> labels;
            for (QLabel* l : m_grid->findChildren<QLabel*>())
                if (l->text() == QLatin1String(label))
                    labels << l;
            QCOMPARE(labels.size(), 2);
            QVERIFY(centreX(labels[0]) < m_val[0]->mapTo(&m_window, QPoint(0, 0)).x());
        }
    }

    void acceleratorTogglesTheBox() {
        m_window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&m_window));
        QVERIFY(!m_unlock[3]->isChecked());
        QTest::keyClick(&m_window, Qt::Key_3, Qt::AltModifier);
        // A button's shortcut presses it and releases it a moment later, so the box changes only
        // after events have run; QTRY_VERIFY keeps them running while it waits.
        QTRY_VERIFY(m_unlock[3]->isChecked());
        QVERIFY(!m_unlock[2]->isChecked());
    }
};

QTEST_MAIN(CoinGridTest)
#include "CoinGridTest.moc"
