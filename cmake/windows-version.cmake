# The four numbers of a Windows version resource (FILEVERSION 1,3,0,0) for
# VERSION (1.4.0): the missing ones are 0. Used where the program's
# resources are made (cmake/windows-program.cmake) and by the check that
# every artefact names one version (cmake/version-check.cmake).
function(listing_rc_version_numbers out version)
  string(REPLACE "." ";" numbers "${version}")
  list(LENGTH numbers count)
  while(count LESS 4)
    list(APPEND numbers 0)
    math(EXPR count "${count} + 1")
  endwhile()
  list(JOIN numbers "," joined)
  set(${out} "${joined}" PARENT_SCOPE)
endfunction()
