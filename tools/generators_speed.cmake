# Speed work: the bit-exactness digest and the measuring programs of tools/speed.
include(${PROJECT_SOURCE_DIR}/tools/speed/CMakeLists.txt)
