# Moves the counts that this build's processes kept in the system's
# temporary folder, ELSEWHERE/PID/ (those that could not write under the
# build tree: tests/coverage_counts.cpp), into the build tree's COUNTS/,
# beside the others, where cmake/coverage-merge.cmake takes them all; then
# removes ELSEWHERE once it is empty. Run after the tests, whether they
# passed or failed (the coverage build's CTest fixture), so that a run
# whose tests fail leaves nothing of this build outside it. It moves only
# the folders that hold this build's counts.
#   cmake -DCOUNTS=DIR -DELSEWHERE=DIR -DBUILD=DIR -P coverage-gather.cmake
file(GLOB found LIST_DIRECTORIES true "${ELSEWHERE}/*")
foreach(process IN LISTS found)
  if(IS_DIRECTORY "${process}${BUILD}")
    # Named apart from COUNTS/PID/, which a process of the same number may
    # have written in the tree, and from what an earlier run gathered.
    get_filename_component(pid "${process}" NAME)
    set(into "${COUNTS}/elsewhere-${pid}")
    while(EXISTS "${into}")
      string(APPEND into "+")
    endwhile()
    file(COPY "${process}/" DESTINATION "${into}")
    file(REMOVE_RECURSE "${process}")
  endif()
endforeach()
if(IS_DIRECTORY "${ELSEWHERE}")
  file(GLOB rest LIST_DIRECTORIES true "${ELSEWHERE}/*")
  if(rest STREQUAL "")
    file(REMOVE_RECURSE "${ELSEWHERE}")
  endif()
endif()
