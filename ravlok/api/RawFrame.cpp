/*
 * Checks a hand-typed command's length first and the bus second, and then has the link send it,
 * all within one hold of the library's lock.
 */
#include "api/RawFrame.h"

#include "api/Library.h"

namespace ravlok::api {

RawFrameResult sendRawFrame(std::span<const uint8_t> request) {
    RawFrameResult result;
    Library& lib = Library::instance();
    auto guard = lib.lock();
    // 1 to 35 bytes pass. A bad length is reported even on a closed bus.
    if (request.empty() || request.size() > 35) {
        result.code =
            lib.fail(MDB_ERR_BAD_ARGUMENT, "a command is an address byte and up to 34 data bytes");
        return result;
    }
    if (const int r = lib.requireOpen()) {
        result.code = r;
        return result;
    }
    const link::Exchange ex = lib.link()->transact(request, link::Repeat::Once);
    result.outcome = ex.outcome;
    result.reply = ex.data;
    result.code = link::resultOf(ex.outcome);
    return result;
}

} // namespace ravlok::api
