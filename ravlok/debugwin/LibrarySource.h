#pragma once

#include "debugwin/DebugSource.h"

namespace ravlok::debugwin {

// The library's own state as the debug window sees it.
class LibrarySource final : public DebugSource {
public:
    link::TraceRing& trace() override;
    BusView bus() override;
    bool withSimulator(const std::function<void(sim::SimBus&)>& use) override;
    FrameReply sendFrame(const std::vector<uint8_t>& request) override;
};

// The one instance the exported operations open the window over.
LibrarySource& librarySource();

} // namespace ravlok::debugwin
