# Start-to-first-frame time and process-tree memory of the program: as shipped, all pages at
# start, and one web process per view (needs Xvfb, openbox and xcompmgr).
if(TARGET nuvel_gtk AND TARGET nuvel_app AND TARGET nuvel-pet AND TARGET nuvel_x_session
   AND TARGET nuvel_bench_watch)
  add_executable(bench_startup ${CMAKE_CURRENT_LIST_DIR}/startup_bench.cpp)
  target_link_libraries(bench_startup PRIVATE nuvel_gtk nuvel_app nuvel_x_session
                        nuvel_bench_watch)
  nuvel_bench_embed_program_pages(bench_startup)
  add_custom_target(run_bench_startup COMMAND bench_startup DEPENDS bench_startup USES_TERMINAL)
  add_dependencies(bench_all run_bench_startup)
endif()
