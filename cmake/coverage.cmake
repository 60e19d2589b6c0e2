# Coverage (the coverage preset): everything is built with gcc's --coverage,
# and every instrumented process (a test, the program) writes its counts
# under a folder of its own, coverage-counts/PID/ in the build tree
# (tests/coverage_counts.cpp, linked into every program). The
# coverage-report target merges them all with gcov-tool
# (cmake/coverage-merge.cmake), prints line and branch coverage for each
# file of the program with gcovr, then deletes the counts, so that the next
# report covers the runs made after it. Nothing is lost to runs at once, to
# runs as another user or to a write cut short, so the same tree gives the
# same figures on every run. (Zeroing the counts at build time would not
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
# Every target made from here on links it: a static library takes it in,
# unused; a program runs it.
link_libraries(coverage_counts)

# The program's own files only: not the tests, the benchmark, the fuzz
# targets or GoogleTest. Branches the compiler adds for exceptions, and
# those on lines without code of their own, are left out of the branch
# figures: they are not decisions of the program.
set(coverage_json ${PROJECT_BINARY_DIR}/coverage.json)
set(gcovr_common --root ${PROJECT_SOURCE_DIR} --filter "(listing|transfer|sys)/")
add_custom_target(coverage-report
  COMMAND ${CMAKE_COMMAND} -DCOUNTS=${coverage_counts} -DBUILD=${PROJECT_BINARY_DIR}
          -DGCOV_TOOL=${LISTING_GCOV_TOOL} -P ${PROJECT_SOURCE_DIR}/cmake/coverage-merge.cmake
  COMMAND ${LISTING_GCOVR} ${gcovr_common} --object-directory ${PROJECT_BINARY_DIR}
          --gcov-executable ${LISTING_GCOV}
          --exclude-throw-branches --exclude-unreachable-branches --delete --json ${coverage_json}
  COMMAND ${LISTING_GCOVR} ${gcovr_common} --add-tracefile ${coverage_json} --txt
  COMMAND ${LISTING_GCOVR} ${gcovr_common} --add-tracefile ${coverage_json} --txt --branches
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
  COMMENT "Line and branch coverage of the program's files"
  VERBATIM)
