/*
 * Writes time-stamped lines to standard error, building each stamp on the caller's stack and
 * locking only for the output.
 */
#include "simserver/Log.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace velt::mdbsim {

void logLine(const std::string& text) {
    static std::mutex mutex;
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    std::tm local{};
    ::localtime_r(&t, &local);
    char stamp[16];
    std::strftime(stamp, sizeof stamp, "%H:%M:%S", &local);
    // The time was taken before this lock, so lines from competing threads can appear slightly out
    // of time order.
    std::lock_guard guard(mutex);
    std::fprintf(stderr, "%s.%03d %s\n", stamp, static_cast<int>(ms), text.c_str());
    std::fflush(stderr);
}

} // namespace velt::mdbsim
