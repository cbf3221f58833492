# SPDX-License-Identifier: MIT
# What a Debian system expects beside the programs: man pages, the desktop entry and icon, bash
# completion, the exporter's systemd unit and alert rules, copyright and changelog per package;
# and CPack's DEB generator making one package per install component, as a distribution splits
# them:
#   lib      -> libhorix1         the shared library, in the multiarch library dir
#   dev      -> libhorix-dev      headers, libhorix.so, horix.pc, CMake config, the C example
#   gui      -> lumetra           the desktop program, its desktop entry and icon
#   tools    -> lumetra-tools     lumetractl, its completion; the horix group and device dir
#   exporter -> lumetra-exporter  the exporter, its systemd unit, alert rules and dashboard
#   daemon   -> lumetrad          lumetrad, its socket and service units, its configuration
#   sim      -> horix-sim         the emulator, for tests and trials only
# Packages are made from a build configured with -DCMAKE_INSTALL_PREFIX=/usr, as Debian's
# builds are: GNUInstallDirs then puts the library in lib/<multiarch triplet>.
set(LUMETRA_PACKAGE_MAINTAINER "Lumetra developers <lumetra@example.org>" CACHE STRING
  "Maintainer named in the Debian packages")

set(LUMETRA_DEB_NAME_lib libhorix1)
set(LUMETRA_DEB_NAME_dev libhorix-dev)
set(LUMETRA_DEB_NAME_gui lumetra)
set(LUMETRA_DEB_NAME_tools lumetra-tools)
set(LUMETRA_DEB_NAME_exporter lumetra-exporter)
set(LUMETRA_DEB_NAME_sim horix-sim)
set(LUMETRA_DEB_NAME_daemon lumetrad)

set(LUMETRA_COMPONENTS lib dev tools sim)
if(TARGET lumetrad)
  list(APPEND LUMETRA_COMPONENTS daemon)
endif()
if(TARGET lumetra-exporter)
  list(APPEND LUMETRA_COMPONENTS exporter)
endif()
if(TARGET lumetra)
  list(APPEND LUMETRA_COMPONENTS gui)
endif()
if(NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  message(STATUS "Debian packages of this build put libhorix in ${CMAKE_INSTALL_LIBDIR}: "
    "configure with -DCMAKE_INSTALL_PREFIX=/usr for the multiarch library dir")
endif()

set(pkg_dir ${PROJECT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${pkg_dir}/man)

# Compressed the way Debian ships them: gzip -9n (no name, no time stamp), so builds repeat.
function(lumetra_gzip in out)
  add_custom_command(OUTPUT ${out}
    COMMAND sh -c "gzip -9n -c \"$1\" >\"$2\"" sh ${in} ${out}
    DEPENDS ${in} VERBATIM)
endfunction()

# Man pages: hand-written roff; the version in their heading is the project's.
set(man_outputs)
foreach(page lumetra lumetractl horix-sim lumetra-exporter)
  if(NOT TARGET ${page})
    continue()
  endif()
  if(page STREQUAL "lumetra")
    set(component gui)
  elseif(page STREQUAL "horix-sim")
    set(component sim)
  elseif(page STREQUAL "lumetra-exporter")
    set(component exporter)
  else()
    set(component tools)
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/docs/man/${page}.1 ${pkg_dir}/man/${page}.1 @ONLY)
  lumetra_gzip(${pkg_dir}/man/${page}.1 ${pkg_dir}/man/${page}.1.gz)
  list(APPEND man_outputs ${pkg_dir}/man/${page}.1.gz)
  install(FILES ${pkg_dir}/man/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
endforeach()

# copyright and changelog in each package's documentation directory.
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog ${pkg_dir}/changelog @ONLY)
lumetra_gzip(${pkg_dir}/changelog ${pkg_dir}/changelog.gz)
foreach(component IN LISTS LUMETRA_COMPONENTS)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${pkg_dir}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${LUMETRA_DEB_NAME_${component}} COMPONENT ${component})
endforeach()
# The lintian tags a package cannot avoid, each with its reason.
foreach(component IN LISTS LUMETRA_COMPONENTS)
  set(overrides ${PROJECT_SOURCE_DIR}/packaging/${LUMETRA_DEB_NAME_${component}}/lintian-overrides)
  if(EXISTS ${overrides})
    install(FILES ${overrides} DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
      RENAME ${LUMETRA_DEB_NAME_${component}} COMPONENT ${component})
  endif()
