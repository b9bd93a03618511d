#pragma once

#include <cstdio>
#include <cstring>

namespace bench {

// Resident memory of this process now (VmRSS) or at its peak (VmHWM), in kB; 0 when unknown.
inline long statusKb(const char* field) {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return 0;
    char line[256];
    long kb = 0;
    const size_t n = std::strlen(field);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, field, n) == 0 && line[n] == ':') {
            std::sscanf(line + n + 1, "%ld", &kb);
            break;
        }
    std::fclose(f);
    return kb;
}

inline long rssKb() {
    return statusKb("VmRSS");
}

} // namespace bench
