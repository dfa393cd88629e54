# One hit-test pass (decision plus window snapshot reads) and the delay from a cursor move to the
# click-through switch; where the GTK backend is built, also the bare XQueryPointer round trip
# that every pass on X11 starts with, beside a pass that makes it.
find_package(benchmark QUIET)
if(benchmark_FOUND AND TARGET nuvel_pet_window AND TARGET nuvel_headless)
  add_executable(bench_hit_test ${CMAKE_CURRENT_LIST_DIR}/hit_test_bench.cpp)
  target_link_libraries(bench_hit_test PRIVATE nuvel_pet_window nuvel_headless benchmark::benchmark)
  if(TARGET nuvel_gtk AND TARGET nuvel_x_session)
    target_compile_definitions(bench_hit_test PRIVATE NUVEL_BENCH_X11)
    target_link_libraries(bench_hit_test PRIVATE nuvel_gtk nuvel_x_session)
  endif()
  add_custom_target(run_bench_hit_test
    COMMAND bench_hit_test
    DEPENDS bench_hit_test
    USES_TERMINAL)
  add_dependencies(bench_all run_bench_hit_test)
endif()
