# Programs that write the checked-in generated tables. They are not part of the library;
# run one and compare its output with the file it generated, for example
#   zu_gen_fir_tables > src/rate/fir/tables.cpp
add_executable(zu_gen_fir_tables ${PROJECT_SOURCE_DIR}/tools/gen_fir_tables.cpp)
target_compile_options(zu_gen_fir_tables PRIVATE -Wall -Wextra -Wshadow -Wconversion)
