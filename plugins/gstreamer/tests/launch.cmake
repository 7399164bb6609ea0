# A gst-launch-1.0 pipeline converts 44.1 kHz to 48 kHz into a WAV file; sox reads the file
# back at 48 kHz with the exact length: 20 buffers of 1024 frames are 20480 input frames,
# round(20480 x 48000 / 44100) = 22291 output frames.
include(${CMAKE_CURRENT_LIST_DIR}/../../soxi_expect.cmake)
file(REMOVE ${OUT})
execute_process(COMMAND ${LAUNCH} -q audiotestsrc num-buffers=20 samplesperbuffer=1024
                        ! audio/x-raw,rate=44100,channels=2 ! zuresample
                        ! audio/x-raw,rate=48000 ! wavenc ! filesink location=${OUT}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "gst-launch-1.0 failed (${rc}):\n${out}${err}")
endif()
zu_soxi_expect(${OUT} r 48000 s 22291 c 2 b 16)
