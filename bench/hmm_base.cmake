# Model library basics: the model-file scanner and context indexing.
if(TARGET hmmlib)
  add_executable(bench_hmm_base ${CMAKE_CURRENT_LIST_DIR}/hmm_base/bench_hmm_base.cpp)
  target_link_libraries(bench_hmm_base PRIVATE hmmlib benchmark::benchmark_main)
endif()
