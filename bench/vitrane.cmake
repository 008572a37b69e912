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
