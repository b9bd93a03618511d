#include "debugwin/LibrarySource.h"

#include "api/DebugWindow.h"
#include "api/Library.h"
#include "debugwin/SimPanels.h"
#include "debugwin/WindowControl.h"
#include "sim/SimBus.h"

namespace ravlok::debugwin {

link::TraceRing& LibrarySource::trace() {
    // The ring locks itself; no need to wait for a transaction to end.
    return api::Library::instance().trace();
}

BusView LibrarySource::bus() {
    // The library's snapshot: never wait for the bus lock on the GUI thread.
    const api::Library::BusSnapshot snapshot = api::Library::instance().busSnapshot();
    BusView view;
    view.open = snapshot.open;
    view.simulated = snapshot.simulated;
    view.description = snapshot.description;
    view.aux = snapshot.aux;
    view.generation = snapshot.opened;
    return view;
}

bool LibrarySource::withSimulator(const std::function<void(sim::SimBus&)>& use) {
    return api::Library::instance().withSimBus(use);
}

LibrarySource& librarySource() {
    static LibrarySource source;
    return source;
}

} // namespace ravlok::debugwin

namespace ravlok::api {

// These replace the library's stand-ins that answer "unsupported".
int openDebugWindow() {
    return debugwin::openDebugWindow(debugwin::librarySource(), debugwin::simPanels());
}

int closeDebugWindow() {
    return debugwin::closeDebugWindow();
}

} // namespace ravlok::api
