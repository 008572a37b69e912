# tessel: reading a generated 200 MB protein FASTA file, and sliding windows (15, 25 and 45
# letters) with their state lists and entropies along every entry, beside a plain C loop
# that keeps a window's entropy up to date over the same letters. The file is written at
# run time (not kept in the tree):
#   build/bench/bench_tessel_windows [--benchmark_filter=...]   (file: $TESSEL_BENCH_FASTA,
#   default /tmp/tessel_bench_200MB.fa, made when missing or of the wrong size)
# TESSEL_BENCH_ONCE=N runs each benchmark N times, for timing whole runs from outside;
# TESSEL_BENCH_LANES=16|32|64 picks the width shiftwinn matches letters with.
# bench/tessel/compare.py runs several builds of it in turns, pinned to one core, and prints
# the median MB/s of each with its ratio to the plain loop of the same run.
add_executable(bench_tessel_windows ${CMAKE_CURRENT_LIST_DIR}/tessel/windows.cpp)
target_link_libraries(bench_tessel_windows PRIVATE tessel benchmark::benchmark)