endforeach()
# lumetrad's page is in section 8, with the other daemons'.
if(TARGET lumetrad)
  configure_file(${PROJECT_SOURCE_DIR}/docs/man/lumetrad.8 ${pkg_dir}/man/lumetrad.8 @ONLY)
  lumetra_gzip(${pkg_dir}/man/lumetrad.8 ${pkg_dir}/man/lumetrad.8.gz)
  list(APPEND man_outputs ${pkg_dir}/man/lumetrad.8.gz)
  install(FILES ${pkg_dir}/man/lumetrad.8.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man8 COMPONENT daemon)
endif()
add_custom_target(lumetra_package_files ALL DEPENDS ${man_outputs} ${pkg_dir}/changelog.gz)

# The C example beside the development files.
install(FILES ${PROJECT_SOURCE_DIR}/examples/horix_board_info.c
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/libhorix-dev/examples COMPONENT dev)

if(TARGET lumetra)
  install(FILES ${PROJECT_SOURCE_DIR}/data/lumetra.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT gui)
  install(FILES ${PROJECT_SOURCE_DIR}/data/icons/lumetra.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT gui)
endif()

if(TARGET lumetractl)
  install(FILES ${PROJECT_SOURCE_DIR}/data/completion/lumetractl
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT tools)
endif()

