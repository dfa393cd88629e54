# The pet page's grid report message in both forms of its cells (node).
find_program(NODE_EXECUTABLE node)
if(NODE_EXECUTABLE)
  add_custom_target(run_bench_hit_mask_message
    COMMAND ${NODE_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/hit-mask-message.mjs
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    USES_TERMINAL)
  add_dependencies(bench_all run_bench_hit_mask_message)
endif()
