# zu_soxi_expect(FILE flag value ...): soxi -<flag> FILE prints each value (r rate, c channels,
# b bits, s samples per channel), or the script fails saying which did not.
function(zu_soxi_expect file)
  set(pairs ${ARGN})
  while(pairs)
    list(POP_FRONT pairs flag want)
    execute_process(COMMAND ${SOXI} -${flag} ${file} RESULT_VARIABLE rc OUTPUT_VARIABLE got
                    ERROR_VARIABLE err OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT rc EQUAL 0 OR NOT got STREQUAL want)
      message(FATAL_ERROR "soxi -${flag} ${file}: '${got}' (rc ${rc}), wanted ${want}\n${err}")
    endif()
  endwhile()
endfunction()
