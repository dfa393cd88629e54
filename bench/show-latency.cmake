# Show-to-painted time of the auxiliary windows, with their pages loaded and after their web
# process was given back (needs Xvfb, openbox and xcompmgr).
if(TARGET nuvel_gtk AND TARGET nuvel_app AND TARGET nuvel-pet AND TARGET nuvel_x_session
   AND TARGET nuvel_bench_watch)
  add_executable(bench_show_latency ${CMAKE_CURRENT_LIST_DIR}/show_latency_bench.cpp)
  target_link_libraries(bench_show_latency PRIVATE nuvel_gtk nuvel_app nuvel_x_session
                        nuvel_bench_watch)
  nuvel_bench_embed_program_pages(bench_show_latency)
  add_custom_target(run_bench_show_latency COMMAND bench_show_latency DEPENDS bench_show_latency
                    USES_TERMINAL)
  add_dependencies(bench_all run_bench_show_latency)
endif()
