# One page command round trip through the headless backend: message text in, answer text out.
find_package(benchmark QUIET)
if(benchmark_FOUND AND TARGET nuvel_pet_window)
  add_executable(bench_dispatch_roundtrip ${CMAKE_CURRENT_LIST_DIR}/dispatch_roundtrip.cpp)
  target_link_libraries(bench_dispatch_roundtrip PRIVATE nuvel_pet_window nuvel_headless benchmark::benchmark)
  add_custom_target(run_bench_dispatch_roundtrip
    COMMAND bench_dispatch_roundtrip
    DEPENDS bench_dispatch_roundtrip
    USES_TERMINAL)
  add_dependencies(bench_all run_bench_dispatch_roundtrip)
endif()
