# What `cmake --install` puts where. The prefix is /usr unless one is given,
# so that an install (into a DESTDIR) has the Debian package's layout; in
# brackets the folders under another prefix:
#   bin/quorvel                          the host
#   lib/<arch>/quorvel/*.so              the platform and the component
#                                        libraries, private to the host
#   share/quorvel/site                   the sample site, with its database
#   share/quorvel/js, share/quorvel/images  the client scripts and images a
#                                        site copies
#   share/man/man1/quorvel.1.gz          the man page, made from --help
#   share/doc/quorvel                    copyright, changelog, examples/
#                                        nginx-quorvel.conf
#   /etc/quorvel/quorvel.conf            the service's settings
#                                        [etc/quorvel/quorvel.conf]
#   /lib/systemd/system/quorvel.service  the unit [lib/systemd/system]
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  set(CMAKE_INSTALL_PREFIX /usr CACHE PATH "Install prefix" FORCE)
endif()
include(GNUInstallDirs)

set(QV_COMPONENT_DIR ${CMAKE_INSTALL_LIBDIR}/quorvel)
# The installed host finds libqvplatform.so through its run path, relative
# to itself so that an install under any prefix or DESTDIR works; the host
# loads the component libraries from that same folder.
file(RELATIVE_PATH qv_bin_to_components /${CMAKE_INSTALL_BINDIR} /${QV_COMPONENT_DIR})
set_target_properties(quorvel_host PROPERTIES INSTALL_RPATH "$ORIGIN/${qv_bin_to_components}")
install(TARGETS quorvel_host RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS qvplatform quorvel quorvelfw LIBRARY DESTINATION ${QV_COMPONENT_DIR})

# The sample site's editable text trees are copies of site/data/pristine/
# that git ignores, so that the editor's saves leave the tracked files alone;
# made here when missing (site/tools/reset-demo.sh puts them back). The
# install takes the pristine ones.
set(qv_site_data ${PROJECT_SOURCE_DIR}/site/data)
set(qv_site_trees ${qv_site_data}/pristine/main.txt ${qv_site_data}/pristine/staff.txt)
foreach(qv_tree IN LISTS qv_site_trees)
  get_filename_component(qv_tree_name ${qv_tree} NAME)
  if(NOT EXISTS ${qv_site_data}/${qv_tree_name})
    file(COPY_FILE ${qv_tree} ${qv_site_data}/${qv_tree_name})
  endif()
endforeach()

set(QV_SHARE_DIR ${CMAKE_INSTALL_DATADIR}/quorvel)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/site/ DESTINATION ${QV_SHARE_DIR}/site
  PATTERN tools EXCLUDE
  PATTERN pristine EXCLUDE
  REGEX "/data/(main|staff)\\.txt$" EXCLUDE
  PATTERN "menu.db*" EXCLUDE
  PATTERN "*.tmp" EXCLUDE
  PATTERN ".*" EXCLUDE)
install(FILES ${qv_site_trees} DESTINATION ${QV_SHARE_DIR}/site/data)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/site/js ${PROJECT_SOURCE_DIR}/site/images DESTINATION ${QV_SHARE_DIR})

# The sample site's SQLite database, made from its SQL at build time.
find_program(QV_SQLITE3 sqlite3 REQUIRED)
set(qv_menu_db ${CMAKE_BINARY_DIR}/share/menu.db)
add_custom_command(OUTPUT ${qv_menu_db}
  COMMAND ${CMAKE_COMMAND} -E rm -f ${qv_menu_db}
  COMMAND ${QV_SQLITE3} ${qv_menu_db} ".read ${PROJECT_SOURCE_DIR}/site/data/menu.sql"
  DEPENDS ${PROJECT_SOURCE_DIR}/site/data/menu.sql
  COMMENT "Making the sample site's database"
  VERBATIM)
add_custom_target(sample_database ALL DEPENDS ${qv_menu_db})
install(FILES ${qv_menu_db} DESTINATION ${QV_SHARE_DIR}/site/data)

# The man page: help2man runs the built host for its --help and --version;
# the serve and page commands' help and the files come in as sections.
find_program(QV_HELP2MAN help2man REQUIRED)
set(qv_man ${CMAKE_BINARY_DIR}/share/quorvel.1)
add_custom_command(OUTPUT ${qv_man}.gz
  COMMAND ${CMAKE_COMMAND} -DQUORVEL=$<TARGET_FILE:quorvel_host> -DOUT=${qv_man}.h2m
          -P ${PROJECT_SOURCE_DIR}/cmake/QuorvelManSections.cmake
  COMMAND ${QV_HELP2MAN} --no-info --no-discard-stderr --section 1
          --name "serves and renders the navigation trees of a web site"
          --include ${qv_man}.h2m --output ${qv_man} $<TARGET_FILE:quorvel_host>
  COMMAND gzip -9nf ${qv_man}
  DEPENDS quorvel_host quorvel quorvelfw ${PROJECT_SOURCE_DIR}/cmake/QuorvelManSections.cmake
  COMMENT "Making the man page quorvel.1"
  VERBATIM)
add_custom_target(man_page ALL DEPENDS ${qv_man}.gz)
install(FILES ${qv_man}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(QV_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/quorvel)
set(QV_MAINTAINER "Quorvel developers <packaging@quorvel.example>")
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/changelog.in ${CMAKE_BINARY_DIR}/share/changelog @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/share/changelog.gz
  COMMAND gzip -9nkf ${CMAKE_BINARY_DIR}/share/changelog
  DEPENDS ${CMAKE_BINARY_DIR}/share/changelog
  VERBATIM)
add_custom_target(changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/share/changelog.gz)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright ${CMAKE_BINARY_DIR}/share/changelog.gz
  DESTINATION ${QV_DOC_DIR})
# The nginx site for instances behind nginx, as an example to copy.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/nginx/quorvel.conf
  DESTINATION ${QV_DOC_DIR}/examples RENAME nginx-quorvel.conf)

# Under /usr the settings and the unit go where Debian has them (/etc,
# /lib/systemd/system); under another prefix, beneath it.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(QV_UNIT_DIR /lib/systemd/system)
else()
  set(QV_UNIT_DIR lib/systemd/system)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/packaging/quorvel.conf DESTINATION ${CMAKE_INSTALL_FULL_SYSCONFDIR}/quorvel)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/systemd/quorvel.service DESTINATION ${QV_UNIT_DIR})
