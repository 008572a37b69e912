# vitrane decoding passes on the shared workload: 100 states, 400 transitions,
# 10000 records of 500 letters sampled from the model. The model and the
# records are generated when the benchmark first runs, into
# build/bench/hmm_decode_data (never part of the tests):
#   build/bench/hmm_decode_bench [--benchmark_filter=...]
# The generators are taken from $HMM_BENCH_GENERATORS, else the shared folder
# beside the repository.
if(TARGET hmmlib)
  set(HMM_BENCH_GENERATORS "" CACHE PATH "Folder holding gen_hmm.py and gen_seq.py")
  if(NOT HMM_BENCH_GENERATORS)
    foreach(cand ${PROJECT_SOURCE_DIR}/../shared/bench ${PROJECT_SOURCE_DIR}/../../shared/bench)
      if(EXISTS ${cand}/gen_hmm.py AND NOT HMM_BENCH_GENERATORS)
        get_filename_component(HMM_BENCH_GENERATORS ${cand} ABSOLUTE)
      endif()
    endforeach()
  endif()
  add_executable(hmm_decode_bench ${CMAKE_CURRENT_LIST_DIR}/hmm_decode_bench.cpp)
  target_link_libraries(hmm_decode_bench PRIVATE hmmlib benchmark::benchmark)
  target_compile_definitions(hmm_decode_bench PRIVATE
    HMM_DECODE_DATA="${CMAKE_CURRENT_BINARY_DIR}/hmm_decode_data"
    HMM_DECODE_GENERATORS="${HMM_BENCH_GENERATORS}")
endif()
