#pragma once

#include "bench/SimConfig.h"

#include "app/StartUp.h"

#include <QObject>
#include <array>
#include <memory>

class QAbstractButton;

namespace bench {

// The real program on the simulated bus as a user runs it: the three devices scanned, their
// windows opened from the menu and polling at the given interval. Counts the poll ticks the
// windows post to the main window.
class PollingApp : public QObject {
public:
    explicit PollingApp(int pollMs);
    ~PollingApp() override;

    // Empty when all is running, else what went wrong.
    const char* fault() const { return m_fault; }
    // Poll ticks so far: change giver, bill validator, coin validator.
    const std::array<long, 3>& ticks() const { return m_ticks; }
    // A simulator button of the library's debug window (opened and hidden again), or null.
    QAbstractButton* simButton(const char* name);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    SimConfig m_config; // must outlive the windows
    std::unique_ptr<AppWindows> m_windows;
    std::array<long, 3> m_ticks{};
    const char* m_fault = "";
};

} // namespace bench
