# A project file from the command line: packed, read back by Python's zipfile and numpy,
# reopened with a matching hash; the copy whose stored parameters were edited opens with the
# mismatch notice; a file that is no project is refused with exit code 1.
file(MAKE_DIRECTORY ${OUT})
set(project ${OUT}/calibration.tsyproj)
file(REMOVE ${project} ${OUT}/tampered.tsyproj)

execute_process(COMMAND ${TESSALY} pack foundation --seed FD-2026-0001 --param spots=7 --name 校准 --scale 3
                        -o ${project} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "pack failed: ${rc} ${out} ${err}")
endif()
execute_process(COMMAND ${TESSALY} pack foundation --seed FD-2026-0001 -o ${project} RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 1 OR NOT err MATCHES "写文件失败")
  message(FATAL_ERROR "pack overwrote an existing file without --force: ${rc} ${err}")
endif()

execute_process(COMMAND /usr/bin/python3 ${CHECKER} ${project} ${OUT}/tampered.tsyproj
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the project file does not read back: ${out} ${err}")
endif()

execute_process(COMMAND ${TESSALY} open ${project} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "track: simulation\nname: 校准\n" OR NOT out MATCHES "hashCheck: match\n"
   OR NOT out MATCHES "notice: 已打开工程「校准」。\n")
  message(FATAL_ERROR "open failed: ${rc} ${out} ${err}")
endif()

execute_process(COMMAND ${TESSALY} open ${OUT}/tampered.tsyproj RESULT_VARIABLE rc OUTPUT_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT out MATCHES "hashCheck: mismatch\n"
   OR NOT out MATCHES "notice: 已打开工程「校准」，文件内容与保存记录存在差异。\n")
  message(FATAL_ERROR "the edited project: ${rc} ${out}")
endif()

execute_process(COMMAND ${TESSALY} open ${CHECKER} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 1 OR NOT err MATCHES "打不开：这不是有效的工程文件" OR NOT out STREQUAL "")
  message(FATAL_ERROR "a script opened as a project: ${rc} ${out} ${err}")
endif()
execute_process(COMMAND ${TESSALY} open RESULT_VARIABLE rc ERROR_QUIET)
if(NOT rc EQUAL 2)
  message(FATAL_ERROR "open without a file: ${rc}")
endif()
