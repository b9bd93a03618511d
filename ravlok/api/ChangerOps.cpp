// The change giver's exported operations.
#include "Ravlok32.h"
#include "api/Library.h"
#include "devices/ChangerSession.h"
#include "link/Clock.h"

#include <cmath>
#include <cstring>

using ravlok::api::Library;
using ravlok::devices::ChangerSession;

namespace {

constexpr int kBusAddress = 1;

// The changer session for an operation: the bus open, the changer found by the scan and, unless
// the operation opens it, opened. Otherwise null, with result set. Hold the lock while using it.
ChangerSession* changer(Library& lib, int& result, bool mustBeOpened = true) {
    result = lib.requireOpen();
    if (result != MDB_OK)
        return nullptr;
    auto* s = lib.sessionAs<ChangerSession>(kBusAddress);
    if (!s) {
        result = lib.fail(MDB_ERR_NO_DEVICE,
                          "no usable change giver on the bus (bus address 1); scan the bus first");
        return nullptr;
    }
    if (mustBeOpened && !s->opened()) {
        result = lib.fail(MDB_ERR_DEVICE_NOT_OPEN, "the change giver is not open (OpenCHG)");
        return nullptr;
    }
    return s;
}

int report(Library& lib, ChangerSession& s, int code) {
    return code == MDB_OK ? MDB_OK : lib.fail(code, s.detail());
}

template <size_t N> void copyText(char (&to)[N], const std::string& from) {
    std::memset(to, 0, N);
    std::memcpy(to, from.data(), std::min(N, from.size()));
}

} // namespace

int32_t OpenCHG(void) {
    Library& lib = Library::instance();
    auto guard = lib.lock();
    int r = MDB_OK;
    ChangerSession* s = changer(lib, r, false);
    return s ? report(lib, *s, s->open()) : r;
}

int32_t CloseCHG(void) {
    Library& lib = Library::instance();
    auto guard = lib.lock();
    int r = MDB_OK;
    ChangerSession* s = changer(lib, r, false);
    return s ? report(lib, *s, s->close()) : r;
}

int32_t ResetCHG(void) {
    Library& lib = Library::instance();
    auto guard = lib.lock();
    int r = MDB_OK;
    ChangerSession* s = changer(lib, r);
    return s ? report(lib, *s, s->start()) : r;
}

int32_t GetCHGInfo(TCHGInfo* info) {
    Library& lib = Library::instance();
    auto guard = lib.lock();
    int r = MDB_OK;
    ChangerSession* s = changer(lib, r);
    if (!s)
        return r;
    if (!info)
        return lib.fail(MDB_ERR_NULL_POINTER, "GetCHGInfo needs a TCHGInfo record");
    // SETUP again: the answer shows the changer is still there, and its values are current.
    if (const int code = s->readSetup())
        return report(lib, *s, code);
    const auto& setup = s->setup();
    const auto& id = s->identity();
    TCHGInfo out{};
    copyText(out.Serial, id.serial);
    copyText(out.Model, id.model);
    out.VersionMajor = id.version[0];
    out.VersionMinor = id.version[1];
    for (size_t i = 0; i < 4; ++i)
        out.Features[i] = id.features[i];
    out.Country = setup.country;
    out.Decimals = setup.decimals;
    for (int t = 0; t < 16; ++t) {
        const auto value = static_cast<float>(setup.value(t));
        out.CoinValue[t] = value;
        out.TubePresent[t] = setup.hasTube(t) ? -1 : 0;
        if (value > 0 && (out.LeastCoin == 0 || value < out.LeastCoin))
            out.LeastCoin = value;
    }
    *info = out;
    return MDB_OK;
}

int32_t GetCHGTubeStat(TCHGTubeStat* tubes) {
    Library& lib = Library::instance();
    auto guard = lib.lock();
    int r = MDB_OK;
    ChangerSession* s = changer(lib, r);
    if (!s)
        return r;
    if (!tubes)
        return lib.fail(MDB_ERR_NULL_POINTER, "GetCHGTubeStat needs a TCHGTubeStat record");
    ravlok::devices::ChangerTubes t;
    if (const int code = s->readTubes(t))
        return report(lib, *s, code);
    TCHGTubeStat out{};
    for (int i = 0; i < 16; ++i) {
        const bool full = (t.full >> i) & 1;
        out.Count[i] = t.count[static_cast<size_t>(i)];
        out.Full[i] = full ? -1 : 0;
        out.Fault[i] = full && t.count[static_cast<size_t>(i)] == 0 ? -1 : 0; // MDB's "bad tube"
    }
    *tubes = out;
    return MDB_OK;
}

