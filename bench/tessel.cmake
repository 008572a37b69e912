# tessel: reading a generated 200 MB protein FASTA file, and sliding a window of 15 with
# its entropy along every entry. The file is written at run time (not kept in the tree):
#   build/bench/tessel_bench [--benchmark_filter=...]   (file: $TESSEL_BENCH_FASTA,
#   default /tmp/tessel_bench_200MB.fa, made when missing or of the wrong size)
add_executable(tessel_bench ${CMAKE_CURRENT_LIST_DIR}/tessel_bench.cpp)
target_link_libraries(tessel_bench PRIVATE tessel benchmark::benchmark)
