// A user's session with the simulated coin validator through the real windows and library: scan,
// open its window, change its settings and see the device keep them, then coins fed from the
// debug window while polling, to a slot and to the cash box, with the credit following.
#include "Ravlok32.h"
#include "app/MainUnit.h"
#include "coinvalidator/HandleTevo.h"
#include "tests/e2e/SimBusApp.h"
#include "widgets/StatusPanels.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

#include <memory>

namespace {
constexpr int kPollMs = 20;
constexpr int kWaitMs = 10000; // generous: two cores shared with builds

QString successText() {
    return QString::fromLatin1(GetMDBErrorMessage(0));
}
} // namespace

class CoinValidatorStoryTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void identityAndSettingsShown();
    void setSendsAnEditedSlot_data();
    void setSendsAnEditedSlot();
    void settingsSurviveReopening();
    void coinsWhilePolling_data();
    void coinsWhilePolling();

private:
    std::unique_ptr<SimBusApp> m_app;
};

void CoinValidatorStoryTest::initTestCase() {
    m_app = std::make_unique<SimBusApp>(std::initializer_list<int>{1, 6, 15}, kPollMs);
    QVERIFY2(m_app->isOpen(), qPrintable(Main_Form->status->text(2)));
}

void CoinValidatorStoryTest::cleanupTestCase() {
    m_app.reset();
}

void CoinValidatorStoryTest::identityAndSettingsShown() {
    QCOMPARE(Main_Form->dev_tevo->text(), QString("&Coin Validator\tRVC"));
    QVERIFY(Main_Form->dev_tevo->isEnabled());
    Main_Form->dev_tevo->trigger();
    TFormTevo& w = *FormTevo;
    QVERIFY(w.isVisible());

    const QList<QPair<QLineEdit*, QString>> identity = {
        {w.Fmanu, "RVC"},       {w.Fdevice, "8450100012345"},
        {w.Fmodel, "CV-16 S8"}, {w.Fversion, "2.14"},
        {w.Fcountry, "1978"},   {w.Fcustomer, "Lisnak ($0010)"},
        {w.Ftubes, "8"},        {w.Fcashbox, "8"},
    };
    for (const auto& [field, text] : identity)
        QCOMPARE(field->text(), text);

    const QStringList values = {"0.05", "0.10", "0.20", "0.50", "1.00", "2.00"};
    for (int n = 0; n < 16; ++n) {
        QCOMPARE(w.Fval[size_t(n)]->text(), n < 6 ? values[n] : QString("0.00"));
        // As the device keeps them from the factory: slots 1-7 in turn, the six coins unlocked.
        QCOMPARE(w.Fslt[size_t(n)]->text(), QString::number(n % 7 + 1));
        QCOMPARE(w.Funlock[size_t(n)]->isChecked(), n < 6);
        QVERIFY(!w.Ficb[size_t(n)]->isChecked());
    }
    QCOMPARE(w.status->text(2), successText());
}

void CoinValidatorStoryTest::setSendsAnEditedSlot_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("accepted");
    // In order: the second row starts from what the first one left.
    QTest::newRow("slot the device has") << "7"
                                         << "7" << true;
    QTest::newRow("slot beyond the device's eight") << "9"
                                                    << "7" << false;
}

void CoinValidatorStoryTest::setSendsAnEditedSlot() {
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(bool, accepted);
    TFormTevo& w = *FormTevo;
    w.Fslt[3]->setText(typed);
    w.Fsetcurr->click();
    // The fields show what the device holds after the write.
    QCOMPARE(w.Fslt[3]->text(), shown);
    QCOMPARE(w.status->text(2) == successText(), accepted);
    QCOMPARE(w.Fslt[2]->text(), QString("3")); // the neighbours are untouched
    QCOMPARE(w.Fslt[4]->text(), QString("5"));
}

void CoinValidatorStoryTest::settingsSurviveReopening() {
    TFormTevo& w = *FormTevo;
    w.Ficb[4]->setChecked(true); // 1.00 coins to the cash box
    w.Fsetcurr->click();
    w.CloseTevoForm->click();
    QVERIFY(!w.isVisible());
    QVERIFY(Main_Form->dev_tevo->isEnabled());

    // The window keeps its fields while hidden, so clear them to see the device's answer.
    w.Fslt[3]->clear();
    w.Ficb[4]->setChecked(false);
    Main_Form->dev_tevo->trigger();
    QCOMPARE(w.Fslt[3]->text(), QString("7"));
    QVERIFY(w.Ficb[4]->isChecked());
    QVERIFY(!w.Ficb[3]->isChecked());
}

void CoinValidatorStoryTest::coinsWhilePolling_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("event");
    QTest::addColumn<QString>("credit");
    // In order, the credit adding up.
    QTest::newRow("to the edited slot") << 3 << "Coin 3, Slot 7"
                                        << "Credit: 0.50";
    QTest::newRow("to the cash box") << 4 << "Coin 4, Slot 8"
                                     << "Credit: 1.50";
    QTest::newRow("to its factory slot") << 5 << "Coin 5, Slot 6"
                                         << "Credit: 3.50";
}

void CoinValidatorStoryTest::coinsWhilePolling() {
    QFETCH(int, type);
    QFETCH(QString, event);
    QFETCH(QString, credit);
    TFormTevo& w = *FormTevo;
    if (!HandleTevo::TevoPolling)
        w.Fdopoll->click();
    QVERIFY(HandleTevo::TevoPolling);

    auto* coinType = m_app->sim<QSpinBox>("simTevoCoinType");
    QVERIFY(coinType);
    coinType->setValue(type);
    m_app->press("simTevoInsertCoin");
    QTRY_COMPARE_WITH_TIMEOUT(w.status->text(0), event, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(SimBusApp::title(), credit, kWaitMs);
    QCOMPARE(w.Fval[size_t(type)]->palette().color(QPalette::Base), QColor(0, 255, 255));
}

QTEST_MAIN(CoinValidatorStoryTest)
#include "CoinValidatorStoryTest.moc"
