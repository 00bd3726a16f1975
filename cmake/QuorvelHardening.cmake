# The hardening flags of Debian's dpkg-buildflags with hardening=+all, for
# every build made with the project's defaults (the package, a build by
# hand, the test command): stack protector, format checks, full RELRO with
# immediate binding, position-independent executables, and
# _FORTIFY_SOURCE=2 in the optimised configurations (it needs the
# optimiser, and it is left out of the sanitizer build, whose own checks of
# the same calls it would hide). The fuzz build is a project of its own and
# does not include this.
#   -DQV_HARDENING=OFF leaves them all out.
option(QV_HARDENING "Build with the Debian hardening flags" ON)
if(QV_HARDENING)
  include(CheckPIESupported)
  check_pie_supported()
  add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
  if(NOT QV_SANITIZE)
    # Undefined first, so a _FORTIFY_SOURCE given in CPPFLAGS does not
    # redefine it with another level and warn.
    add_compile_options("$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
  endif()
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()
