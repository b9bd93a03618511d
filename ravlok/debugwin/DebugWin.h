#pragma once

#include "debugwin/DebugSource.h"
#include "debugwin/WireOrder.h"

#include <QWidget>

#include <cstdint>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QTableView;
class QTimer;
class QVBoxLayout;

namespace ravlok::debugwin {

class AuxOutputsView;
class SimPanelRegistry;
class TraceModel;

// The library's debug window: the live bus trace with pause, clear and export, the auxiliary
// outputs of the interface and, on the simulated bus, the simulator's panels. Closing it only
// hides it. Lives on the GUI thread.
class DebugWin : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRefreshMs = 100;

    DebugWin(DebugSource& source, SimPanelRegistry& panels, QWidget* parent = nullptr);

    TraceModel& traceModel() { return *m_model; }

public slots:
    // Fetches what is new in the trace (unless paused) and the bus state; the timer calls it.
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildTrace(QWidget* box);
    void buildSimulator(QWidget* box);
    void showBus(const BusView& bus);
    void rebuildPanels(const BusView& bus);
    void fetchTrace();
    void clearTrace();
    void saveText();
    void savePcap();
    void copySelection();
    void showCount();

    DebugSource& m_source;
    SimPanelRegistry& m_panels;

    TraceModel* m_model = nullptr;
    QTableView* m_table = nullptr;
    QCheckBox* m_pause = nullptr;
    QPushButton* m_clear = nullptr;
    QPushButton* m_saveText = nullptr;
    QPushButton* m_savePcap = nullptr;
    QLabel* m_traceStatus = nullptr;
    QLabel* m_busDescription = nullptr;
    AuxOutputsView* m_aux = nullptr;
    QWidget* m_simControls = nullptr;
    QVBoxLayout* m_simLayout = nullptr;
    QLabel* m_simNote = nullptr;
    std::vector<QWidget*> m_simPanels;
    QTimer* m_timer = nullptr;
    WireOrder m_wire;

    uint64_t m_lastSeq = 0;    // the newest entry fetched
    bool m_gapExpected = true; // after a clear, or before the first fetch
    uint64_t m_lost = 0;       // entries that left the ring before they could be shown
    bool m_panelsBuilt = false;
    uint64_t m_panelGeneration = 0;
};

} // namespace ravlok::debugwin
