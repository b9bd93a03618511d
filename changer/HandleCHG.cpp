#include "changer/HandleCHG.h"

#include "Ravlok32.h"
#include "app/BusState.h"
#include "app/MainUnit.h"
#include "changer/DispCHGcoins.h"
#include "changer/DispCHGvalue.h"
#include "changer/HandleCHGDisplay.h"
#include "changer/HandleCHG_vars.h"
#include "widgets/Fields.h"
#include "widgets/FormBehaviour.h"
#include "widgets/StatusPanels.h"
#include "widgets/Texts.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

TFormCHG* FormCHG = nullptr;

namespace {
// The changer whose display the "Write" dialog can drive.
constexpr const char* kDisplayChanger = "QVX";

QString manufacturerCode() {
    return CharsText(MDBDeviceTable[1].ManufacturerCode,
                     int(sizeof MDBDeviceTable[1].ManufacturerCode));
}

QString errorText(int32_t code) {
    return QString::fromLocal8Bit(GetMDBErrorMessage(code));
}
} // namespace

void TFormCHG::setPanel(int panel, const QString& text) {
    status->setText(panel, text);
}

void TFormCHG::showPicture(QLabel* picture) {
    for (QLabel* p : {ImgQuarn, ImgGWerr, ImgGWunknown})
        p->setVisible(p == picture);
}

void TFormCHG::FormShow() {
    ButtonsOff();
    OpenCHG();
    // Once enabled, the display menu stays enabled for the rest of the run.
    if (manufacturerCode() == QLatin1String(kDisplayChanger))
        MDisplay->setEnabled(true);
    ShowCHG();
    ButtonsOn();
}

void TFormCHG::ShowCHG() {
    showPicture(nullptr);
    int32_t code = GetCHGInfo(&CHGInfo);
    if (code == 0) {
        DecimalPlaces = CHGInfo.Decimals;
        code = GetCHGTubeStat(&CHGTubes);
    }
    setPanel(2, errorText(code));
    if (code != 0) {
        // The fields keep what the last successful refresh showed.
        showPicture(ImgGWerr);
        return;
    }
    const QString manufacturer = manufacturerCode();
    Fmanu->setText(manufacturer);
    showPicture(manufacturer == QLatin1String(kDisplayChanger) ? ImgQuarn : ImgGWunknown);
    Fdevice->setText(CharsText(CHGInfo.Serial, int(sizeof CHGInfo.Serial)));
    Fmodel->setText(CharsText(CHGInfo.Model, int(sizeof CHGInfo.Model)));
    Fcountry->setText(CountryText(CHGInfo.Country));
    Fversion->setText(VersionText(CHGInfo.VersionMajor, CHGInfo.VersionMinor));
    Ffeatures->setText(FeatureText(CHGInfo.Features));
    Fleastcoin->setText(MoneyText(CHGInfo.LeastCoin, CHGInfo.Decimals));
    MDispense->setEnabled(true);
    ShowCHGValues();
    ShowCHGTubes();
}

void TFormCHG::ShowCHGValues() {
    for (int i = 0; i < 16; ++i)
        Fval[i]->setText(MoneyText(CHGInfo.CoinValue[i], CHGInfo.Decimals));
}

void TFormCHG::ShowCHGTubes() {
    double total = 0;
    for (int i = 0; i < 16; ++i) {
        const bool hasTube = CHGInfo.TubePresent[i] != 0;
        // A faulty tube outranks a full one, and both outrank the plain colours; the flags
        // colour the field also for a type without a tube.
        QColor colour = hasTube ? FieldColour::White : FieldColour::Silver;
        if (CHGTubes.Full[i] != 0)
            colour = FieldColour::Yellow;
        if (CHGTubes.Fault[i] != 0)
            colour = FieldColour::Red;
        setFieldColour(Ftube[i], colour);
        Ftube[i]->setText(hasTube ? QString::number(CHGTubes.Count[i]) : QString());
        total += double(CHGTubes.Count[i]) * double(CHGInfo.CoinValue[i]);
    }
    Ftotal->setText(MoneyText(total, CHGInfo.Decimals));
}

void TFormCHG::MarkCoin(int32_t coinType) {
    for (QLineEdit* field : Fval)
        setFieldColour(field, FieldColour::Silver);
    if (coinType >= 0 && coinType < 16)
        setFieldColour(Fval[size_t(coinType)], FieldColour::Aqua);
}

void TFormCHG::ReadCHGUnlock() {
    CHGCurrent = TCHGCurrent{};
    for (int i = 0; i < 16; ++i)
        if (Funlock[i]->isChecked())
            CHGCurrent.Enable[i] = -1;
}

void TFormCHG::ButtonsOff() {
    for (QWidget* control : std::initializer_list<QWidget*>{Freset, Fgetcurr, Fsetcurr, Fdopoll})
        control->setEnabled(false);
    m_cursor.saveAndShowBusy();
}

void TFormCHG::ButtonsOn() {
    for (QWidget* control : std::initializer_list<QWidget*>{Freset, Fgetcurr, Fsetcurr, Fdopoll})
        control->setEnabled(true);
    m_cursor.restore();
}

void TFormCHG::CleanUp() {
    m_poll.cleanUp();
}

void TFormCHG::FgetcurrClick() {
    ButtonsOff();
    ShowCHG();
    ButtonsOn();
}

void TFormCHG::FsetcurrClick() {
    ButtonsOff();
    ReadCHGUnlock();
    SetCHGCurrent(&CHGCurrent);
    ButtonsOn();
}

void TFormCHG::FresetClick() {
    ButtonsOff();
    ResetCHG();
    ButtonsOn();
}

namespace {
void showModeless(QWidget* dialog) {
    if (!dialog)
        return;
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}
} // namespace

void TFormCHG::MdispcoinsClick() {
    ButtonsOff();
    showModeless(FDispenseCHGcoins);
    ButtonsOn();
}

void TFormCHG::MdispvalueClick() {
    ButtonsOff();
    showModeless(FDispenseCHGValue);
    ButtonsOn();
}

void TFormCHG::MDWriteClick() {
    showModeless(FormGWDisplay);
}

namespace {
void enableMainItems() {
    if (!Main_Form)
        return;
    if (Main_Form->dev_chg)
        Main_Form->dev_chg->setEnabled(true);
    if (Main_Form->MCoinStat)
        Main_Form->MCoinStat->setEnabled(true);
}
} // namespace

void TFormCHG::CloseCHGFormClick() {
    CleanUp();
    CloseCHG();
    enableMainItems();
    close();
}

void TFormCHG::FormClose() {
    ButtonsOff();
    CleanUp();
    CloseCHG();
    enableMainItems();
    ButtonsOn();
}

void TFormCHG::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_showing.begin(this, event))
        FormShow();
}

void TFormCHG::closeEvent(QCloseEvent* event) {
    FormClose();
    QWidget::closeEvent(event);
}

void TFormCHG::keyPressEvent(QKeyEvent* event) {
    if (!pressDefaultButton(this, event, CloseCHGForm))
        QWidget::keyPressEvent(event);
}
