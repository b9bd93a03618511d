#pragma once

#include <QTemporaryDir>
#include <QtGlobal>

namespace bench {

// A settings folder of its own without a port map, so every port is the simulated bus and the
// user's settings are neither read nor changed.
class SimConfig {
public:
    SimConfig() { qputenv("XDG_CONFIG_HOME", m_dir.path().toLocal8Bit()); }
    bool ok() const { return m_dir.isValid(); }

private:
    QTemporaryDir m_dir;
};

} // namespace bench
