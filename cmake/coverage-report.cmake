# The coverage report of the build tree BUILD: gcovr reads the .gcda files
# that cmake/coverage-merge.cmake put beside the objects (listed in
# BUILD/coverage-merged.txt), searching only the object folders that hold
# them, never the source tree or anything a link in it leads to; prints line
# and branch coverage of the program's files under SOURCE; then deletes
# those .gcda files, and nothing else, so that the next report covers the
# runs made after it.
#   cmake -DBUILD=DIR -DSOURCE=DIR -DGCOVR=gcovr -DGCOV=gcov -DJSON=FILE -P coverage-report.cmake
set(listed "${BUILD}/coverage-merged.txt")
if(NOT EXISTS "${listed}")
  message(FATAL_ERROR "${listed}: no counts merged (cmake/coverage-merge.cmake first)")
endif()
file(STRINGS "${listed}" counts)
# The folders to search: each object folder once, none inside another.
set(folders "")
foreach(file IN LISTS counts)
  get_filename_component(folder "${file}" DIRECTORY)
  list(APPEND folders "${folder}")
endforeach()
list(REMOVE_DUPLICATES folders)
list(SORT folders)
set(search "")
foreach(folder IN LISTS folders)
  set(inside FALSE)
  foreach(outer IN LISTS search)
    string(FIND "${folder}/" "${outer}/" at)
    if(at EQUAL 0)
      set(inside TRUE)
    endif()
  endforeach()
  if(NOT inside)
    list(APPEND search "${folder}")
  endif()
endforeach()

# The program's own files only: not the tests, the benchmark, the fuzz
# targets or GoogleTest. Branches the compiler adds for exceptions, and
# those on lines without code of their own, are left out of the branch
# figures: they are not decisions of the program.
set(common --root "${SOURCE}" --filter "(listing|transfer|sys)/")
file(REMOVE "${JSON}")
if(search)
  execute_process(
    COMMAND "${GCOVR}" ${common} --object-directory "${BUILD}" --gcov-executable "${GCOV}"
            --exclude-throw-branches --exclude-unreachable-branches --json "${JSON}" ${search}
    WORKING_DIRECTORY "${SOURCE}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gcovr could not read the counts")
  endif()
  foreach(report IN ITEMS "" --branches)
    execute_process(COMMAND "${GCOVR}" ${common} --add-tracefile "${JSON}" --txt ${report}
                    WORKING_DIRECTORY "${SOURCE}" RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "gcovr could not write the report")
    endif()
  endforeach()
else()
  message(STATUS "coverage: no counts to report")
endif()
file(REMOVE ${counts} "${listed}")
