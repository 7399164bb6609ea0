# aplay plays a 44.1 kHz WAV file through a plug PCM whose rate converter is zuresample onto
# a file PCM at 48 kHz; sox reads the written WAV back at 48 kHz, as long as the periods
# aplay wrote (it completes the last one with silence): 44100 frames in periods of 5512
# are 9 periods, 9 x 6000 = 54000 frames.
include(${CMAKE_CURRENT_LIST_DIR}/../../soxi_expect.cmake)
file(MAKE_DIRECTORY ${DIR})
set(in ${DIR}/in-44k1.wav)
set(out ${DIR}/out-48k.wav)
file(REMOVE ${out})
file(WRITE ${DIR}/asound.conf "pcm.zu {
  type plug
  rate_converter \"zuresample_smooth\"
  slave {
    rate 48000
    format S16_LE
    pcm { type file file \"${out}\" format wav slave.pcm { type null } }
  }
}
")
execute_process(COMMAND ${SOX} -n -r 44100 -c 2 -b 16 ${in} synth 1 sine 1000 vol 0.5 RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "sox could not make ${in}")
endif()
set(ENV{ALSA_CONFIG_PATH} ${DIR}/asound.conf)
execute_process(COMMAND ${APLAY} -v -D zu ${in} RESULT_VARIABLE rc OUTPUT_VARIABLE log ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT "${log}${err}" MATCHES "Converter: zuresample, quality smooth")
  message(FATAL_ERROR "aplay failed (${rc}) or did not use zuresample:\n${log}${err}")
endif()
zu_soxi_expect(${out} r 48000 c 2 b 16 s 54000)
