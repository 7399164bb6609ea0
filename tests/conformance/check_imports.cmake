# Checks that a shared library needs nothing from the platform but the C library's memory
# functions (and the compiler's own run-time helpers). Weak references are the toolchain's
# start-up hooks and resolve to nothing when absent.
execute_process(COMMAND ${NM} -D --undefined-only ${LIB} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIB}")
endif()
set(allowed malloc free memset memcpy memcmp memmove)
if(ALLOW_ABORT)
  list(APPEND allowed abort)  # checked builds stop on a value outside its range
endif()
string(REPLACE "\n" ";" lines "${out}")
set(unexpected "")
foreach(line ${lines})
  if(line MATCHES "^ *U ([^ @]+)")
    set(sym ${CMAKE_MATCH_1})
    list(FIND allowed ${sym} found)
    # Integer division and 64-bit helpers of the ARM EABI run time; stack protector and
    # fortified copies that some toolchains (the NDK's among them) turn on by default.
    if(found EQUAL -1 AND NOT sym MATCHES "^(__aeabi_.*|__stack_chk_.*|__mem[a-z]*_chk)$")
      list(APPEND unexpected ${sym})
    endif()
  endif()
endforeach()
if(unexpected)
  message(FATAL_ERROR "the library needs more than the C library's memory functions: ${unexpected}")
endif()
message(STATUS "imports: only the C library's memory functions")
