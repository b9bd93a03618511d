/*
 * Runs a whole device check on one line and collects its outcome in a CheckReport. runCheck opens
 * the bus and settles who inserts the coins and bills. It then either hands over to the
 * conformance suite or scans the known addresses and runs the checks of the devices found, and
 * closes the bus at the end. The steps work on the library's open bus and write to the same
 * report, so the order open, scan, check, close has to hold. exitCode reduces the finished report
 * to the result of the process.
 */
#include "checker/CheckRun.h"

#include "checker/Conformance.h"
#include "checker/Customer.h"
#include "checker/DeviceChecks.h"
#include "checker/Steps.h"

#include "Ravlok32.h"
#include "api/Library.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>
#include <unistd.h>

namespace velt::mdbcheck {

namespace {

struct Kind {
    int address; // bus address = MDB address / 8
    Device device;
    void (*check)(Steps&, CheckContext&);
};

// The order here is the order of the scan and of the report. The addresses are the numbers
// parseExpected produces. Both readers share one check, told apart by the reader number: 1 at
// address 2, 2 at address 12.
const Kind kKinds[] = {
    {1, Device::Changer, checkChanger},
    {2, Device::Reader, [](Steps& s, CheckContext& c) { checkReader(s, c, 1); }},
    {6, Device::BillValidator, checkBillValidator},
    {12, Device::Reader2, [](Steps& s, CheckContext& c) { checkReader(s, c, 2); }},
    {15, Device::CoinValidator, checkCoinValidator},
};

std::string now() {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&t, &local);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &local);
    return buf;
}

std::string host() {
    // gethostname is given one byte less than the zeroed buffer holds, so a name that is cut off
    // still ends in a zero.
    char buf[256] = {};
    ::gethostname(buf, sizeof buf - 1);
    return buf;
}

bool onSimulatedBus() {
    auto& library = ravlok::api::Library::instance();
    // The guard lives until the return, so both questions are answered under the same lock.
    const auto guard = library.lock();
    return library.isOpen() && library.simBus() != nullptr;
}

} // namespace

CheckReport runCheck(const CheckOptions& options, const CheckLine& line, std::FILE* progress) {
    CheckReport report;
    report.port = options.simulated ? "sim" : "COM" + std::to_string(line.port);
    report.line = line.text;
    report.startedAt = now();
    report.hostname = host();
    std::fprintf(progress, "MDB device check on %s\n", line.text.c_str());
    Steps bus("bus", report, progress);

    if (!bus.run("open " + line.text, [&] {
            const int32_t rc = OpenMDB(line.port);
            if (rc != MDB_OK)
                return Verdict::fail(error(rc));
            // The port map may have changed since the line was chosen: a check that was told to
            // run on a real line never runs on the simulated devices.
            if (onSimulatedBus() != line.simulated) {
                // A failed open returns at once and never reaches the close step at the end, so
                // the wrong bus has to be closed here.
                CloseMDB();
                return Verdict::fail(line.simulated ? "the port opened a real line"
                                                    : "the port opened the simulated bus");
            }
            return Verdict::pass();
        }))
        return report;

    // Set on every path of the step below, even the failing one, because the code after it
    // dereferences the pointer without a test.
    std::unique_ptr<Customer> customer;
    bus.run("who inserts coins and bills", [&] {
        if (onSimulatedBus()) {
            customer = simulatedBusCustomer();
        } else if (options.simControl) {
            std::string why;
            customer = simServerCustomer(*options.simControl, why);
            if (!customer) {
                // The step fails, but the check goes on with a person inserting the coins and
                // bills.
                customer = promptCustomer();
                return Verdict::fail("velt-mdb-sim's command socket: " + why);
            }
        } else {
            customer = promptCustomer();
        }
        return Verdict::pass(customer->describe());
    });

    if (options.conformance) {
        // The suite looks for the devices itself with RESET, so the scan below is not needed in
        // this mode.
        runConformance(report, options, *customer, progress);
        bus.run("close", [] {
            const int32_t rc = CloseMDB();
            return rc == MDB_OK ? Verdict::pass() : Verdict::fail(error(rc));
        });
        return report;
    }

    // The scan first, then each device in address order: its check when it was found, one failed
    // step when it was expected and is not there.
    struct Probe {
        const Kind* kind;
        TMDBDevice device;
        int32_t result;
        std::string why; // the result's text as the scan left it, before the next address
        std::string manufacturer;
        bool usable() const { return device.Present && device.Usable; }
    };
    std::vector<Probe> probes;
    bus.run("scan", [&] {
        std::string list;
        for (const Kind& k : kKinds) {
            Probe p{&k, {}, 0, {}, {}};
            p.result = CheckMDB(k.address, &p.device);
            p.why = error(p.result);
            // The code is three characters and may have no terminating zero, so the length is
            // capped at 3.
            p.manufacturer =
                std::string(p.device.ManufacturerCode, strnlen(p.device.ManufacturerCode, 3));
            if (p.usable())
                list += (list.empty() ? "" : ", ") + std::string(deviceName(k.device)) + " (" +
                        p.manufacturer + ")";
            probes.push_back(p);
        }
        // This fails the scan step but does not end the check: the expected devices still get
        // their own failed step below.
        if (list.empty())
            return Verdict::fail(
                "no change giver, bill validator, coin validator or cashless reader answered");
        return Verdict::pass(list);
    });

    std::fprintf(progress, "Steps that move money%s:\n",
                 options.allowPayout ? " (--allow-payout: they run)"
                                     : " (skipped: no --allow-payout)");
    for (const Probe& p : probes)
        if (const std::string m = moneySteps(p.kind->device); p.usable() && !m.empty())
            std::fprintf(progress, "  %s: %s\n", deviceName(p.kind->device), m.c_str());

    for (const Probe& p : probes) {
        // With the default list 1, 6, 15, a missing reader at 2 is passed over and a missing
        // changer at 1 fails. A device that answers but is not usable is reported whether expected
        // or not.
        const bool expected = std::find(options.expected.begin(), options.expected.end(),
                                        p.kind->address) != options.expected.end();
        if (!p.usable() && !expected && !p.device.Present)
            continue; // not there, and nobody asked for it
        Steps steps(deviceName(p.kind->device), report, progress);
        const bool present = steps.run("present on the bus", [&] {
            if (p.result == MDB_ERR_IO)
                noteLineFailure(); // the scan met the failed line: no use trying the device
            if (!p.device.Present)
                return Verdict::fail("nothing answered: " + p.why);
            if (!p.device.Usable)
                return Verdict::fail("it answers but could not be started: " + p.why);
            return Verdict::pass("manufacturer " + p.manufacturer);
        });
        if (!present)
            continue;
        CheckContext context{options, *customer, p.manufacturer};
        p.kind->check(steps, context);
    }
    bus.run("close", [] {
        const int32_t rc = CloseMDB();
        return rc == MDB_OK ? Verdict::pass() : Verdict::fail(error(rc));
    });
    return report;
}

// Ten passed steps and one skipped give 0, or 1 with strict. A report without steps gives 1, as
// nothing was checked.
int exitCode(const CheckReport& report, bool strict) {
    if (report.count(Outcome::Failed) > 0)
        return 1;
    if (strict && report.count(Outcome::Skipped) > 0)
        return 1;
    return report.steps.empty() ? 1 : 0;
}

} // namespace velt::mdbcheck
