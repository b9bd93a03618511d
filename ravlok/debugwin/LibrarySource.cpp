#include "debugwin/LibrarySource.h"

#include "api/DebugWindow.h"
#include "api/Library.h"
#include "api/RawFrame.h"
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
    view.port = snapshot.port;
    view.aux = snapshot.aux;
    view.generation = snapshot.opened;
    return view;
}

bool LibrarySource::withSimulator(const std::function<void(sim::SimBus&)>& use) {
    return api::Library::instance().withSimBus(use);
}

FrameReply LibrarySource::sendFrame(const std::vector<uint8_t>& request) {
    const api::RawFrameResult r = api::sendRawFrame(request);
    FrameReply reply;
    reply.code = r.code;
    // A command that never reached the bus says why in the library's words.
    const bool sent = r.code != MDB_ERR_NOT_OPEN && r.code != MDB_ERR_BAD_ARGUMENT;
    reply.outcome = sent ? link::outcomeName(r.outcome) : api::Library::instance().message(r.code);
    reply.reply = r.reply;
    return reply;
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
