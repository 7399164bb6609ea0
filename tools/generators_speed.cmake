# Speed work: the measuring programs of tools/speed.
include(${PROJECT_SOURCE_DIR}/tools/speed/CMakeLists.txt)
