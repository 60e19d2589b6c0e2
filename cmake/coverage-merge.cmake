# Merges the counts that every instrumented process wrote under COUNTS/PID/
# (tests/coverage_counts.cpp) into .gcda files beside the objects of the
# build tree BUILD, with gcov-tool, for gcovr to read; then deletes COUNTS.
# A process's counts that gcov-tool cannot read whole (written in part:
# the process ended, or hit its file-size limit, while it wrote them) are
# left out and counted in the summary line.
#   cmake -DCOUNTS=DIR -DBUILD=DIR -DGCOV_TOOL=gcov-tool -P coverage-merge.cmake
file(GLOB processes LIST_DIRECTORIES true "${COUNTS}/*")
list(SORT processes)
set(merged "${COUNTS}.merged")
set(next "${COUNTS}.next")
file(REMOVE_RECURSE "${merged}" "${next}")
set(used 0)
set(left_out "")
foreach(process IN LISTS processes)
  # Under the folder, the counts lie at the objects' own full paths.
  set(counts "${process}${BUILD}")
  if(NOT IS_DIRECTORY "${counts}")
    continue()
  endif()
  if(NOT IS_DIRECTORY "${merged}")
    set(into "${counts}")  # merged with itself: read whole, or refused
  else()
    set(into "${merged}")
  endif()
  execute_process(COMMAND "${GCOV_TOOL}" merge -o "${next}" "${into}" "${counts}"
                  RESULT_VARIABLE failed OUTPUT_VARIABLE said ERROR_VARIABLE complaints)
  if(failed OR NOT complaints STREQUAL "")
    get_filename_component(pid "${process}" NAME)
    list(APPEND left_out ${pid})
    file(REMOVE_RECURSE "${next}")
    continue()
  endif()
  if(NOT IS_DIRECTORY "${merged}")
    # The first process's counts, read whole: its own, not doubled.
    file(REMOVE_RECURSE "${next}")
    file(COPY "${counts}/" DESTINATION "${merged}")
  else()
    file(REMOVE_RECURSE "${merged}")
    file(RENAME "${next}" "${merged}")
  endif()
  math(EXPR used "${used} + 1")
endforeach()
if(IS_DIRECTORY "${merged}")
  file(COPY "${merged}/" DESTINATION "${BUILD}")
endif()
list(LENGTH left_out left_out_count)
message(STATUS "coverage: the counts of ${used} processes merged, ${left_out_count} left out "
               "(written in part)")
file(REMOVE_RECURSE "${COUNTS}" "${merged}" "${next}")
