# ORMISK training: epochs over 3000 numeric examples on a 20-10-1 network (core arithmetic
# only, no I/O). Run build/bench/bench_ormisk_training; the epochs per second are in
# items_per_second.
if(TARGET ormisk_core)
  add_executable(bench_ormisk_training ${CMAKE_CURRENT_LIST_DIR}/ormisk/training.cpp)
  target_link_libraries(bench_ormisk_training PRIVATE ormisk_core benchmark::benchmark_main)
endif()
