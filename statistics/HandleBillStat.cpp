#include "statistics/HandleBillStat.h"

#include "app/MainUnit.h"
#include "platform/Messages.h"

TFormBillStat* FormBillStat = nullptr;

namespace {
QAction* billStatItem() {
    return Main_Form ? Main_Form->MBillStat : nullptr;
}

const TStatWindow::Kind kBills{"FormBillStat", " Bill Statistics", "Bill",
                               GetMDBBillStat, MSG_BILLSTAT,       billStatItem};
} // namespace

TFormBillStat::TFormBillStat(QWidget* parent) : TStatWindow(kBills, parent) {}
