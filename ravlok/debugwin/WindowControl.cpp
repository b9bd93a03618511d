#include "debugwin/WindowControl.h"

#include "Ravlok32.h"
#include "debugwin/DebugWin.h"

#include <QApplication>
#include <QPointer>

namespace ravlok::debugwin {

namespace {

QPointer<DebugWin>& window() {
    static QPointer<DebugWin> instance;
    return instance;
}

bool haveGui() {
    // A QCoreApplication cannot show widgets; creating a QApplication for the caller is not ours
    // to do.
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

} // namespace

int openDebugWindow(DebugSource& source, SimPanelRegistry& panels) {
    if (!haveGui())
        return MDB_ERR_UNSUPPORTED;
    QPointer<DebugWin>& w = window();
    if (!w) {
        w = new DebugWin(source, panels);
        // A top-level window has no parent to own it: it goes with the event loop.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, w, &QObject::deleteLater);
    }
    w->show();
    w->raise();
    w->activateWindow();
    return MDB_OK;
}

int closeDebugWindow() {
    if (!haveGui())
        return MDB_ERR_UNSUPPORTED;
    if (DebugWin* w = window())
        w->hide();
    return MDB_OK;
}

DebugWin* debugWindow() {
    return window();
}

} // namespace ravlok::debugwin
