# vitrane end to end: 10,000 generated sequences of 500 letters, a generated
# model of 100 states, -viterbi -N 3 -PrintScore. Run with
#   cmake --build build --target bench_vitrane_e2e
find_package(Python3 COMPONENTS Interpreter)
if(TARGET vitrane AND Python3_Interpreter_FOUND)
  add_custom_target(bench_vitrane_e2e
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/vitrane/e2e.py $<TARGET_FILE:vitrane>
            ${CMAKE_CURRENT_BINARY_DIR}/vitrane_data
    DEPENDS vitrane
    USES_TERMINAL)
endif()
# One record of 10^7 letters: time and peak memory of posterior decoding with
# its table against the forward pass (bench/vitrane/long_record.sh).
if(TARGET vitrane)
  add_custom_target(bench_vitrane_long_record
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/vitrane/long_record.sh $<TARGET_FILE:vitrane> 10000000
            ${CMAKE_CURRENT_BINARY_DIR}/vitrane_long
    DEPENDS vitrane
    USES_TERMINAL)
endif()

# One record of 10^7 letters on the workload model: peak memory and time of
# -viterbi against the forward pass alone (bench/vitrane/viterbi_long.sh).
#   cmake --build build --target bench_vitrane_viterbi_long
if(TARGET vitrane)
  add_custom_target(bench_vitrane_viterbi_long
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/vitrane/viterbi_long.sh $<TARGET_FILE:vitrane> 10000000
            ${CMAKE_CURRENT_BINARY_DIR}/vitrane_viterbi_long
    DEPENDS vitrane
    USES_TERMINAL)
endif()
