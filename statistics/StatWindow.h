#pragma once

#include "Ravlok32.h"

#include <QWidget>
#include <array>

class QLineEdit;
class QPushButton;

// The bill and coin statistics windows are twins: this base holds everything; the two subclasses
// only say which statistics, caption, heading, refresh message and menu item are theirs.
class TStatWindow : public QWidget {
    Q_OBJECT
public:
    struct Kind {
        const char* objectName;
        const char* caption;
        const char* heading;                     // first column of each half: "Bill" or "Coin"
        int32_t (*readStat)(TMDBStat*, int32_t); // GetMDBBillStat or GetMDBCoinStat
        int refreshMessage;                      // 2026 or 2025
    };

    TStatWindow(const Kind& kind, QWidget* parent);

    // Refreshes on the window's own message, shown or hidden.
    void HandleMessage(int message, bool& handled);

    std::array<QLineEdit*, 16> Fcv{};
    std::array<QLineEdit*, 16> Fcnt{};
    std::array<QLineEdit*, 16> Fval{};
    QLineEdit* Ftotcnt = nullptr;
    QLineEdit* Ftotval = nullptr;
    QLineEdit* Freject = nullptr;
    QPushButton* Fclear = nullptr;
    QPushButton* CloseStatForm = nullptr;

signals:
    // The window closed: the main window enables its menu item again.
    void closed();

protected:
    // The display method: fills the fields from the record; the totals are summed here.
    void ShowStat();

    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormShow();
    void FormClose();
    void FclearClick();
    void CloseStatFormClick();
    void readStat();

    Kind m_kind;
    TMDBStat m_stat{}; // zero until the first read that fills it
};
