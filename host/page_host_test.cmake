# The engine commands run without the page host module; the window and serve mode say plainly
# that it is missing instead of crashing. A hard link keeps the executable's own folder apart.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
file(CREATE_LINK ${TESSALY} ${OUT}/tessaly RESULT linked)
if(NOT linked EQUAL 0)
  file(COPY ${TESSALY} DESTINATION ${OUT})
endif()
execute_process(COMMAND ${OUT}/tessaly render stats --seed ST-2026-0001 -o ${OUT}/s.png
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "render without the module failed: ${rc} ${out} ${err}")
endif()
execute_process(COMMAND ${OUT}/tessaly serve --port 0 RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err
                TIMEOUT 30)
if(NOT rc EQUAL 1 OR NOT err MATCHES "the window and serve mode cannot start: .*tessaly-page-host.so")
  message(FATAL_ERROR "serve without the module: ${rc} ${out} ${err}")
endif()
