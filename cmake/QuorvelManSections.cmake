# cmake -DQUORVEL=<host> -DOUT=<file> -P QuorvelManSections.cmake
# Writes help2man's include file: the help of `quorvel serve`, `quorvel
# page` and `quorvel tree` with each of its subcommands as sections of the
# man page, set as written (no filling), and the files of an installed
# system.
function(qv_section title)
  execute_process(COMMAND ${QUORVEL} ${ARGN} --help OUTPUT_VARIABLE text RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${QUORVEL} ${ARGN} --help failed")
  endif()
  # troff: a backslash is \e; a line starting with "." or "'" would be a
  # request, so \& comes before it.
  string(REPLACE "\\" "\\e" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  string(APPEND sections "[${title}]\n.nf\n${text}.fi\n")
  set(sections "${sections}" PARENT_SCOPE)
endfunction()

set(sections "")
qv_section("THE SERVE COMMAND" serve)
qv_section("THE PAGE COMMAND" page)
qv_section("THE TREE COMMAND" tree)
foreach(sub check show convert render sitemap)
  string(TOUPPER "${sub}" title)
  qv_section("QUORVEL TREE ${title}" tree ${sub})
endforeach()
string(APPEND sections [=[
[FILES]
.TP
.I /etc/quorvel/quorvel.conf
the settings of the service: the options of \fBquorvel serve\fR as keys of its [serve] section
.TP
.I /lib/systemd/system/quorvel.service
the systemd unit that runs \fBquorvel serve \-\-config /etc/quorvel/quorvel.conf\fR as the user quorvel
.TP
.I /var/lib/quorvel/site
the served site, a copy of the sample site made on the first install; the service writes only in its data folder
.TP
.I /usr/share/quorvel
the sample site and the client scripts and images that a site copies
]=])
file(WRITE ${OUT} "${sections}")
