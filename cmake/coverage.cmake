# Coverage (the coverage preset): everything is built with gcc's --coverage,
# and every instrumented process (a test, the program) writes its counts
# under a folder of its own, coverage-counts/PID/ in the build tree
# (tests/coverage_counts.cpp, linked into every program). The
# coverage-report target merges them all with gcov-tool
# (cmake/coverage-merge.cmake), prints line and branch coverage for each
# file of the program with gcovr, reading the coverage build's own object
# folders alone, then deletes the counts, so that the next report covers
# the runs made after it; it deletes nothing it did not make. Nothing is
# lost to runs at once, to runs as another user or to a write cut short, so
# the same tree gives the same figures on every run. (Zeroing the counts at build time would not
# do: the package test's cpack builds the project again in the middle of
# the tests.)
add_compile_options(--coverage)
add_link_options(--coverage)

find_program(LISTING_GCOVR gcovr REQUIRED)
string(REGEX MATCH "^[0-9]+" gcc_major "${CMAKE_CXX_COMPILER_VERSION}")
find_program(LISTING_GCOV NAMES gcov-${gcc_major} gcov REQUIRED)  # the compiler's own
find_program(LISTING_GCOV_TOOL NAMES gcov-tool-${gcc_major} gcov-tool REQUIRED)

set(coverage_counts ${PROJECT_BINARY_DIR}/coverage-counts)
add_library(coverage_counts OBJECT ${PROJECT_SOURCE_DIR}/tests/coverage_counts.cpp)
target_compile_definitions(coverage_counts PRIVATE LISTING_COVERAGE_COUNTS="${coverage_counts}")
target_compile_options(coverage_counts PRIVATE -Wall -Wextra -Wpedantic)
# Every target made from here on links it, whatever its kind: a program runs
# it; a module or shared library runs it in the process that loads it (a
# library the tests preload into a program, or into a process that is not
# instrumented itself); a static library takes it in, unused. So it is built
# position-independent, whether or not the targets it joins are.
set_target_properties(coverage_counts PROPERTIES POSITION_INDEPENDENT_CODE ON)
link_libraries(coverage_counts)

# Counts of a process that cannot write under coverage-counts/ (run as
# another user, the build tree under a folder only its owner may enter):
# in the system's temporary folder, named after this build tree. The tests
# move them into coverage-counts/ once they end, passed or failed
# (coverage_counts_gathered in tests/CMakeLists.txt, with
# cmake/coverage-gather.cmake); the report merges what a process run
# outside CTest left there.
set(coverage_temp "$ENV{TMPDIR}")
if(NOT coverage_temp)
  set(coverage_temp /tmp)
endif()
string(MD5 coverage_build_id "${PROJECT_BINARY_DIR}")
string(SUBSTRING "${coverage_build_id}" 0 16 coverage_build_id)
set(coverage_counts_elsewhere ${coverage_temp}/listing-transfer-coverage-${coverage_build_id})
target_compile_definitions(coverage_counts PRIVATE
  LISTING_COVERAGE_COUNTS_ELSEWHERE="${coverage_counts_elsewhere}")

# Merged into .gcda files beside the objects (cmake/coverage-merge.cmake),
# reported from those alone and then deleted (cmake/coverage-report.cmake).
add_custom_target(coverage-report
  COMMAND ${CMAKE_COMMAND} -DCOUNTS=${coverage_counts} -DELSEWHERE=${coverage_counts_elsewhere}
          -DBUILD=${PROJECT_BINARY_DIR} -DGCOV_TOOL=${LISTING_GCOV_TOOL}
          -P ${PROJECT_SOURCE_DIR}/cmake/coverage-merge.cmake
  COMMAND ${CMAKE_COMMAND} -DBUILD=${PROJECT_BINARY_DIR} -DSOURCE=${PROJECT_SOURCE_DIR}
          -DGCOVR=${LISTING_GCOVR} -DGCOV=${LISTING_GCOV} -DJSON=${PROJECT_BINARY_DIR}/coverage.json
          -P ${PROJECT_SOURCE_DIR}/cmake/coverage-report.cmake
  WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
  COMMENT "Line and branch coverage of the program's files"
  VERBATIM)
