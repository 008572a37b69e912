# ORMISK training: epochs over 3000 numeric examples on a 20-10-1 network (core arithmetic
# only, no I/O). Run build/bench/ormisk_bench; the epochs per second are in items_per_second.
if(TARGET ormisk_core)
  add_executable(ormisk_bench ${CMAKE_CURRENT_LIST_DIR}/ormisk/ormisk_bench.cpp)
  target_link_libraries(ormisk_bench PRIVATE ormisk_core benchmark::benchmark_main)
endif()
