# SPDX-License-Identifier: MIT
# One version for everything: the project() call's version reaches every program through
# lumetra_version.h (link the INTERFACE target lumetra_version), the library's file name,
# horix.pc, the CMake package config and the Debian packages.
configure_file(${PROJECT_SOURCE_DIR}/src/core/lumetra_version.h.in
  ${PROJECT_BINARY_DIR}/generated/lumetra_version.h @ONLY)
add_library(lumetra_version INTERFACE)
target_include_directories(lumetra_version INTERFACE $<BUILD_INTERFACE:${PROJECT_BINARY_DIR}/generated>)

# Installed programs find the installed libhorix beside them, from any prefix: the run path is
# the library directory relative to the program's own ($ORIGIN), never an absolute path.
file(RELATIVE_PATH LUMETRA_BIN_TO_LIB "/p/${CMAKE_INSTALL_BINDIR}" "/p/${CMAKE_INSTALL_LIBDIR}")
set(CMAKE_INSTALL_RPATH "$ORIGIN/${LUMETRA_BIN_TO_LIB}")
set(CMAKE_INSTALL_RPATH_USE_LINK_PATH OFF)
# A stripped install (cmake --install --strip, and the Debian packages) strips as Debian does.
if(CMAKE_STRIP)
  set(CMAKE_STRIP ${PROJECT_SOURCE_DIR}/cmake/strip-like-debian.sh)
endif()
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The install component (one Debian package each) of what a directory installs without naming
# one: src/cli is the tools, emulator the emulator's package, exporter the exporter's, src/app
# the desktop program. The library names its own components (lib, dev).
function(lumetra_default_component dir out)
  if(dir STREQUAL "src/app")
    set(${out} gui PARENT_SCOPE)
  elseif(dir STREQUAL "src/cli")
    set(${out} tools PARENT_SCOPE)
  elseif(dir STREQUAL "emulator")
    set(${out} sim PARENT_SCOPE)
  elseif(dir STREQUAL "exporter")
    set(${out} exporter PARENT_SCOPE)
  elseif(dir STREQUAL "daemon")
    set(${out} daemon PARENT_SCOPE)
  else()
    set(${out} Unspecified PARENT_SCOPE)
  endif()
endfunction()
