# The module folders: each modules/<id>/CMakeLists.txt makes one tessaly_module() call, and
# modules/CMakeLists.txt lists the folders and writes the generated module list.

# "gel-na" -> "gelNa": the C++ identifier of a module id, as in gelNaMeta() and gelNaModule().
function(tessaly_module_identifier id out)
  string(REPLACE "-" ";" parts "${id}")
  list(POP_FRONT parts ident)
  foreach(part IN LISTS parts)
    string(SUBSTRING "${part}" 0 1 head)
    string(SUBSTRING "${part}" 1 -1 tail)
    string(TOUPPER "${head}" head)
    string(APPEND ident "${head}${tail}")
  endforeach()
  set(${out} "${ident}" PARENT_SCOPE)
endfunction()

# tessaly_module(<id> META <sources> SOURCES <sources> [LIBS <libs>] [TESTS <sources>] [TEST_LIBS <libs>])
# META sources (the meta and its rules) join tsy_module_metas, which the WebAssembly core shares.
# Natively, SOURCES become the library tsy_module_<id> behind the module contract, linked with
# LIBS, and TESTS one test executable tsy_module_<id>_test linked with the module and TEST_LIBS
# (not in the sanitizer build).
function(tessaly_module id)
  cmake_parse_arguments(M "" "" "META;SOURCES;LIBS;TESTS;TEST_LIBS" ${ARGN})
  get_filename_component(folder "${CMAKE_CURRENT_SOURCE_DIR}" NAME)
  if(NOT id STREQUAL folder)
    message(FATAL_ERROR "modules/${folder}: tessaly_module(${id}) must carry its folder's name, ${folder}")
  endif()
  if(M_META)
    target_sources(tsy_module_metas PRIVATE ${M_META})
    set_property(GLOBAL APPEND PROPERTY TESSALY_MODULES_WITH_META ${id})
  endif()
  if(TESSALY_CORE_ONLY)
    return()
  endif()
  if(NOT M_SOURCES)
    message(FATAL_ERROR "modules/${id}: tessaly_module(${id}) names no SOURCES; the engine calls the module's "
                        "operations (modules/foundation is the smallest example)")
  endif()
  add_library(tsy_module_${id} ${M_SOURCES})
  target_link_libraries(tsy_module_${id} PUBLIC tsy_module_contract ${M_LIBS})
  target_link_libraries(tsy_modules INTERFACE tsy_module_${id})
  # A module's own unit tests run in the plain build; under the sanitizers every module is covered
  # by the engine's sweep over all presets, which keeps the sanitizer build's share per module small.
  if(M_TESTS AND NOT TESSALY_SANITIZE)
    tessaly_test(tsy_module_${id}_test SOURCES ${M_TESTS} LIBS tsy_module_${id} ${M_TEST_LIBS})
  endif()
endfunction()

# Checks that every listed module gave its meta, then writes <dir>/modules/module_list.inc: one
# TSY_MODULE(identifier, "id") line per module, for the catalogue's metas and the engine's registry.
function(tessaly_write_module_list dir)
  get_property(with_meta GLOBAL PROPERTY TESSALY_MODULES_WITH_META)
  set(lines "")
  foreach(id IN LISTS ARGN)
    if(NOT id IN_LIST with_meta)
      message(FATAL_ERROR "modules/${id} is listed in modules/CMakeLists.txt but has no meta: its "
                          "tessaly_module(${id} META ...) call must name the meta sources (meta.cpp)")
    endif()
    tessaly_module_identifier(${id} ident)
    string(APPEND lines "TSY_MODULE(${ident}, \"${id}\")\n")
  endforeach()
  file(CONFIGURE OUTPUT ${dir}/modules/module_list.inc
       CONTENT "// Generated from the list in modules/CMakeLists.txt; define TSY_MODULE(identifier, id) first.\n${lines}"
       @ONLY)
endfunction()
