/*
 * Supplies the shared statistics window with the bill texts, the bill counters' reader and their
 * refresh message.
 */
#include "statistics/HandleBillStat.h"

#include "platform/Messages.h"

TFormBillStat* FormBillStat = nullptr;

namespace {
const TStatWindow::Kind kBills{"FormBillStat", " Bill Statistics", "Bill", GetMDBBillStat,
                               MSG_BILLSTAT};
} // namespace

TFormBillStat::TFormBillStat(QWidget* parent) : TStatWindow(kBills, parent) {}
