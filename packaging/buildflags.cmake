# A Release build, the one the Debian package is made from, takes Debian's
# hardening from dpkg-buildflags, as a package built by Debian's own tools
# does: fortified C library calls, the stack protector, relocations made
# read-only and bound at start-up (relro, bind-now), and position-independent
# programs (Debian's compiler makes them so by itself: no -fPIC, which would
# also stop the inlining across the door's own files). Its -O and -g are left out: the Release build keeps its own
# optimisation, and the package strips its programs anyway.
if(CMAKE_BUILD_TYPE STREQUAL "Release")
  find_program(DPKG_BUILDFLAGS dpkg-buildflags)
  if(DPKG_BUILDFLAGS)
    foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
      execute_process(
        COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all ${DPKG_BUILDFLAGS} --get ${kind}
        WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
        OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
        COMMAND_ERROR_IS_FATAL ANY)
      separate_arguments(flags UNIX_COMMAND "${flags}")
      list(FILTER flags EXCLUDE REGEX "^-(O.*|g)$")
      if(kind STREQUAL "LDFLAGS")
        add_link_options(${flags})
      else()
        add_compile_options(${flags})
      endif()
    endforeach()
  else()
    message(WARNING "dpkg-buildflags not found: this Release build has no Debian hardening flags")
  endif()
endif()
