#include "app/CheckHandOff.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

bool wantsCheck(int argc, char* argv[]) {
    return argc > 1 && std::strcmp(argv[1], "--check") == 0;
}

int handOffToCheck(int argc, char* argv[]) {
    // The check carries the library's core with the simulator inside, which the shared library
    // keeps to itself; so it is a program of its own, found beside this one.
    char self[4096] = {};
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    std::string dir = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string(argv[0]);
    const size_t slash = dir.rfind('/');
    dir = slash == std::string::npos ? "." : dir.substr(0, slash);
    std::string program = dir + "/velt-mdb-check";
    std::vector<char*> args;
    args.push_back(program.data());
    for (int i = 1; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    ::execv(program.c_str(), args.data());
    std::fprintf(stderr, "velt-mdb-tester: cannot start %s: %s\n", program.c_str(),
                 std::strerror(errno));
    return 2;
}
