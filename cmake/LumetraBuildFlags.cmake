# SPDX-License-Identifier: MIT
# Compiler warnings and hardening.
#
# Warnings belong to this project's own targets: the INTERFACE target lumetra_warnings carries
# them, and lumetra_link_warnings() links it into every target the project defines. Warnings are
# errors only when LUMETRA_WERROR is on (the test command turns it on), so a packager's build
# with another compiler or other optimisation flags is never stopped by a new warning.
#
# Hardening applies to the whole build while LUMETRA_HARDEN is on (the default): stack
# protector, _FORTIFY_SOURCE in optimised builds, read-only relocations with immediate binding,
# and position independent executables. A packager's own flags (dpkg-buildflags) come on top;
# a _FORTIFY_SOURCE level given there is left as it is.

add_library(lumetra_warnings INTERFACE)
target_compile_options(lumetra_warnings INTERFACE -Wall -Wextra $<$<BOOL:${LUMETRA_WERROR}>:-Werror>)
# g++ 12 at -O3 reports overlapping copies inside std::string's operator+ that cannot happen
# (GCC bug 105329, fixed in 13): shown, but not an error.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(lumetra_warnings INTERFACE $<$<BOOL:${LUMETRA_WERROR}>:-Wno-error=restrict>)
endif()

# Links lumetra_warnings into every compiled target defined in DIR and below it.
function(lumetra_link_warnings dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(kind ${target} TYPE)
    if(kind MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      target_link_libraries(${target} PRIVATE lumetra_warnings)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    lumetra_link_warnings(${subdir})
  endforeach()
endfunction()

if(LUMETRA_HARDEN)
  include(CheckPIESupported)
  check_pie_supported(LANGUAGES C CXX)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  add_compile_options(-fstack-protector-strong)
  # glibc's checked functions need optimisation, and the address sanitizer checks the same
  # calls itself; a level the packager chose stays.
  if(NOT LUMETRA_SANITIZE AND NOT "${CMAKE_C_FLAGS} ${CMAKE_CXX_FLAGS}" MATCHES "_FORTIFY_SOURCE")
    add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
  endif()
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()
