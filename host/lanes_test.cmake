# tessaly lanes end to end: a 16-bit blot written by tifffile is quantified with a loading-control
# row, the bundle is read back by openpyxl and verify; a simulated export is refused.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
execute_process(COMMAND /usr/bin/python3 -c "
import numpy, sys, tifffile
img = numpy.full((200, 320), 60000, dtype=numpy.uint16)
for lane in range(4):
    x0 = 20 + lane * 72 + 18
    img[56:70, x0:x0 + 36] -= 8000 * (lane + 1)   # target row, stronger to the right
    img[132:144, x0:x0 + 36] -= 20000              # loading control, even
tifffile.imwrite(sys.argv[1], img, compression='zlib', predictor=True)
" "${OUT}/blot 16.tif" RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "tifffile could not write the fixture: ${err}")
endif()

set(rois "[{\"name\":\"p-ERK\",\"x\":0.0625,\"y\":0.2,\"w\":0.9,\"h\":0.2},{\"name\":\"GAPDH\",\"x\":0.0625,\"y\":0.6,\"w\":0.9,\"h\":0.18}]")
execute_process(COMMAND ${TESSALY} lanes "${OUT}/blot 16.tif" --set lanes=4 --set control=1 --set "rois=${rois}"
                        --set "labels=[\"ctrl\",\"A\",\"B\",\"C\"]" --dpi 150 --out ${OUT}/d
                RESULT_VARIABLE rc OUTPUT_VARIABLE table ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "lanes failed: ${rc} ${err}")
endif()
if(NOT table MATCHES "经「GAPDH」校正" OR NOT table MATCHES "p-ERK\t2\tA\t")
  message(FATAL_ERROR "the bands table is not printed as expected:\n${table}")
endif()
file(GLOB files ${OUT}/d/*)
list(LENGTH files count)
if(NOT count EQUAL 4)
  message(FATAL_ERROR "expected four files: ${files}")
endif()

execute_process(COMMAND /usr/bin/python3 -c "
import glob, json, openpyxl, sys
d = sys.argv[1]
manifest = json.load(open(glob.glob(d + '/*.manifest.json')[0], encoding='utf-8'))
assert manifest['analysis'] == 'lane-profile', manifest['analysis']
assert manifest['source']['format'] == 'tiff' and manifest['source']['bitDepth'] == 16, manifest['source']
assert manifest['settings']['control'] == 1, manifest['settings']
assert glob.glob(d + '/blot_16_*.png'), 'base name'
wb = openpyxl.load_workbook(glob.glob(d + '/*.xlsx')[0])
assert wb.sheetnames == ['条带定量', '剖面', '设置与日志'], wb.sheetnames
bands = list(wb['条带定量'].iter_rows(values_only=True))
assert bands[0][0].startswith('实测数据分析　|　原图 blot 16.tif　|　SHA-256 '), bands[0]
header = list(bands[2])
assert header[:6] == ['条带', '泳道', '标签', '体积', '检出限', '相对值'], header
rows = [r for r in bands[3:] if r[0] == 'p-ERK']
rel = [r[header.index('相对值')] for r in rows]
# Bands 8000, 16000, 24000, 32000 deep: relative 1, 2, 3, 4 against the first lane.
assert [round(v, 3) for v in rel] == [1, 2, 3, 4], rel
norm = [r[header.index('经「GAPDH」校正')] for r in rows]
assert [round(v, 3) for v in norm] == [1, 2, 3, 4], norm
profiles = list(wb['剖面'].iter_rows(values_only=True))
assert profiles[2] == ('条带', '泳道', '行', '信号', '基线'), profiles[2]
settings = [r[0] for r in wb['设置与日志'].iter_rows(values_only=True)]
assert any(s and s.startswith('区域 2「GAPDH」：') and s.endswith('（内参）') for s in settings), settings
" ${OUT}/d RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the lane bundle is not as expected: ${out}${err}")
endif()

execute_process(COMMAND ${TESSALY} verify ${files} RESULT_VARIABLE rc OUTPUT_VARIABLE report ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT report MATCHES "实测数据分析" OR NOT report MATCHES "提供的文件与导出清单一致"
   OR report MATCHES "模拟数据，不能当作实验结果使用")
  message(FATAL_ERROR "verify does not read the bundle as an intact measured export: ${rc}\n${report}${err}")
endif()

execute_process(COMMAND ${TESSALY} export stats --seed ST-2026-0001 --out ${OUT}/sim RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the simulated export failed: ${err}")
endif()
file(GLOB simulated ${OUT}/sim/*.png)
execute_process(COMMAND ${TESSALY} lanes ${simulated} --out ${OUT}/s RESULT_VARIABLE rc ERROR_VARIABLE err)
if(rc EQUAL 0 OR NOT err MATCHES "data_origin=simulated，种子 ST-2026-0001")
  message(FATAL_ERROR "a simulated figure was quantified: ${rc} ${err}")
endif()
