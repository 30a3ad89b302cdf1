# The desktop window under Xvfb: tessaly --smoke-test loads the page, has it ask the engine for
# a render over the custom scheme, checks the page cannot navigate away and snapshots the view.
if(NOT EXISTS /usr/bin/xvfb-run)
  message(FATAL_ERROR "xvfb-run is missing (Debian package xvfb)")
endif()
file(REMOVE ${OUT})
execute_process(COMMAND /usr/bin/xvfb-run -a -s "-screen 0 1600x1000x24" ${TESSALY} --smoke-test ${OUT}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 180)
message(STATUS "${out}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "smoke test exited with ${rc}: ${out} ${err}")
endif()
if(NOT out MATCHES "render [0-9]+x[0-9]+, rgba [0-9]+ bytes as application/octet-stream; navigation away refused; snapshot .* 1360x860")
  message(FATAL_ERROR "unexpected smoke report: ${out}")
endif()
execute_process(COMMAND /usr/bin/pngcheck ${OUT} RESULT_VARIABLE rc OUTPUT_VARIABLE check)
if(NOT rc EQUAL 0 OR NOT check MATCHES "\\(1360x860, ")
  message(FATAL_ERROR "the snapshot is not a 1360 x 860 PNG: ${check}")
endif()
