# Model files: reading and completing a large text model, and writing it back.
if(TARGET hmmlib)
  add_executable(bench_hmm_model ${CMAKE_CURRENT_LIST_DIR}/hmm_model/bench_hmm_model.cpp)
  target_link_libraries(bench_hmm_model PRIVATE hmmlib benchmark::benchmark_main)
endif()
