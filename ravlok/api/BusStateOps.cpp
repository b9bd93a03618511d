// GetMDBBusState: the line of the bus and its health, from the library's published view, so it
// answers at once while a payout or a reconnection holds the bus.
#include "Ravlok32.h"
#include "api/Library.h"
#include "api/SessionAccess.h"

#include <algorithm>
#include <cstring>

namespace {

template <size_t N> void copyText(char (&field)[N], const std::string& text) {
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

} // namespace

int32_t GetMDBBusState(TMDBBusState* state) {
    if (!state)
        return ravlok::api::missing("GetMDBBusState", "a TMDBBusState record");
    const auto view = ravlok::api::Library::instance().busSnapshot();
    *state = TMDBBusState{};
    state->Open = view.open ? 1 : 0;
    state->Simulated = view.simulated ? 1 : 0;
    copyText(state->Line, view.port);
    if (view.health) {
        const auto health = view.health->view();
        state->LinkLost = health.lost ? 1 : 0;
        state->Attempts = health.attempts;
        state->Reconnects = static_cast<int32_t>(health.reconnects);
        copyText(state->Why, health.why);
    }
    return MDB_OK;
}
