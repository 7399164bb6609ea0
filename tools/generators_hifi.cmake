# Generator of the high-fidelity engine's checked-in prototype table; run it and compare
#   zu_gen_hifi_prototype > src/rate/hifi/prototype_table.cpp
add_executable(zu_gen_hifi_prototype ${PROJECT_SOURCE_DIR}/tools/gen_hifi_prototype.cpp)
target_compile_options(zu_gen_hifi_prototype PRIVATE -Wall -Wextra -Wshadow -Wconversion)
# ... and of its half-band filters
#   zu_gen_hifi_halfband > src/rate/hifi/halfband_table.cpp
add_executable(zu_gen_hifi_halfband ${PROJECT_SOURCE_DIR}/tools/gen_hifi_halfband.cpp)
target_compile_options(zu_gen_hifi_halfband PRIVATE -Wall -Wextra -Wshadow -Wconversion)
