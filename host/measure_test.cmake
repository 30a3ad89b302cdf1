# tessaly measure end to end: a workbook written by openpyxl with two sheets is analysed on the
# named sheet with settings and a step, the bundle is checked by openpyxl and verify, the
# robustness report prints, and a file named as a simulated export is refused.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
execute_process(COMMAND /usr/bin/python3 -c "
import openpyxl, sys
wb = openpyxl.Workbook()
ws = wb.active
ws.title = '说明'
ws.append(['这一页不是数据'])
ws = wb.create_sheet('体重')
ws.append(['组', '动物编号', '体重 (g)'])
for i, v in enumerate([21.2, 22.0, 20.8, 21.5, 35.0, 21.1]):
    ws.append(['对照', 'c%d' % i, v])
for i, v in enumerate([24.9, 25.6, 24.1, 26.0, 25.2, 24.7]):
    ws.append(['高脂', 'h%d' % i, v])
wb.save(sys.argv[1])
" ${OUT}/mice.xlsx RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "openpyxl could not write the fixture: ${err}")
endif()

execute_process(COMMAND ${TESSALY} measure ${OUT}/mice.xlsx --sheet 体重 --set variable.name=体重
                        --set "steps=[{\"kind\":\"exclude-rule\",\"rule\":\"grubbs\"}]" --dpi 150 --out ${OUT}/d
                RESULT_VARIABLE rc OUTPUT_VARIABLE listing ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "measure failed: ${rc} ${err}")
endif()
file(GLOB files ${OUT}/d/*)
list(LENGTH files count)
if(NOT count EQUAL 5 OR NOT listing MATCHES "mice_[0-9A-Z]+-[0-9A-Z]+\\.manifest\\.json")
  message(FATAL_ERROR "expected five files named after the source: ${listing}")
endif()

execute_process(COMMAND /usr/bin/python3 -c "
import glob, json, openpyxl, sys
d = sys.argv[1]
manifest = json.load(open(glob.glob(d + '/*.manifest.json')[0], encoding='utf-8'))
assert manifest['dataOrigin'] == 'measured', manifest['dataOrigin']
assert manifest['mapping']['sheet'] == 1, manifest['mapping']
assert manifest['steps'][0]['applied'] is True, manifest['steps']
wb = openpyxl.load_workbook(glob.glob(d + '/*.xlsx')[0])
for name in ['数据', '处理记录', '校验报告', '逐个去掉数据点', '稳健性说明', '操作日志', '原始数据', '说明']:
    assert name in wb.sheetnames, (name, wb.sheetnames)
data = wb['数据']
header = [c.value for c in data[4]]
status = header.index('状态')
statuses = [row[status] for row in data.iter_rows(min_row=5, values_only=True) if row[0] in ('对照', '高脂')]
assert statuses.count('排除') == 1, statuses
raw = [row for row in wb['原始数据'].iter_rows(min_row=3, values_only=True)]
assert raw[0][:3] == ('组', '动物编号', '体重 (g)'), raw[0]
assert '样本 ID' in header, header
legend = open(glob.glob(d + '/*_图注草稿.txt')[0], encoding='utf-8').read()
assert '各组 n = 5（对照）、6（高脂）' in legend, legend
" ${OUT}/d RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the measured bundle is not as expected: ${out}${err}")
endif()

execute_process(COMMAND ${TESSALY} verify ${files} RESULT_VARIABLE rc OUTPUT_VARIABLE report ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT report MATCHES "实测数据分析" OR NOT report MATCHES "提供的文件与导出清单一致"
   OR report MATCHES "模拟数据，不能当作实验结果使用")
  message(FATAL_ERROR "verify does not read the bundle as an intact measured export: ${rc}\n${report}${err}")
endif()

execute_process(COMMAND ${TESSALY} measure ${OUT}/mice.xlsx --sheet 体重 --robustness
                RESULT_VARIABLE rc OUTPUT_VARIABLE report ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT report MATCHES "逐个去掉数据点" OR NOT report MATCHES "补样估计"
   OR NOT report MATCHES "这一页只出报告，不改数据，也不生成数据。")
  message(FATAL_ERROR "robustness report: ${rc} ${err}\n${report}")
endif()

file(WRITE ${OUT}/SIM_plot.csv "a,b\n1,2\n3,4\n")
execute_process(COMMAND ${TESSALY} measure ${OUT}/SIM_plot.csv --out ${OUT}/s RESULT_VARIABLE rc ERROR_VARIABLE err)
if(rc EQUAL 0 OR NOT err MATCHES "文件名以 SIM_ 开头（SIM_plot.csv）")
  message(FATAL_ERROR "a simulated export was analysed: ${rc} ${err}")
endif()
execute_process(COMMAND ${TESSALY} measure ${OUT}/mice.xlsx --sheet 没有 --out ${OUT}/x RESULT_VARIABLE rc ERROR_VARIABLE err)
if(rc EQUAL 0 OR NOT err MATCHES "文件里没有名为「没有」的工作表")
  message(FATAL_ERROR "an unknown sheet: ${rc} ${err}")
endif()
