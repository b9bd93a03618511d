# The Debian package, built by tools/package: one package with the program, the device library,
# its header, the desktop entry and the icon.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velt-mdb-tester)
set(CPACK_PACKAGE_VENDOR "velt")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "velt MDB Tester maintainers <mdb-tester@velt.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop tester for vending-machine peripherals on an MDB bus")
# The package's long description; lines kept short for the package tools.
set(CPACK_PACKAGE_DESCRIPTION
    "velt MDB Tester opens an MDB bus, scans it for devices and works with the\n"
    "change giver, the bill validator and the coin validator found there:\n"
    "identity, coin and bill tables, tubes, acceptance, events, payouts, credit\n"
    "and statistics. Its device library libravlok32.so (header Ravlok32.h)\n"
    "talks to a UART, a USB MDB interface, a TCP bridge or a built-in simulated\n"
    "bus, and has a debug window with a bus trace that saves as text or pcap.\n"
    "velt-mdb-sim serves the simulated devices as a bus to other programs over\n"
    "TCP or a UART; velt-mdb-check checks the devices of a bus without windows\n"
    "and writes a JUnit XML report.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# CPack puts the summary line in front of this.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")

# With dpkg-dev at hand the dependencies come from the binaries themselves; without it they are
# named here (Debian 12 package names).
find_program(VELT_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(VELT_DPKG_SHLIBDEPS)
  # It finds our own library through the program's RUNPATH ($ORIGIN) in the staging tree.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # Without a platform plugin the program cannot start at all.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "libqt6widgets6 (>= 6.4), libqt6gui6 (>= 6.4), libqt6core6 (>= 6.4), libqt6svg6 (>= 6.4), qt6-qpa-plugins, libstdc++6 (>= 12), libc6 (>= 2.34)")
endif()
# Other packages' programs that link libravlok32.so.1 get a dependency on this one.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")

include(CPack)
