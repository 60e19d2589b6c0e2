# CPack post-build script (CPACK_POST_BUILD_SCRIPTS): writes every .zip
# package again with its files in name order. CPack's ZIP generator adds the
# staged files in the order the file system lists them, which on ext4 is a
# hash order seeded per file system: the same files would make another .zip
# on another machine. The files keep their contents, modes and times (those
# of SOURCE_DATE_EPOCH, when it is set); folders have no entries of their
# own, which unpackers do not need.
get_filename_component(staged_parent "${CPACK_TEMPORARY_DIRECTORY}" DIRECTORY)
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.zip$")
    continue()
  endif()
  # Names relative to the folder above the staged one, so that they start
  # with the package's top folder; GLOB gives them in name order.
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${staged_parent}"
       "${CPACK_TEMPORARY_DIRECTORY}/*")
  if(NOT files)
    message(FATAL_ERROR "no staged files in ${CPACK_TEMPORARY_DIRECTORY}")
  endif()
  list(JOIN files "\n" names)
  file(WRITE "${package}.names" "${names}\n")
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E tar cf "${package}" --format=zip "--files-from=${package}.names"
    WORKING_DIRECTORY "${staged_parent}"
    RESULT_VARIABLE failed)
  file(REMOVE "${package}.names")
  if(failed)
    message(FATAL_ERROR "could not write ${package} again in name order")
  endif()
endforeach()
