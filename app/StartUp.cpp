/*
 * Builds the program's windows through one helper that pairs each with a callback to null its
 * global, then wires them together; teardown walks the same list backwards.
 */
#include "app/StartUp.h"

#include "app/MainUnit.h"
#include "app/ProgramInfo.h"
#include "billvalidator/HandleBLV.h"
#include "cashless/HandleCSL.h"
#include "changer/DispCHGcoins.h"
#include "changer/DispCHGvalue.h"
#include "changer/HandleCHG.h"
#include "changer/HandleCHGDisplay.h"
#include "coinvalidator/HandleTevo.h"
#include "settings/Setup.h"
#include "statistics/HandleBillStat.h"
#include "statistics/HandleCoinStat.h"

template <class T, class... Args> void AppWindows::create(T*& global, Args... args) {
    auto window = std::make_unique<T>(args...);
    // Set only once the constructor has returned, so a window under construction can't rely on its
    // own global.
    global = window.get();
    m_owned.push_back({std::move(window), [&global] { global = nullptr; }});
}

AppWindows::AppWindows() {
    // The main window's creation handler runs before any other window exists.
    create(Main_Form);
    create(FormCHG);
    create(FormInfo);
    create(FormSetup);
    create(FormTevo);
    create(FormCoinStat);
    create(FormBLV);
    create(FDispenseCHGcoins);
    create(FDispenseCHGValue);
    create(FormBillStat);
    create(FormGWDisplay);
    create(FormCSL, 1);
    create(FormCSL2, 2);
    // Must come last, when every window pointer above is set.
    Main_Form->ConnectWindows();
}

AppWindows::~AppWindows() {
    while (!m_owned.empty()) {
        // Nulling the global first means code run by the window's destructor finds null, not a
        // half-destroyed window.
        m_owned.back().forget();
        m_owned.pop_back();
    }
}

std::vector<QWidget*> AppWindows::windows() const {
    std::vector<QWidget*> out;
    // Borrowed pointers, valid only while this object lives.
    for (const Owned& owned : m_owned)
        out.push_back(owned.window.get());
    return out;
}
