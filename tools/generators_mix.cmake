# Generator of the mixer's checked-in sine table; run it and compare its output with
#   zu_gen_sine_table > src/mix/sine_table.cpp
add_executable(zu_gen_sine_table ${PROJECT_SOURCE_DIR}/tools/gen_sine_table.cpp)
target_compile_options(zu_gen_sine_table PRIVATE -Wall -Wextra -Wshadow -Wconversion)
