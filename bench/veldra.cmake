# VELDRA learning and testing: epochs and test passes over 100,000 generated
# protein-like windows on a 21-letter x 13-window, 10-hidden, 3-output network
# (letter coding, OFFNUM 0). Run build/bench/bench_veldra_epochs (pin it to one
# core); windows per second are in items_per_second.
if(TARGET veldra_io)
  add_executable(bench_veldra_epochs ${CMAKE_CURRENT_LIST_DIR}/veldra/epochs.cpp)
  target_link_libraries(bench_veldra_epochs PRIVATE veldra_io benchmark::benchmark)
endif()
