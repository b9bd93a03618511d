/* A minimal program on libravlok32: open the bus, look for a bill validator at bus address 6,
 * show what it is, close the bus.
 *
 * Against the installed library:   cc -o mdb-example main.c -lravlok32
 * Run:                             ./mdb-example [port]
 * The port (default 1) is looked up as COM<port> in [Ports] of ~/.config/Ravlok32.ini; a port
 * without an entry is the built-in simulated bus. */
#include <Ravlok32.h>

#include <stdio.h>
#include <stdlib.h>

/* Every operation returns a result code; the library has a text for each. */
static int32_t report(const char* operation, int32_t code) {
    printf("%-10s -> %2d %s\n", operation, (int)code, GetMDBErrorMessage(code));
    return code;
}

static void showBillValidator(void) {
    TBLVInfo info;
    if (report("GetBLVInfo", GetBLVInfo(&info)) != MDB_OK)
        return;
    /* Texts in records are fixed arrays, not always NUL-terminated. */
    printf("model \"%.13s\", serial \"%.13s\", version %X.%02X, country %04X\n", info.Model,
           info.Serial, info.VersionMajor, info.VersionMinor, (unsigned)info.Country);
    for (int type = 0; type < 16; ++type) {
        if (info.BillValue[type] > 0)
            printf("bill type %2d: %.*f\n", type, (int)info.Decimals, info.BillValue[type]);
    }
}

int main(int argc, char** argv) {
    const int32_t port = argc > 1 ? (int32_t)atoi(argv[1]) : 1;
    if (report("OpenMDB", OpenMDB(port)) != MDB_OK)
        return 1;

    TMDBDevice device;
    const int32_t found = report("CheckMDB", CheckMDB(6, &device));
    printf("address 6: present %s, usable %s, manufacturer \"%.4s\"\n",
           device.Present ? "yes" : "no", device.Usable ? "yes" : "no", device.ManufacturerCode);
    const int usable = found == MDB_OK && device.Usable;
    if (usable)
        showBillValidator();

    report("CloseMDB", CloseMDB());
    return usable ? 0 : 2;
}
