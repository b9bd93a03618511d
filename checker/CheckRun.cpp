#include "checker/CheckRun.h"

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

const Kind kKinds[] = {
    {1, Device::Changer, checkChanger},
    {6, Device::BillValidator, checkBillValidator},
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
    char buf[256] = {};
    ::gethostname(buf, sizeof buf - 1);
    return buf;
}

bool onSimulatedBus() {
    auto& library = ravlok::api::Library::instance();
    const auto guard = library.lock();
    return library.isOpen() && library.simBus() != nullptr;
}

std::string error(int32_t rc) {
    return std::string(GetMDBErrorMessage(rc)) + " (code " + std::to_string(rc) + ")";
}

} // namespace

CheckReport runCheck(const CheckOptions& options, std::FILE* progress) {
    CheckReport report;
    report.port = "COM" + std::to_string(options.port);
    report.startedAt = now();
    report.hostname = host();
    Steps bus("bus", report, progress);

    if (!bus.run("open " + report.port, [&] {
            const int32_t rc = OpenMDB(options.port);
            return rc == MDB_OK ? Verdict::pass() : Verdict::fail(error(rc));
        }))
        return report;

    std::unique_ptr<Customer> customer;
    bus.run("who inserts coins and bills", [&] {
        if (onSimulatedBus()) {
            customer = simulatedBusCustomer();
        } else if (options.simControl) {
            std::string why;
            customer = simServerCustomer(*options.simControl, why);
            if (!customer) {
                customer = promptCustomer();
                return Verdict::fail("velt-mdb-sim's command socket: " + why);
            }
        } else {
            customer = promptCustomer();
        }
        return Verdict::pass(customer->describe());
    });

    struct Found {
        const Kind* kind;
        std::string manufacturer;
    };
    std::vector<Found> found;
    for (const Kind& k : kKinds) {
        const bool expected = std::find(options.expected.begin(), options.expected.end(),
                                        k.address) != options.expected.end();
        const std::string suite = deviceName(k.device);
        TMDBDevice d{};
        const int32_t rc = CheckMDB(k.address, &d);
        if (d.Present && d.Usable) {
            found.push_back({&k, std::string(d.ManufacturerCode, strnlen(d.ManufacturerCode, 3))});
            continue;
        }
        if (!expected && !d.Present)
            continue; // not there, and nobody asked for it
        Steps steps(suite, report, progress);
        steps.run("present on the bus", [&] {
            if (!d.Present)
                return Verdict::fail("nothing answered at bus address " +
                                     std::to_string(k.address) + ": " + error(rc));
            return Verdict::fail("it answers but could not be started: " + error(rc));
        });
    }
    bus.run("scan", [&] {
        if (found.empty())
            return Verdict::fail("no change giver, bill validator or coin validator answered");
        std::string list;
        for (const Found& f : found)
            list += (list.empty() ? "" : ", ") + std::string(deviceName(f.kind->device)) + " (" +
                    f.manufacturer + ")";
        return Verdict::pass(list);
    });

    std::fprintf(progress, "Steps that move money%s:\n",
                 options.allowPayout ? " (--allow-payout: they run)"
                                     : " (skipped: no --allow-payout)");
    for (const Found& f : found)
        if (const std::string m = moneySteps(f.kind->device); !m.empty())
            std::fprintf(progress, "  %s: %s\n", deviceName(f.kind->device), m.c_str());
    for (const Found& f : found) {
        Steps steps(deviceName(f.kind->device), report, progress);
        steps.run("present on the bus",
                  [&] { return Verdict::pass("manufacturer " + f.manufacturer); });
        CheckContext context{options, *customer, f.manufacturer};
        f.kind->check(steps, context);
    }
    bus.run("close", [] {
        const int32_t rc = CloseMDB();
        return rc == MDB_OK ? Verdict::pass() : Verdict::fail(error(rc));
    });
    return report;
}

int exitCode(const CheckReport& report, bool strict) {
    if (report.count(Outcome::Failed) > 0)
        return 1;
    if (strict && report.count(Outcome::Skipped) > 0)
        return 1;
    return report.steps.empty() ? 1 : 0;
}

} // namespace velt::mdbcheck
