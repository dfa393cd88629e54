# Idle CPU, start-up and memory of the program as ratios against a bare WebKitGTK page measured
# in the same run (needs Xvfb, openbox and xcompmgr).
if(TARGET nuvel_gtk AND TARGET nuvel_app AND TARGET nuvel-pet AND TARGET nuvel_x_session
   AND TARGET nuvel_bench_watch)
  add_executable(bench_desktop_cost ${CMAKE_CURRENT_LIST_DIR}/desktop_cost_bench.cpp)
  target_link_libraries(bench_desktop_cost PRIVATE nuvel_gtk nuvel_app nuvel_x_session
                        nuvel_bench_watch)
  nuvel_bench_embed_program_pages(bench_desktop_cost)
  add_custom_target(run_bench_desktop_cost
    COMMAND ${CMAKE_COMMAND} -E rm -f ${NUVEL_BENCH_FIGURES}/desktop_cost.tsv
    COMMAND ${CMAKE_COMMAND} -E env NUVEL_BENCH_FIGURES=${NUVEL_BENCH_FIGURES} $<TARGET_FILE:bench_desktop_cost>
    DEPENDS bench_desktop_cost USES_TERMINAL)
  list(APPEND NUVEL_BENCH_SUMMED desktop_cost)
  add_dependencies(bench_all run_bench_desktop_cost)
endif()
