#pragma once

#include <QString>

#include <functional>
#include <vector>

class QPushButton;
class QWidget;

namespace ravlok::debugwin {

class DebugSource;

// Panels of simulator controls, one per simulated peripheral. While the simulated bus is open the
// debug window asks every registered factory for its panel and stacks the panels in its
// "simControls" area; when the bus closes or is opened again the panels are thrown away and made
// anew.
//
// Naming rule for panels: every control gets a descriptive objectName that starts with "sim" and
// says what it does (simInsertCoin, simCoinType, simEscrowLever, simChangerSilent, ...), unique in
// the whole window, so that tests and tools can drive the simulator through the window as a user
// would. The panel itself is named after its device (simChanger, simBillValidator, ...).
//
// A panel reaches the simulator through the DebugSource on every use and keeps no pointer into
// it: the simulated devices go away when the bus closes.
//
// Adding a panel: one file in debugwin/ (for example SimChangerPanel.cpp), listed in
// debugwin/CMakeLists.txt, holding
//     const bool registered = simPanels().add({"Change giver (08)", 10, &makeChangerPanel});
struct SimPanelFactory {
    QString title; // the panel's frame caption
    int order = 0; // panels show top to bottom in ascending order
    std::function<QWidget*(DebugSource& source, QWidget* parent)> create;
};

class SimPanelRegistry {
public:
    // Returns true so that a file can register from the initialiser of a constant.
    bool add(SimPanelFactory factory);
    // In ascending order; equal orders keep the order they were added in.
    std::vector<SimPanelFactory> factories() const;

private:
    std::vector<SimPanelFactory> m_factories;
};

// A button of a panel, named by the rule above.
QPushButton* simButton(QWidget* panel, const char* objectName, const char* text);

// The registry the library's window uses. Filled while the library loads, read on the GUI thread.
SimPanelRegistry& simPanels();

} // namespace ravlok::debugwin
