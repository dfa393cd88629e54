# The chat renderer and the hide rules over hostile server text, against ordinary text of the same
# length (node, with the web application's packages installed by ./dev setup).
find_program(NODE_EXECUTABLE node)
if(NODE_EXECUTABLE)
  add_custom_target(run_bench_server_text
    COMMAND ${NODE_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/server-text.mjs
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    USES_TERMINAL)
  add_dependencies(bench_all run_bench_server_text)
endif()
