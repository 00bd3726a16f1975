# `cpack` (run in the build folder) makes the Debian package
# quorvel_<version>_amd64.deb from the install rules of QuorvelInstall.cmake,
# stripped, under /usr. The version is project()'s.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "server-side navigation trees for web sites")
set(CPACK_PACKAGE_DESCRIPTION
"Quorvel builds and serves navigation trees for web sites: folders and links
that pages show as menus, tables of contents and tickers. It holds the
component libraries, the page host that runs server-side JavaScript pages
and serves a site over HTTP, the client scripts and a sample site. The
quorvel service serves the site in /var/lib/quorvel/site as configured in
/etc/quorvel/quorvel.conf.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QV_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the binaries link (libxcrypt, nettle, the C++ runtime) come
# from dpkg-shlibdeps; the host's own libraries are private to it. Duktape
# is compiled into the host. The libraries loaded on first use (ODBC, LDAP,
# libmicrohttpd: qv_loaded_on_first_use) are not linked, so dpkg-shlibdeps
# cannot see them; their packages are named below.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/bin)
# adduser for the system user; the SQLite ODBC driver for the sample site's
# database, which the shipped settings serve; procps for the unit's reload
# (kill -HUP).
get_property(qv_first_use_packages GLOBAL PROPERTY QV_LOADED_ON_FIRST_USE_PACKAGES)
list(REMOVE_DUPLICATES qv_first_use_packages)
list(JOIN qv_first_use_packages ", " qv_first_use_depends)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser, libsqliteodbc, procps")
if(qv_first_use_depends)
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", ${qv_first_use_depends}")
endif()
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "odbc-postgresql, nginx, apache2-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${PROJECT_SOURCE_DIR}/packaging/debian/conffiles
  ${PROJECT_SOURCE_DIR}/packaging/debian/postinst
  ${PROJECT_SOURCE_DIR}/packaging/debian/prerm
  ${PROJECT_SOURCE_DIR}/packaging/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/packages)
include(CPack)