# The exporter's unit, alert rules and dashboards come with it.
if(TARGET lumetra-exporter)
  install(FILES ${PROJECT_SOURCE_DIR}/contrib/systemd/lumetra-exporter.service
    DESTINATION lib/systemd/system COMPONENT exporter)
  install(FILES ${PROJECT_SOURCE_DIR}/contrib/prometheus/horix.rules.yml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/lumetra/prometheus COMPONENT exporter)
  file(GLOB exporter_dashboards ${PROJECT_SOURCE_DIR}/contrib/grafana/*.json)
  install(FILES ${exporter_dashboards} DESTINATION ${CMAKE_INSTALL_DATADIR}/lumetra/grafana
    COMPONENT exporter)
endif()
# lumetrad's units and its configuration. The configuration belongs in /etc (a conffile of the
# package) when the prefix is /usr, as Debian's is, and under the prefix otherwise; decided when
# installing, so that an install into another prefix never writes to /etc.
if(TARGET lumetrad)
  install(FILES ${PROJECT_SOURCE_DIR}/contrib/systemd/lumetrad.socket
    ${PROJECT_SOURCE_DIR}/contrib/systemd/lumetrad.service DESTINATION lib/systemd/system COMPONENT daemon)
  install(CODE "
    if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
      set(lumetrad_config_dir /etc/lumetra)
    else()
      set(lumetrad_config_dir \"\${CMAKE_INSTALL_PREFIX}/etc/lumetra\")
    endif()
    file(INSTALL DESTINATION \"\${lumetrad_config_dir}\" TYPE FILE PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
      FILES \"${PROJECT_SOURCE_DIR}/contrib/config/lumetrad.toml\")"
    COMPONENT daemon)
endif()
# The horix group and the device dir that grant access to the board endpoints.
install(FILES ${PROJECT_SOURCE_DIR}/contrib/sysusers/horix.conf DESTINATION lib/sysusers.d COMPONENT tools)
install(FILES ${PROJECT_SOURCE_DIR}/contrib/tmpfiles/horix.conf DESTINATION lib/tmpfiles.d COMPONENT tools)

# ---- CPack: Debian packages ----
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lumetra)
set(CPACK_PACKAGE_VENDOR "Lumetra developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${LUMETRA_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL ${LUMETRA_COMPONENTS})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${LUMETRA_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Dependencies on other packages come from the binaries (dpkg-shlibdeps); libhorix.so.1 is
# found in the build tree and depended on through the component dependencies below.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
get_target_property(horix_build_dir horix BINARY_DIR)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${horix_build_dir})
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

foreach(component IN LISTS LUMETRA_COMPONENTS)
  string(TOUPPER ${component} C)
  set(CPACK_DEBIAN_${C}_PACKAGE_NAME ${LUMETRA_DEB_NAME_${component}})
endforeach()

set(CPACK_DEBIAN_LIB_PACKAGE_SECTION libs)
# The shlibs and symbols files tell dpkg-shlibdeps of programs built against libhorix which
# package (and which version of it, by the functions they use) to need; the symbols file names
# the version that brought each function. The trigger has ldconfig run once the library is in
# place, and nothing else does: the ldconfig scripts CPack writes are taken out after the build.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_LIB_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/libhorix1/triggers
  ${PROJECT_SOURCE_DIR}/packaging/libhorix1/symbols)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/LumetraDebLibraryScripts.cmake)
set(CPACK_DEBIAN_LIB_DESCRIPTION "Horix timing board access library
libhorix gives programs the HORIX_ functions of the Horix PCI timing board:
the board's transport, its PTP module, clock, status, host references,
reference table, image update, stored images and logs.

This package holds the shared library.")

set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEV_DEPENDS lib)
set(CPACK_DEBIAN_DEV_DESCRIPTION "Horix timing board access library (development files)
libhorix gives programs the HORIX_ functions of the Horix PCI timing board.

This package holds the C headers, the pkg-config file horix.pc, the CMake
package configuration (find_package(horix)) and a C example.")

set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_TOOLS_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/lumetra-tools/postinst)
set(CPACK_COMPONENT_TOOLS_DEPENDS lib)
set(CPACK_DEBIAN_TOOLS_DESCRIPTION "command-line tool for Horix timing boards and their PTP modules
lumetractl reads and writes every group of values of the PTP (IEEE 1588)
module on a Horix PCI timing board and drives the board itself, through the
board or over the module's serial line.

This package also creates the group horix and the device directory /run/horix
that grant access to the boards.")

# The exporter's unit is handled as Debian's helpers handle a unit that the administrator
# enables: its enablement follows deb-systemd-helper's state, it is restarted on upgrade if it
# runs, stopped on removal, and what enabled it is removed on purge.
set(CPACK_DEBIAN_EXPORTER_PACKAGE_SECTION net)
set(CPACK_DEBIAN_EXPORTER_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/lumetra-exporter/postinst
  ${PROJECT_SOURCE_DIR}/packaging/lumetra-exporter/prerm ${PROJECT_SOURCE_DIR}/packaging/lumetra-exporter/postrm)
# lumetra-tools brings the group horix that the unit runs with.
set(CPACK_COMPONENT_EXPORTER_DEPENDS lib tools)
set(CPACK_DEBIAN_EXPORTER_DESCRIPTION "Prometheus exporter for Horix timing boards
lumetra-exporter serves the state of every Horix PCI timing board of the host,
and of the PTP (IEEE 1588) modules on them, as Prometheus metrics. It comes
with a systemd unit (not enabled on installation), alert rules and a Grafana
dashboard.")

# lumetrad's units are handled as dh_installsystemd handles a socket-activated service: the
# socket is enabled and started on installation, the service started by the socket; both stop
# on removal, and a purge removes what enabled the socket. The package creates the groups horix
# and lumetra-admin (and keeps them on purge); its configuration is a conffile.
set(CPACK_DEBIAN_DAEMON_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_DAEMON_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/lumetrad/postinst
  ${PROJECT_SOURCE_DIR}/packaging/lumetrad/prerm ${PROJECT_SOURCE_DIR}/packaging/lumetrad/postrm
  ${PROJECT_SOURCE_DIR}/packaging/lumetrad/conffiles)
set(CPACK_COMPONENT_DAEMON_DEPENDS lib)
# addgroup in the postinst.
set(CPACK_DEBIAN_DAEMON_PACKAGE_DEPENDS adduser)
# Its clients: lumetractl (and the horix device dir that package makes).
set(CPACK_DEBIAN_DAEMON_PACKAGE_RECOMMENDS lumetra-tools)
set(CPACK_DEBIAN_DAEMON_DESCRIPTION "owner of a host's PTP modules, serving them to local clients
lumetrad opens the PTP (IEEE 1588) modules of the host's Horix PCI timing
boards, and modules on serial lines, polls them and serves them to any
number of clients (lumetractl, the desktop program, the exporter) on a local
socket, so that a module on a serial line is usable by every program at once.
Reads need the group horix, writes and commands the group lumetra-admin;
every write and command goes to the system log. It comes with a systemd
socket unit, enabled on installation, that starts it for its first client.")

set(CPACK_DEBIAN_SIM_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_SIM_DESCRIPTION "emulator of Horix timing boards and their PTP modules
horix-sim plays Horix PCI timing boards on the sockets their driver would
serve, and a PTP module on a pseudo-terminal, with switches for faults. It is
meant for tests and trials of programs that use the boards, not for hosts
with real boards.")

set(CPACK_DEBIAN_GUI_PACKAGE_SECTION utils)
set(CPACK_COMPONENT_GUI_DEPENDS lib)
set(CPACK_DEBIAN_GUI_DESCRIPTION "desktop program for the PTP module of Horix timing boards
Lumetra shows the values of the PTP (IEEE 1588) module on a Horix PCI timing
board in their groups, changes its settings, and watches the board's clock,
references, synchronisation state and events, through the board or over the
module's serial line.")

include(CPack)
