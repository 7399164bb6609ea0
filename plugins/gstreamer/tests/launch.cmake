# A gst-launch-1.0 pipeline converts 44.1 kHz to 48 kHz into a WAV file; sox reads the file
# back at 48 kHz with the exact length: 20 buffers of 1024 frames are 20480 input frames,
# round(20480 x 48000 / 44100) = 22291 output frames.
file(REMOVE ${OUT})
execute_process(COMMAND ${LAUNCH} -q audiotestsrc num-buffers=20 samplesperbuffer=1024
                        ! audio/x-raw,rate=44100,channels=2 ! zuresample
                        ! audio/x-raw,rate=48000 ! wavenc ! filesink location=${OUT}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "gst-launch-1.0 failed (${rc}):\n${out}${err}")
endif()
foreach(pair "r;48000" "s;22291" "c;2" "b;16")
  list(GET pair 0 flag)
  list(GET pair 1 want)
  execute_process(COMMAND ${SOXI} -${flag} ${OUT} RESULT_VARIABLE rc OUTPUT_VARIABLE got
                  ERROR_VARIABLE err OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT rc EQUAL 0 OR NOT got STREQUAL want)
    message(FATAL_ERROR "soxi -${flag} ${OUT}: '${got}' (rc ${rc}), wanted ${want}\n${err}")
  endif()
endforeach()
