# The training run of the profile-guided Release build (src/CMakeLists.txt):
# runs the counting build's vecthelp on a list its genlist makes and on the
# bundled sample, on one core, and puts the counts beside the objects of the
# same names in the build, where the compiler looks for them.
#
#   cmake -DCOUNTING=counting-build -DBUILD=build -DSAMPLE=sample.lst
#         -DWORK=folder -DSTAMP=file -P train_profile.cmake
#
# The counts of a function local to its file are found by the name of the
# object it was compiled to: the counting build's objects have the same
# names as the build's, in a folder of their own.
set(objects src/CMakeFiles/vecthelp_core.dir src/CMakeFiles/vecthelp.dir)

# Counts add up from run to run: a training starts from none.
foreach(folder ${objects})
  file(GLOB_RECURSE old "${COUNTING}/${folder}/*.gcda")
  if(old)
    file(REMOVE ${old})
  endif()
endforeach()

file(MAKE_DIRECTORY "${WORK}")
# Not a list the benchmark measures (that is genlist's seed 1).
execute_process(COMMAND "${COUNTING}/tools/genlist/genlist" --topics 8000 --seed 2
                OUTPUT_FILE "${WORK}/train.lst" RESULT_VARIABLE made)
if(NOT made EQUAL 0)
  message(FATAL_ERROR "train_profile: genlist failed (${made})")
endif()

# One core, where taskset can pin it: the counts are those of the serial path.
# Without address space randomization where setarch can turn it off: some
# counts are of addresses, and the same counts make the same programs.
find_program(TASKSET taskset)
find_program(SETARCH setarch)
set(pin)
if(SETARCH)
  execute_process(COMMAND "${SETARCH}" -R true RESULT_VARIABLE fixed OUTPUT_QUIET ERROR_QUIET)
  if(fixed EQUAL 0)
    set(pin "${SETARCH}" -R)
  endif()
endif()
if(TASKSET)
  execute_process(COMMAND "${TASKSET}" -pc 0 OUTPUT_VARIABLE affinity RESULT_VARIABLE asked
                  ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(asked EQUAL 0 AND affinity MATCHES ": *([0-9]+)")
    list(APPEND pin "${TASKSET}" -c "${CMAKE_MATCH_1}")
  endif()
endif()
foreach(list "${WORK}/train.lst" "${SAMPLE}")
  file(REMOVE "${WORK}/train.hlp")
  execute_process(COMMAND ${pin} "${COUNTING}/src/vecthelp" "${list}" "${WORK}/train.hlp"
                  OUTPUT_FILE "${WORK}/train.txt" ERROR_FILE "${WORK}/train.err" RESULT_VARIABLE ran)
  if(NOT ran EQUAL 0)
    message(FATAL_ERROR "train_profile: the counting vecthelp ended with ${ran} on ${list}")
  endif()
endforeach()

# The counts of the last training only: those of objects that are gone go.
foreach(folder ${objects})
  file(GLOB_RECURSE stale "${BUILD}/${folder}/*.gcda")
  if(stale)
    file(REMOVE ${stale})
  endif()
  file(GLOB_RECURSE counts RELATIVE "${COUNTING}/${folder}" "${COUNTING}/${folder}/*.gcda")
  foreach(count ${counts})
    get_filename_component(into "${BUILD}/${folder}/${count}" DIRECTORY)
    file(MAKE_DIRECTORY "${into}")
    execute_process(COMMAND "${CMAKE_COMMAND}" -E copy "${COUNTING}/${folder}/${count}" "${into}/"
                    RESULT_VARIABLE copied)
    if(NOT copied EQUAL 0)
      message(FATAL_ERROR "train_profile: ${COUNTING}/${folder}/${count} not copied")
    endif()
  endforeach()
endforeach()
file(TOUCH "${STAMP}")
