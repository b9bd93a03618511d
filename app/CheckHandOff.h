#pragma once

// `velt-mdb-tester --check ...` runs the headless device check: the program velt-mdb-check that
// lies next to this one, with the same arguments. Returns only when it could not be started
// (with the exit code to use); the windows are never created.
int handOffToCheck(int argc, char* argv[]);

// True when the command line asks for the check rather than the windows.
bool wantsCheck(int argc, char* argv[]);
