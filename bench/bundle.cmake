# get_asset for the largest and a typical file against plain libbrotli decoding of the same
# stream; uses the embedded web application when it is built, else synthetic files.
if(TARGET nuvel_bundle AND TARGET nuvel_bundle_pack)
  add_executable(bench_bundle ${CMAKE_CURRENT_LIST_DIR}/bundle_bench.cpp)
  target_link_libraries(bench_bundle PRIVATE nuvel_bundle nuvel_bundle_pack)
  if(TARGET nuvel-pet)
    nuvel_bench_program_blob(bench_bundle nuvel_assets_blob)
    target_compile_definitions(bench_bundle PRIVATE NUVEL_BENCH_EMBEDDED)
  endif()
  add_custom_target(run_bench_bundle COMMAND bench_bundle DEPENDS bench_bundle USES_TERMINAL)
  add_dependencies(bench_all run_bench_bundle)
endif()
