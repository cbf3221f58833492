# SPDX-License-Identifier: MIT
# Run by CPack after it has built the Debian packages (CPACK_POST_BUILD_SCRIPTS), on the library
# package, for what CPack 3.25 cannot be told:
# - it gives a package with a shared library under /usr/lib a postinst and a postrm that call
#   ldconfig. libhorix1 has its ldconfig trigger instead, which is all a library package of a
#   distribution has: the two scripts are taken out again;
# - it has no Multi-Arch field. The library lies in the multiarch dir and every other file is the
#   same on every architecture, so one libhorix1 per architecture can be installed side by side:
#   "Multi-Arch: same".
# The rest of the package stays as it is.
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  get_filename_component(name "${deb}" NAME)
  if(NOT name MATCHES "^libhorix[0-9]+_")
    continue()
  endif()
  set(tree "${deb}.tree")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND dpkg-deb --raw-extract "${deb}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE "${tree}/DEBIAN/postinst" "${tree}/DEBIAN/postrm")
  file(READ "${tree}/DEBIAN/control" control)
  if(NOT control MATCHES "\nMulti-Arch:")
    string(REGEX REPLACE "\nPriority:" "\nMulti-Arch: same\nPriority:" control "${control}")
    file(WRITE "${tree}/DEBIAN/control" "${control}")
  endif()
  execute_process(COMMAND dpkg-deb --root-owner-group -Zgzip --build "${tree}" "${deb}"
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${tree}")
endforeach()
