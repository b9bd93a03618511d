#pragma once

#include "debugwin/DebugSource.h"
#include "debugwin/TraceRecorder.h"
#include "debugwin/WireOrder.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <future>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QSplitter;
class QTableView;
class QTimer;
class QVBoxLayout;

namespace ravlok::debugwin {

class AuxOutputsView;
class SimPanelRegistry;
class TraceFilter;
class TraceModel;

// The library's debug window: the live bus trace with pause, clear, filter, search, export and
// a recording to disk, a line to send one command by hand, the auxiliary outputs of the
// interface and, on the simulated bus, the simulator's panels. Closing it only hides it. Lives on
// the GUI thread.
class DebugWin : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRefreshMs = 100;

    DebugWin(DebugSource& source, SimPanelRegistry& panels, QWidget* parent = nullptr);
    ~DebugWin() override;

    TraceModel& traceModel() { return *m_model; }
    TraceFilter& traceFilter() { return *m_filter; }

    // What the buttons do once a path is chosen, for tests and tools.
    bool saveTextTo(const QString& path);
    bool savePcapTo(const QString& path, uint32_t linkType);
    bool startRecording(const QString& path);
    void stopRecording();
    const TraceRecorder& recorder() const { return m_recorder; }
    // Asks before a command that moves money is sent by hand; a message box unless replaced.
    void setConfirm(std::function<bool(const QString& question)> confirm);
    // True while a command sent by hand waits for its reply.
    bool sending() const { return m_sending.valid(); }

public slots:
    // Fetches what is new in the trace (unless paused), records it, and shows the bus state and
    // the reply of a command sent by hand; the timer calls it.
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;
    // The mouse wheel over a simulator control that the user has not clicked scrolls the panels.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildTrace(QWidget* box);
    QWidget* buildFilterRow(QWidget* box);
    QWidget* buildSendRow(QWidget* box);
    void buildSimulator(QWidget* box);
    void showBus(const BusView& bus);
    void rebuildPanels(const BusView& bus);
    void showSimulatorInFull();
    void fetchTrace();
    void recordTrace();
    void clearTrace();
    void saveText();
    void savePcap();
    void toggleRecording();
    void sendFrame();
    void showSendResult();
    void copySelection();
    void showCount();
    void showMessage(const QString& text);
    void fitColumns(int firstRow);
    void placeFirstTime();
    QString askSavePath(const QString& title, const QString& suffix, const QString& filters,
                        QString* chosenFilter = nullptr);
    TraceHeader traceHeader() const;

    DebugSource& m_source;
    SimPanelRegistry& m_panels;

    TraceModel* m_model = nullptr;
    TraceFilter* m_filter = nullptr;
    QTableView* m_table = nullptr;
    QSplitter* m_splitter = nullptr;
    QCheckBox* m_pause = nullptr;
    QPushButton* m_clear = nullptr;
    QPushButton* m_saveText = nullptr;
    QPushButton* m_savePcap = nullptr;
    QPushButton* m_record = nullptr;
    QCheckBox* m_recordPcap = nullptr;
    QSpinBox* m_recordRotate = nullptr;
    QComboBox* m_address = nullptr;
    QCheckBox* m_hideIdle = nullptr;
    QLineEdit* m_search = nullptr;
    QLineEdit* m_sendText = nullptr;
    QPushButton* m_send = nullptr;
    QLabel* m_sendResult = nullptr;
    QLabel* m_traceStatus = nullptr;
    QLabel* m_message = nullptr;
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
    bool m_placed = false;
    QString m_lastFolder; // where the last file dialog was left

    TraceRecorder m_recorder;
    uint64_t m_recordSeq = 0;

    std::function<bool(const QString&)> m_confirm;
    std::vector<uint8_t> m_sentRequest;
    std::future<FrameReply> m_sending;
};

} // namespace ravlok::debugwin
