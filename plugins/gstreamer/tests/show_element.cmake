# gst-inspect-1.0 finds the element in the built plugin and lists its properties.
execute_process(COMMAND ${INSPECT} zuresample RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "gst-inspect-1.0 zuresample failed (${rc}):\n${out}${err}")
endif()
foreach(expected "Filename .*libgstzuresample.so" "Long-name +zuResample audio converter"
                 "quality +: " "channel-select +: " "\\(2\\): smooth" "S24LE")
  if(NOT out MATCHES "${expected}")
    message(FATAL_ERROR "gst-inspect-1.0 zuresample lacks '${expected}':\n${out}")
  endif()
endforeach()
