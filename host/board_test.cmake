# tessaly board end to end: a plan of a stats slot, a foundation slot and a measured slot whose
# table is imported with --source; the bundle is SIM_ and verifies, an all-measured one is not.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
file(WRITE ${OUT}/weights.csv "对照,处理\n5.1,6.8\n4.8,7.2\n5.3,6.9\n5.0,7.5\n4.9,7.1\n")
file(SHA256 ${OUT}/weights.csv sha)
set(measured "{\"id\":\"c\",\"title\":\"体重\",\"content\":{\"kind\":\"measured\",\"name\":\"weights.csv\",\"spec\":{\"source\":\"${sha}\"}}}")
file(WRITE ${OUT}/plan.json "{\"name\":\"Figure 2\",\"columns\":3,\"slots\":[
  {\"id\":\"a\",\"title\":\"统计\",\"content\":{\"kind\":\"sim\",\"spec\":{\"moduleId\":\"stats\",\"seedCode\":\"ST-2026-0001\"}}},
  {\"id\":\"b\",\"title\":\"荧光\",\"content\":{\"kind\":\"sim\",\"spec\":{\"moduleId\":\"foundation\",\"seedCode\":\"FD-2026-0001\"}}},
  ${measured}]}")
file(WRITE ${OUT}/measured.json "{\"name\":\"Only measured\",\"slots\":[${measured}]}")

execute_process(COMMAND ${TESSALY} board ${OUT}/plan.json --source ${OUT}/weights.csv --dpi 150 --out ${OUT}/d
                RESULT_VARIABLE rc OUTPUT_VARIABLE listing ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "board failed: ${rc} ${err}")
endif()
file(GLOB files ${OUT}/d/*)
list(LENGTH files count)
if(NOT count EQUAL 4 OR NOT listing MATCHES "SIM_board_Figure_2_[0-9A-Z]+-[0-9A-Z]+_面板清单\\.txt")
  message(FATAL_ERROR "expected a SIM_ board of four files: ${listing}")
endif()
execute_process(COMMAND ${TESSALY} verify ${files} RESULT_VARIABLE rc OUTPUT_VARIABLE report ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT report MATCHES "提供的文件与导出清单一致" OR NOT report MATCHES "图版，无单一种子")
  message(FATAL_ERROR "verify does not read the board as an intact simulated export: ${rc}\n${report}${err}")
endif()

execute_process(COMMAND ${TESSALY} board ${OUT}/measured.json --source ${OUT}/weights.csv --out ${OUT}/m
                RESULT_VARIABLE rc OUTPUT_VARIABLE listing ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR listing MATCHES "SIM_" OR NOT listing MATCHES "board_Only_measured_")
  message(FATAL_ERROR "an all-measured board: ${rc} ${err}\n${listing}")
endif()

# Without its source the measured slot cannot be drawn, and a board with a failed slot is not exported.
execute_process(COMMAND ${TESSALY} board ${OUT}/plan.json --out ${OUT}/x RESULT_VARIABLE rc ERROR_VARIABLE err)
if(rc EQUAL 0 OR NOT err MATCHES "图版中有 1 个图位生成失败，已阻止导出残缺图版：体重（原件不在内存里，请重新导入）")
  message(FATAL_ERROR "a board with a missing source was exported: ${rc} ${err}")
endif()
