# Merges the counts that every instrumented process wrote under COUNTS/PID/,
# or ELSEWHERE/PID/ when it could not write under COUNTS
# (tests/coverage_counts.cpp), into .gcda files beside the objects of the
# build tree BUILD, with gcov-tool, for gcovr to read; lists the .gcda files
# it put there in BUILD/coverage-merged.txt, for the report to read and then
# delete. Then deletes COUNTS, and of ELSEWHERE the processes' folders that
# hold this build's counts (and ELSEWHERE itself once empty): nothing that
# this build's processes did not write. A process's counts that gcov-tool
# cannot read whole (written in part: the process ended, or hit its
# file-size limit, while it wrote them) are left out and counted in the
# summary line.
#   cmake -DCOUNTS=DIR -DELSEWHERE=DIR -DBUILD=DIR -DGCOV_TOOL=gcov-tool -P coverage-merge.cmake
set(processes "")
foreach(root IN ITEMS "${COUNTS}" "${ELSEWHERE}")
  file(GLOB found LIST_DIRECTORIES true "${root}/*")
  list(SORT found)
  foreach(process IN LISTS found)
    # Under the folder, the counts lie at the objects' own full paths.
    if(IS_DIRECTORY "${process}${BUILD}")
      list(APPEND processes "${process}")
    endif()
  endforeach()
endforeach()
set(merged "${COUNTS}.merged")
set(next "${COUNTS}.next")
set(listed "${BUILD}/coverage-merged.txt")
file(REMOVE_RECURSE "${merged}" "${next}")
file(REMOVE "${listed}")
set(used 0)
set(left_out "")
foreach(process IN LISTS processes)
  set(counts "${process}${BUILD}")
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
set(copied "")
if(IS_DIRECTORY "${merged}")
  file(COPY "${merged}/" DESTINATION "${BUILD}")
  file(GLOB_RECURSE made RELATIVE "${merged}" "${merged}/*.gcda")
  list(SORT made)
  foreach(file IN LISTS made)
    string(APPEND copied "${BUILD}/${file}\n")
  endforeach()
endif()
file(WRITE "${listed}" "${copied}")
list(LENGTH left_out left_out_count)
message(STATUS "coverage: the counts of ${used} processes merged, ${left_out_count} left out "
               "(written in part)")
file(REMOVE_RECURSE "${COUNTS}" "${merged}" "${next}")
foreach(process IN LISTS processes)
  string(FIND "${process}" "${COUNTS}/" at)
  if(NOT at EQUAL 0)
    file(REMOVE_RECURSE "${process}")
  endif()
endforeach()
if(IS_DIRECTORY "${ELSEWHERE}")
  file(GLOB rest LIST_DIRECTORIES true "${ELSEWHERE}/*")
  if(rest STREQUAL "")
    file(REMOVE_RECURSE "${ELSEWHERE}")
  endif()
endif()
