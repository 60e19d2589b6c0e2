# CPack post-build script (CPACK_POST_BUILD_SCRIPTS): writes every .tar.gz
# package again with GNU tar, so that the same files make the same bytes on
# any machine and for any user: entries in name order (CPack's archive
# generators take the file system's order), folders included, owned by
# root (0:0), modes rw-r--r-- or rwxr-xr-x whatever the umask, every time
# that of SOURCE_DATE_EPOCH (or the build's, when it is not set), and gzip
# -9n, which writes no name or time of its own.
find_program(tar_program NAMES tar gtar REQUIRED)
find_program(gzip_program gzip REQUIRED)
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(mtime "@$ENV{SOURCE_DATE_EPOCH}")
else()
  string(TIMESTAMP now "%s" UTC)
  set(mtime "@${now}")
endif()
get_filename_component(staged_parent "${CPACK_TEMPORARY_DIRECTORY}" DIRECTORY)
get_filename_component(top "${CPACK_TEMPORARY_DIRECTORY}" NAME)
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.tar\\.gz$")
    continue()
  endif()
  execute_process(
    COMMAND "${tar_program}" --create --format=gnu --sort=name --mtime=${mtime}
            --owner=0 --group=0 --numeric-owner --mode=u=rwX,go=rX --file=- "${top}"
    COMMAND "${gzip_program}" -9n
    WORKING_DIRECTORY "${staged_parent}"
    OUTPUT_FILE "${package}"
    RESULTS_VARIABLE results)
  if(NOT results STREQUAL "0;0")
    message(FATAL_ERROR "could not write ${package} again in name order (tar, gzip: ${results})")
  endif()
endforeach()
