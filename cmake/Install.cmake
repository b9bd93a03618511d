# Install rules: the programs, the device library with its header, the desktop entry, the icon
# and the Wireshark dissector.
include(GNUInstallDirs)

# The program finds the library next to it, relative to its own place, so an installed tree works
# wherever it is unpacked (a package extracted into a scratch root, a prefix under /opt).
file(RELATIVE_PATH _velt_bin_to_lib "/${CMAKE_INSTALL_BINDIR}" "/${CMAKE_INSTALL_LIBDIR}")
set_target_properties(velt-mdb-tester PROPERTIES INSTALL_RPATH "$ORIGIN/${_velt_bin_to_lib}")
unset(_velt_bin_to_lib)

install(TARGETS velt-mdb-tester RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The simulated peripherals as a bus for other processes, and the headless device check. Both
# carry the library's core inside (they reach the simulator, which the shared library keeps to
# itself), so they need no RUNPATH.
install(TARGETS velt-mdb-sim velt-mdb-check RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS ravlok32 LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/devicelib/Ravlok32.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/velt-mdb-tester.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/velt-mdb-tester.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# The MDB dissector for the trace's capture files, in Wireshark's system Lua plugin folder
# (/usr/lib/<multiarch>/wireshark/plugins on Debian), which every Wireshark version reads.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/wireshark/velt-mdb.lua
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/wireshark/plugins)

include(${CMAKE_CURRENT_LIST_DIR}/Packaging.cmake)
