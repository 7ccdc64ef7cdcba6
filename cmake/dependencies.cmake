# Crypto++ and TinyXML come from the setup's cache (ORBENTA_DEPS, per target triple);
# GoogleTest is built from Debian's sources in /usr/src/googletest.
set(ORBENTA_DEPS "$ENV{ORBENTA_DEPS}" CACHE PATH "Cache of the cross-built dependencies")
if(NOT ORBENTA_DEPS)
  message(FATAL_ERROR "ORBENTA_DEPS is not set; run scripts/setup and pass -DORBENTA_DEPS=<cache>")
endif()

if(ORBENTA_NATIVE AND ORBENTA_SANITIZE)
  # TinyXML instrumented as this build is (scripts/lib/build-deps.sh).
  set(ORBENTA_INSTRUMENTED "$ENV{ORBENTA_INSTRUMENTED}" CACHE PATH "Cache of the instrumented native TinyXML")
  if(NOT ORBENTA_INSTRUMENTED)
    message(FATAL_ERROR "ORBENTA_INSTRUMENTED is not set; run scripts/setup and pass -DORBENTA_INSTRUMENTED=<cache>")
  endif()
  set(_deps_root "${ORBENTA_INSTRUMENTED}")
elseif(ORBENTA_NATIVE)
  set(_deps_root "${ORBENTA_DEPS}/native")
else()
  set(_deps_root "${ORBENTA_DEPS}/${ORBENTA_TRIPLE}")
endif()

function(orbenta_import_dependency target lib)
  set(_lib "${_deps_root}/lib/lib${lib}.a")
  if(NOT EXISTS "${_lib}")
    message(FATAL_ERROR "${_lib} is missing; run scripts/setup")
  endif()
  add_library(${target} STATIC IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES
    IMPORTED_LOCATION "${_lib}"
    INTERFACE_INCLUDE_DIRECTORIES "${_deps_root}/include")
endfunction()

orbenta_import_dependency(orbenta::tinyxml tinyxml)
set_property(TARGET orbenta::tinyxml PROPERTY INTERFACE_COMPILE_DEFINITIONS TIXML_USE_STL)
if(NOT ORBENTA_NATIVE)
  orbenta_import_dependency(orbenta::cryptopp cryptopp)
endif()

set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
