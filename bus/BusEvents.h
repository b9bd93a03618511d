#pragma once

#include <QObject>

// What happens to the bus that the device windows must know of, told by the main window: a
// window whose device the library dropped with the bus says so rather than looking alive.
class BusEvents : public QObject {
    Q_OBJECT
public:
    static BusEvents& instance();

signals:
    // The bus was closed: every device it had is gone from the library.
    void closed();
};
