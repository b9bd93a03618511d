#pragma once

#include <QDialog>

#include <array>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The setup dialog " MDB Setup": edits BusSettings in memory. OK stores at once; nothing goes to
// the settings file until the main window's "Sa&ve". Created once at start; closing only hides it.
class TFormSetup : public QDialog {
    Q_OBJECT
public:
    explicit TFormSetup(QWidget* parent = nullptr);

    // Called by OK after storing, so that the owner can enable its "Sa&ve" item.
    std::function<void()> onSaveEnabled;

    // Loads the controls from BusSettings; runs on every showing.
    void FormShow();
    void SetupOKClick();
    void SetupCancelClick();

    QLabel* Label1 = nullptr;
    QComboBox* FComPort = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* FPollRate = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label2 = nullptr;
    QCheckBox* Fdebug = nullptr;
    QLabel* Image1 = nullptr;
    QLabel* Label5 = nullptr;
    std::array<QLabel*, 16> ScanLabels{}; // Label6 ... Label21: "00" ... "15"
    std::array<QCheckBox*, 16> FScan{};   // FScan00 ... FScan15; FScan00 is disabled
    QPushButton* SetupOK = nullptr;
    QPushButton* SetupCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString m_shownPoll; // the poll text as the last showing put it
};

extern TFormSetup* FormSetup;
