# Run by the Install test (see CMakeLists.txt beside this file).
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    string(REPLACE ";" " " cmd "${ARGN}")
    message(FATAL_ERROR "failed (${rc}): ${cmd}\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
set(first ${WORK_DIR}/installed)
set(prefix ${WORK_DIR}/moved)
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${first})
file(RENAME ${first} ${prefix})

# C, through pkg-config alone.
set(ENV{PKG_CONFIG_PATH} ${prefix}/${LIBDIR}/pkgconfig)
set(ENV{PKG_CONFIG_LIBDIR} ${prefix}/${LIBDIR}/pkgconfig)
run(${PKG_CONFIG} --cflags zuResample)
separate_arguments(cflags UNIX_COMMAND "${run_output}")
run(${PKG_CONFIG} --libs zuResample)
separate_arguments(libs UNIX_COMMAND "${run_output}")
run(${C_COMPILER} -std=c99 -Wall -Werror ${cflags} ${SOURCE_DIR}/c_consumer.c ${libs}
    -Wl,-rpath,${prefix}/${LIBDIR} -o ${WORK_DIR}/c_consumer)
run(${WORK_DIR}/c_consumer)
if(NOT run_output MATCHES "48000 frames")
  message(FATAL_ERROR "C consumer: ${run_output}")
endif()

# C++, through find_package.
run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/cxx_consumer -B ${WORK_DIR}/cxx -G ${GENERATOR}
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_BUILD_TYPE=Release)
run(${CMAKE_COMMAND} --build ${WORK_DIR}/cxx)
run(${WORK_DIR}/cxx/cxx_consumer)
if(NOT run_output MATCHES "48000 frames")
  message(FATAL_ERROR "C++ consumer: ${run_output}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
