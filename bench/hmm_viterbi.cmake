# Viterbi and N-best decoding on the shared workload: a generated model of 100
# states and 400 transitions over ACGT and 10,000 sequences of 500 letters
# sampled from it. The data are generated into the build folder when the
# benchmark runs:
#   cmake --build build --target bench_hmm_viterbi
# or, with data of your own: build/bench/hmm_viterbi_bench MODEL FASTA
find_package(Python3 COMPONENTS Interpreter)
if(TARGET hmmlib)
  add_executable(hmm_viterbi_bench ${CMAKE_CURRENT_LIST_DIR}/hmm_viterbi_bench.cpp)
  target_link_libraries(hmm_viterbi_bench PRIVATE hmmlib benchmark::benchmark)
  set(HMM_VIT_GEN ${CMAKE_CURRENT_LIST_DIR}/tools)
  if(Python3_Interpreter_FOUND AND HMM_VIT_GEN AND EXISTS ${HMM_VIT_GEN}/gen_hmm.py)
    set(HMM_VIT_DATA ${CMAKE_CURRENT_BINARY_DIR}/hmm_viterbi_data)
    add_custom_command(
      OUTPUT ${HMM_VIT_DATA}/hmm.model ${HMM_VIT_DATA}/seqs.fa
      COMMAND ${CMAKE_COMMAND} -E make_directory ${HMM_VIT_DATA}
      COMMAND ${Python3_EXECUTABLE} ${HMM_VIT_GEN}/gen_hmm.py --states 100 --trans-per-state 4 --seed 1
              --out ${HMM_VIT_DATA}/hmm
      COMMAND ${Python3_EXECUTABLE} ${HMM_VIT_GEN}/gen_seq.py --model ${HMM_VIT_DATA}/hmm.model --n 10000
              --len 500 --seed 2 --out ${HMM_VIT_DATA}/seqs.fa
      VERBATIM)
    add_custom_target(bench_hmm_viterbi
      COMMAND hmm_viterbi_bench ${HMM_VIT_DATA}/hmm.model ${HMM_VIT_DATA}/seqs.fa
      DEPENDS ${HMM_VIT_DATA}/hmm.model ${HMM_VIT_DATA}/seqs.fa hmm_viterbi_bench
      USES_TERMINAL)
  endif()
endif()