int32_t SetCHGCurrent(TCHGCurrent* current) {
    Library& lib = Library::instance();
    auto guard = lib.lock();
    int r = MDB_OK;
    ChangerSession* s = changer(lib, r);
    if (!s)
        return r;
    if (!current)
        return lib.fail(MDB_ERR_NULL_POINTER, "SetCHGCurrent needs a TCHGCurrent record");
    uint16_t types = 0;
    for (int i = 0; i < 16; ++i)
        if (current->Enable[i] != 0)
            types = static_cast<uint16_t>(types | 1u << i);
    return report(lib, *s, s->setEnables(types));
}

int32_t PollCHG(void) {
    Library& lib = Library::instance();
    auto guard = lib.lock();
    int r = MDB_OK;
    ChangerSession* s = changer(lib, r);
    if (!s)
        return 0; // nothing happened; GetLastCHGPoll says why
    // Events of an earlier reply go out one record per call before the changer is asked again.
    bool creditChanged = false;
    if (!s->hasRecords())
        s->poll(creditChanged);
    ravlok::devices::ChangerPollRecord record = s->takeRecord();
    s->conditionHold().apply(record, ravlok::link::nowUs());
    s->setLastPoll(record);
    if (record.poll.ErrorCode != 0)
        lib.fail(record.poll.ErrorCode, record.detail);
    // Bit 1 of the result says whether the credit and the coin statistics changed in this call.
    uint32_t result =
        static_cast<uint32_t>(record.poll.Status) & ~ravlok::devices::chg::kCoinAccepted;
    if (creditChanged)
        result |= ravlok::devices::chg::kCoinAccepted;
    return static_cast<int32_t>(result);
}

int32_t GetLastCHGPoll(TCHGPoll* poll) {
    Library& lib = Library::instance();
    auto guard = lib.lock();
    int r = MDB_OK;
    ChangerSession* s = changer(lib, r);
    if (!s)
        return r;
    if (!poll)
        return lib.fail(MDB_ERR_NULL_POINTER, "GetLastCHGPoll needs a TCHGPoll record");
    *poll = s->lastPoll();
    // The window reads the text right after the record: it must be this record's, even when
    // another device failed with the same code in between.
    if (poll->ErrorCode != 0)
        lib.fail(poll->ErrorCode, s->lastPollDetail());
    return MDB_OK;
}

int32_t DispenseCHGCoins(TCHGDispense* dispense) {
    Library& lib = Library::instance();
    auto guard = lib.lock();
    int r = MDB_OK;
    ChangerSession* s = changer(lib, r);
    if (!s)
        return r;
    if (!dispense)
        return lib.fail(MDB_ERR_NULL_POINTER, "DispenseCHGCoins needs a TCHGDispense record");
    std::array<int, 16> number{};
    for (size_t i = 0; i < 16; ++i)
        number[i] = dispense->Number[i];
    return report(lib, *s, s->dispenseCoins(number));
}

int32_t DispenseCHGValue(double* amount, int32_t force) {
    Library& lib = Library::instance();
    auto guard = lib.lock();
    int r = MDB_OK;
    ChangerSession* s = changer(lib, r);
    if (!s) {
        if (amount)
            *amount = 0; // nothing was paid
        return r;
    }
    if (!amount)
        return lib.fail(MDB_ERR_NULL_POINTER, "DispenseCHGValue needs a place for the amount");
    return report(lib, *s, s->dispenseValue(*amount, force != 0));
}

int32_t SetCHGDisplay(int32_t attributes, int32_t x, int32_t y, const char* text) {
    Library& lib = Library::instance();
    auto guard = lib.lock();
    int r = MDB_OK;
    ChangerSession* s = changer(lib, r);
    if (!s)
        return r;
    if (!text)
        return lib.fail(MDB_ERR_NULL_POINTER, "SetCHGDisplay needs a text");
    // Read no further than a 256-byte buffer reaches.
    const size_t length = strnlen(text, ChangerSession::kMaxDisplayText + 1);
    if (length > ChangerSession::kMaxDisplayText)
        return lib.fail(MDB_ERR_BAD_ARGUMENT, "the display text is longer than 255 characters");
    return report(lib, *s, s->writeDisplay(attributes, x, y, std::string_view(text, length)));
}
