# PSS after a scripted use session against a fresh start (needs the roads' desktop tools,
# WebKitWebDriver and node). It drives the program as the end-to-end roads do and talks to the
# local agent server on the roads' fixed port, so it takes their lock.
if(TARGET nuvel-pet AND TARGET nuvel_e2e_x AND NUVEL_NODE AND NUVEL_WEBDRIVER)
  add_custom_target(run_bench_use_session
    COMMAND ${CMAKE_COMMAND} -E rm -f ${NUVEL_BENCH_FIGURES}/use_session.tsv
    COMMAND ${CMAKE_COMMAND} -E env NUVEL_PET_EXE=$<TARGET_FILE:nuvel-pet> NUVEL_BENCH_FIGURES=${NUVEL_BENCH_FIGURES}
      NUVEL_E2E_X=$<TARGET_FILE:nuvel_e2e_x> NUVEL_E2E_ARTIFACTS=${CMAKE_CURRENT_BINARY_DIR}/use-session
      flock /tmp/nuvel-e2e.lock ${NUVEL_NODE} ${CMAKE_CURRENT_LIST_DIR}/use-session.mjs
    DEPENDS nuvel-pet nuvel_e2e_x USES_TERMINAL)
  add_dependencies(bench_all run_bench_use_session)
  list(APPEND NUVEL_BENCH_SUMMED use_session)
endif()
