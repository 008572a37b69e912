# vitrane decoding passes on the shared workload: 100 states, 400 transitions,
# 10000 records of 500 letters sampled from the model. The model and the
# records are generated when the benchmark first runs, into
# build/bench/hmm_decode_data (never part of the tests):
#   build/bench/bench_hmm_decode_passes [--benchmark_filter=...]
# The generators are bench/tools/gen_hmm.py and gen_seq.py.
if(TARGET hmmlib)
  set(HMM_BENCH_GENERATORS ${CMAKE_CURRENT_LIST_DIR}/tools)
  add_executable(bench_hmm_decode_passes ${CMAKE_CURRENT_LIST_DIR}/hmm_decode/passes.cpp)
  target_link_libraries(bench_hmm_decode_passes PRIVATE hmmlib benchmark::benchmark)
  target_compile_definitions(bench_hmm_decode_passes PRIVATE
    HMM_DECODE_DATA="${CMAKE_CURRENT_BINARY_DIR}/hmm_decode_data"
    HMM_DECODE_GENERATORS="${HMM_BENCH_GENERATORS}")
endif()
