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
    api::Library& library = api::Library::instance();
    const auto guard = library.lock();
    BusView view;
    view.open = library.isOpen();
    if (!view.open) {
        m_lastSim = nullptr;
        view.generation = m_generation;
        return view;
    }
    link::Transport& transport = library.link()->transport();
    view.description = transport.describe();
    if (sim::SimBus* simBus = library.simBus()) {
        view.simulated = true;
        view.aux = static_cast<uint8_t>(simBus->auxOutputs() & sim::SimBus::kAuxMask);
        if (simBus != m_lastSim) {
            m_lastSim = simBus;
            ++m_generation;
        }
    } else {
        m_lastSim = nullptr;
    }
    view.generation = m_generation;
    return view;
}

bool LibrarySource::withSimulator(const std::function<void(sim::SimBus&)>& use) {
    api::Library& library = api::Library::instance();
    const auto guard = library.lock();
    sim::SimBus* simBus = library.isOpen() ? library.simBus() : nullptr;
    if (!simBus)
        return false;
    use(*simBus);
    return true;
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
