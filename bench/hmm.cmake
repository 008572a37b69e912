# The hmm library's passes, targets bench_hmm_<what>, sources bench/hmm/<what>.cpp.
find_package(Python3 COMPONENTS Interpreter)
if(TARGET hmmlib)
  # Model library basics: the model-file scanner and context indexing.
  add_executable(bench_hmm_base ${CMAKE_CURRENT_LIST_DIR}/hmm/base.cpp)
  target_link_libraries(bench_hmm_base PRIVATE hmmlib benchmark::benchmark_main)

  # Model files: reading and completing a large text model, and writing it back.
  add_executable(bench_hmm_model ${CMAKE_CURRENT_LIST_DIR}/hmm/model.cpp)
  target_link_libraries(bench_hmm_model PRIVATE hmmlib benchmark::benchmark_main)

  # Decoding passes on the shared workload: 100 states, 400 transitions,
  # 10000 records of 500 letters sampled from the model. The model and the
  # records are generated when the benchmark first runs, into
  # build/bench/hmm_decode_data (never part of the tests):
  #   build/bench/bench_hmm_decode [--benchmark_filter=...]
  # The generators are bench/tools/gen_hmm.py and gen_seq.py.
  add_executable(bench_hmm_decode ${CMAKE_CURRENT_LIST_DIR}/hmm/decode.cpp)
  target_link_libraries(bench_hmm_decode PRIVATE hmmlib benchmark::benchmark)
  target_compile_definitions(bench_hmm_decode PRIVATE
    HMM_DECODE_DATA="${CMAKE_CURRENT_BINARY_DIR}/hmm_decode_data"
    HMM_DECODE_GENERATORS="${CMAKE_CURRENT_LIST_DIR}/tools")

  # Viterbi and N-best decoding on the shared workload, generated into the
  # build folder when run through the target run_bench_hmm_viterbi:
  #   cmake --build build --target run_bench_hmm_viterbi
  # or, with data of your own: build/bench/bench_hmm_viterbi MODEL FASTA
  add_executable(bench_hmm_viterbi ${CMAKE_CURRENT_LIST_DIR}/hmm/viterbi.cpp)
  target_link_libraries(bench_hmm_viterbi PRIVATE hmmlib benchmark::benchmark)
  set(HMM_VIT_GEN ${CMAKE_CURRENT_LIST_DIR}/tools)
  if(Python3_Interpreter_FOUND AND EXISTS ${HMM_VIT_GEN}/gen_hmm.py)
    set(HMM_VIT_DATA ${CMAKE_CURRENT_BINARY_DIR}/hmm_viterbi_data)
    add_custom_command(
      OUTPUT ${HMM_VIT_DATA}/hmm.model ${HMM_VIT_DATA}/seqs.fa
      COMMAND ${CMAKE_COMMAND} -E make_directory ${HMM_VIT_DATA}
      COMMAND ${Python3_EXECUTABLE} ${HMM_VIT_GEN}/gen_hmm.py --states 100 --trans-per-state 4 --seed 1
              --out ${HMM_VIT_DATA}/hmm
      COMMAND ${Python3_EXECUTABLE} ${HMM_VIT_GEN}/gen_seq.py --model ${HMM_VIT_DATA}/hmm.model --n 10000
              --len 500 --seed 2 --out ${HMM_VIT_DATA}/seqs.fa
      VERBATIM)
    add_custom_target(run_bench_hmm_viterbi
      COMMAND bench_hmm_viterbi ${HMM_VIT_DATA}/hmm.model ${HMM_VIT_DATA}/seqs.fa
      DEPENDS ${HMM_VIT_DATA}/hmm.model ${HMM_VIT_DATA}/seqs.fa bench_hmm_viterbi
      USES_TERMINAL)
  endif()
endif()
