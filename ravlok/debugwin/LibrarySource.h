#pragma once

#include "debugwin/DebugSource.h"

namespace ravlok::debugwin {

// The library's own state as the debug window sees it.
class LibrarySource final : public DebugSource {
public:
    link::TraceRing& trace() override;
    BusView bus() override;
    bool withSimulator(const std::function<void(sim::SimBus&)>& use) override;

private:
    const void* m_lastSim = nullptr; // tells one simulated bus from the next
    uint64_t m_generation = 0;
};

// The one instance the exported operations open the window over.
LibrarySource& librarySource();

} // namespace ravlok::debugwin
