# The layer check stops what it says it stops: each case is a small tree with one include that
# breaks a rule, and the check must fail naming that file.
#   cmake -DPROJECT_DIR=<project root> -DWORK_DIR=<scratch folder> -P tests/layers_faults.cmake
set(cases
  "src/core/formats/word/a.h|formats/xls/b.h|families meet only in the format table"
  "src/core/model/a.h|engine/b.h|includes the higher layer's"
  "src/core/engine/a.cpp|formats/sheet.h|stand beside the file formats"
  "src/core/text/a.cpp|../platform/b.h|instead of naming its folder"
  "src/core/platform/a.h|text/b.h|includes the higher layer's"
  "src/core/commands/import.cpp|commands/comparejob.h|of the higher rank"
  "src/core/commands/newthing.cpp|commands/run.h|has no rank among the commands"
  "src/gui/a.h|b.h|circular includes")
# The other side of the circle of the last case.
set(also_src/gui/a.h "src/gui/b.h" "a.h")
set(failures "")
foreach(c IN LISTS cases)
  string(REPLACE "|" ";" fields "${c}")
  list(GET fields 0 file)
  list(GET fields 1 included)
  list(GET fields 2 expected)
  file(REMOVE_RECURSE ${WORK_DIR}/tree)
  file(WRITE ${WORK_DIR}/tree/${file} "#include \"${included}\"\n")
  if(DEFINED also_${file})
    list(GET also_${file} 0 other)
    list(GET also_${file} 1 other_included)
    file(WRITE ${WORK_DIR}/tree/${other} "#include \"${other_included}\"\n")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${WORK_DIR}/tree -P ${PROJECT_DIR}/cmake/CheckLayers.cmake
    RESULT_VARIABLE code ERROR_VARIABLE err OUTPUT_QUIET)
  string(FIND "${err}" "${expected}" at)
  string(FIND "${err}" "${file}" named)
  if(code EQUAL 0 OR at EQUAL -1 OR named EQUAL -1)
    list(APPEND failures "${file} including ${included}: exit ${code}, said: ${err}")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK_DIR}/tree)
if(failures)
  string(REPLACE ";" "\n" text "${failures}")
  message(FATAL_ERROR "${text}")
endif()
