# Coverage (the coverage preset): everything is built with gcc's --coverage,
# every run of a test or of the program adds its counts (.gcda files, beside
# the objects), and the coverage-report target prints line and branch
# coverage for each file of the program with gcovr, then deletes the counts,
# so that the next report covers the runs made after it. (Zeroing them at
# build time would not do: the package test's cpack builds the project
# again in the middle of the tests.)
add_compile_options(--coverage)
add_link_options(--coverage)

find_program(LISTING_GCOVR gcovr REQUIRED)
string(REGEX MATCH "^[0-9]+" gcc_major "${CMAKE_CXX_COMPILER_VERSION}")
find_program(LISTING_GCOV NAMES gcov-${gcc_major} gcov REQUIRED)  # the compiler's own

# The program's own files only: not the tests, the benchmark, the fuzz
# targets or GoogleTest. Branches the compiler adds for exceptions, and
# those on lines without code of their own, are left out of the branch
# figures: they are not decisions of the program.
set(coverage_json ${PROJECT_BINARY_DIR}/coverage.json)
set(gcovr_common --root ${PROJECT_SOURCE_DIR} --filter "(listing|transfer|sys)/")
add_custom_target(coverage-report
  COMMAND ${LISTING_GCOVR} ${gcovr_common} --object-directory ${PROJECT_BINARY_DIR}
          --gcov-executable ${LISTING_GCOV}
          --exclude-throw-branches --exclude-unreachable-branches --delete --json ${coverage_json}
  COMMAND ${LISTING_GCOVR} ${gcovr_common} --add-tracefile ${coverage_json} --txt
  COMMAND ${LISTING_GCOVR} ${gcovr_common} --add-tracefile ${coverage_json} --txt --branches
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
  COMMENT "Line and branch coverage of the program's files"
  VERBATIM)
