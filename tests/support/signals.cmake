# The test signals (tests/support/signals): one generator for the golden harness, the
# tests and the benchmarks. Included by tests/ and bench/, whichever comes first defines it.
if(NOT TARGET zu_signals)
  add_library(zu_signals STATIC ${CMAKE_CURRENT_LIST_DIR}/signals/integer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/signals/real.cpp)
  target_include_directories(zu_signals PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_compile_options(zu_signals PRIVATE -Wall -Wextra -Wshadow -Wconversion
    -Wsign-conversion $<$<BOOL:${ZU_WERROR}>:-Werror>)
endif()
