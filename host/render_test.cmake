# Renders foundation twice (Chinese, then English two-view) and checks the text keys with pngcheck,
# and that an unknown module fails with its message.
file(MAKE_DIRECTORY ${OUT})
execute_process(COMMAND ${TESSALY} render foundation --seed FD-2026-0001 -o ${OUT}/f.png
                RESULT_VARIABLE rc OUTPUT_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT out MATCHES "f.png [0-9]+x[0-9]+ [0-9A-Z][0-9A-Z][0-9A-Z][0-9A-Z]-[0-9A-Z][0-9A-Z][0-9A-Z][0-9A-Z]")
  message(FATAL_ERROR "render failed: ${rc} ${out}")
endif()
execute_process(COMMAND /usr/bin/pngcheck -t ${OUT}/f.png RESULT_VARIABLE rc OUTPUT_VARIABLE keys)
foreach(key "tsy:data_origin" "tsy:device_sn" "tsy:purpose" "tsy:module" "tsy:seed" "tsy:params_hash"
            "tsy:numeric_hash" "tsy:check_code" "Title" "Description" "Software")
  if(NOT keys MATCHES "${key}")
    message(FATAL_ERROR "pngcheck does not list ${key}: ${keys}")
  endif()
endforeach()
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "pngcheck refused the PNG: ${keys}")
endif()
execute_process(COMMAND ${TESSALY} render foundation --seed FD-2026-0001 --lang en --view clean_annotated
                        -o ${OUT}/f_en.png RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "English two-view render failed")
endif()
execute_process(COMMAND ${TESSALY} render nope --seed FD-2026-0001 -o ${OUT}/x.png
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(rc EQUAL 0 OR NOT err MATCHES "没有这个模块：nope")
  message(FATAL_ERROR "unknown module: ${rc} ${err}")
endif()
