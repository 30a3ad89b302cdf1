# The desktop window under Xvfb: tessaly --smoke-test loads the page, has it ask the engine for
# a render over the custom scheme, checks the page cannot navigate away and snapshots the view;
# with a file to open it also reports the notice the page's open flow left.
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
# A file named on the command line goes through the page's open flow: the project's notice and
# name, or the refusal notice for a file that is no project and for a missing one. The cases
# cover the three ways of naming it: first (tessaly FILE), after "--" (the desktop entry), last.
get_filename_component(projects ${OUT} DIRECTORY)
set(projects ${projects}/desktop_smoke_projects)
file(REMOVE_RECURSE ${projects})
file(MAKE_DIRECTORY ${projects})
execute_process(COMMAND ${TESSALY} pack foundation --seed FD-2026-0042 --name 冒烟工程 -o ${projects}/冒烟.tsyproj
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "pack failed: ${rc} ${err}")
endif()
file(WRITE ${projects}/broken.tsyproj "no project")
set(shot ${projects}/shot.png)
set(case_1 ${projects}/冒烟.tsyproj --smoke-test ${shot})
set(expect_1 "notice ok '已打开工程「冒烟工程」。' in project '冒烟工程'")
set(case_2 --smoke-test ${shot} -- ${projects}/broken.tsyproj)
set(expect_2 "notice error '打不开：这不是有效的工程文件' in project '未命名'")
set(case_3 --smoke-test ${shot} ${projects}/missing.tsyproj)
set(expect_3 "notice error '打不开：读文件失败：${projects}/missing.tsyproj（[^']+）' in project '未命名'")
foreach(i 1 2 3)
  execute_process(COMMAND /usr/bin/xvfb-run -a -s "-screen 0 1600x1000x24" ${TESSALY} ${case_${i}}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 180)
  if(NOT rc EQUAL 0 OR NOT out MATCHES "${expect_${i}}; render [0-9]+x[0-9]+")
    message(FATAL_ERROR "opening ${case_${i}}: ${rc} ${out} ${err}")
  endif()
endforeach()
