# qv_loaded_on_first_use(<var> <library file>)
# For a system library that the code loads with dlopen on first use instead
# of linking it: sets <var> to the library's SONAME (what the code loads;
# a cache entry, so the tests see it too)
# and records the Debian package that holds it, which the package's Depends
# names (dpkg-shlibdeps sees only linked libraries).
function(qv_loaded_on_first_use var file)
  execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${file} OUTPUT_VARIABLE dump RESULT_VARIABLE rc ERROR_QUIET)
  if(NOT rc EQUAL 0 OR NOT dump MATCHES "SONAME +([^ \n]+)")
    message(FATAL_ERROR "Cannot read the SONAME of ${file} (objdump -p)")
  endif()
  set(soname ${CMAKE_MATCH_1})
  set(${var} ${soname} CACHE INTERNAL "The SONAME that the code loads on first use")
  execute_process(COMMAND dpkg-query -S "*/${soname}" OUTPUT_VARIABLE owner RESULT_VARIABLE rc ERROR_QUIET)
  if(rc EQUAL 0 AND owner MATCHES "^([^:,\n]+)")
    set_property(GLOBAL APPEND PROPERTY QV_LOADED_ON_FIRST_USE_PACKAGES ${CMAKE_MATCH_1})
  else()
    message(WARNING "No Debian package holds ${soname}: the package will not depend on it")
  endif()
endfunction()
