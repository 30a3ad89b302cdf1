# Exports foundation into a fresh folder and hands the bundle to check_export_bundle.py; then
# checks that files are kept without --force, replaced with it, and that --spec works.
file(REMOVE_RECURSE ${OUT})
execute_process(COMMAND ${TESSALY} export foundation --seed FD-2026-0001 --out ${OUT}/d
                RESULT_VARIABLE rc OUTPUT_VARIABLE listing ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "export failed: ${rc} ${err}")
endif()
file(WRITE ${OUT}/listing.txt "${listing}")
execute_process(COMMAND /usr/bin/python3 ${CHECKER} ${OUT}/d ${OUT}/listing.txt RESULT_VARIABLE rc
                OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${out}${err}")
endif()

file(GLOB manifests ${OUT}/d/*.manifest.json)
file(SHA256 ${manifests} before)
execute_process(COMMAND ${TESSALY} export foundation --seed FD-2026-0001 --out ${OUT}/d
                RESULT_VARIABLE rc OUTPUT_VARIABLE again ERROR_VARIABLE err)
if(rc EQUAL 0 OR NOT again STREQUAL "" OR NOT err MATCHES "文件已存在")
  message(FATAL_ERROR "an existing bundle was overwritten without --force: ${rc} ${err}")
endif()
file(SHA256 ${manifests} after)
if(NOT before STREQUAL after)
  message(FATAL_ERROR "a refused export changed the manifest")
endif()
execute_process(COMMAND ${TESSALY} export foundation --seed FD-2026-0001 --force --out ${OUT}/d
                RESULT_VARIABLE rc OUTPUT_VARIABLE forced)
if(NOT rc EQUAL 0 OR NOT forced STREQUAL listing)
  message(FATAL_ERROR "--force did not rewrite the bundle: ${rc}")
endif()

# A whole spec from a file; --seed overrides it, the spec's params stay.
file(WRITE ${OUT}/spec.json "{\"moduleId\":\"foundation\",\"seedCode\":\"FD-2026-0009\",\"params\":{\"spots\":3}}")
execute_process(COMMAND ${TESSALY} export --spec ${OUT}/spec.json --seed FD-2026-0002 --dpi 150 --out ${OUT}/s
                RESULT_VARIABLE rc OUTPUT_VARIABLE specListing ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT specListing MATCHES "SIM_foundation_FD-2026-0002_")
  message(FATAL_ERROR "--spec export failed: ${rc} ${err} ${specListing}")
endif()
file(GLOB specManifest ${OUT}/s/*.manifest.json)
file(READ ${specManifest} manifest)
string(JSON spots GET "${manifest}" files 0 dpi)
if(NOT spots EQUAL 150)
  message(FATAL_ERROR "--dpi was not applied: ${spots}")
endif()
file(GLOB spotCsv ${OUT}/s/*_spots.csv)
file(STRINGS ${spotCsv} spotLines)
list(LENGTH spotLines count)
if(NOT count EQUAL 5)  # comment, header and the three spots of the spec's params
  message(FATAL_ERROR "the spec's params were not kept: ${count} lines")
endif()

execute_process(COMMAND ${TESSALY} export nope --seed FD-2026-0001 --out ${OUT}/x RESULT_VARIABLE rc ERROR_VARIABLE err)
if(rc EQUAL 0 OR NOT err MATCHES "没有这个模块：nope")
  message(FATAL_ERROR "unknown module: ${rc} ${err}")
endif()
