// velt-mdb-sim: the simulated peripherals as an MDB bus for a controller in another process.
#include "simserver/Options.h"
#include "simserver/Server.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <pthread.h>
#include <thread>

int main(int argc, char* argv[]) {
    using namespace velt::mdbsim;
    std::string why;
    const auto options = parseOptions(std::vector<std::string>(argv + 1, argv + argc), why);
    if (!options) {
        std::fprintf(stderr, "velt-mdb-sim: %s\n", why.c_str());
        return 2;
    }
    if (options->help) {
        std::fputs(usage().c_str(), stdout);
        return 0;
    }

    // The signals that end the server are taken by one thread here; the others never see them.
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGINT);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    std::atomic<bool> stop{false};
    std::thread watcher([&] {
        const timespec tick{0, 100'000'000};
        while (!stop)
            if (sigtimedwait(&ending, nullptr, &tick) > 0)
                stop = true;
    });
    const int rc = runServer(*options, stop);
    stop = true;
    watcher.join();
    return rc;
}
