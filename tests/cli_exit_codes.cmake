# tabrimo-cli's exit status, case by case: 0 only when everything asked for was done, and a code
# of its own for each way it can fail. Run as
#   cmake -DCLI=… -DDATA=… -DWORK=… [-DEMULATOR=…] -P cli_exit_codes.cmake
set(d ${DATA}/import)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/a-file "not a folder")

# name | expected status | arguments (^-separated) | a file that must (+) or must not (-) exist after
set(cases
  "dump read|0|dump^${d}/basic.xlsx"
  "dump unreadable|3|dump^${d}/missing.xlsx"
  "dump no file|2|dump"
  "compare finished|0|compare^--query^${d}/gbk.csv^--source^${d}/gbk.csv^--column^姓名"
  "compare finished, exported|0|compare^--query^${d}/gbk.csv^--source^${d}/gbk.csv^--column^姓名^--output^${WORK}/done.xlsx|+${WORK}/done.xlsx"
  "compare stopped at a query sheet|4|compare^--query^${d}/basic.xlsx^--source^${d}/gbk.csv^--column^姓名"
  "compare stopped at a source sheet, not exported|4|compare^--query^${d}/gbk.csv^--source^${d}/basic.xlsx^--column^姓名^--output^${WORK}/stopped.xlsx|-${WORK}/stopped.xlsx"
  "compare header nowhere|4|compare^--query^${d}/gbk.csv^--source^${d}/gbk.csv^--column^无此列"
  "compare refused: blank header|4|compare^--query^${d}/gbk.csv^--source^${d}/gbk.csv^--column^  "
  "compare unreadable query|3|compare^--query^${d}/missing.xlsx^--source^${d}/gbk.csv^--column^姓名"
  "compare unreadable additions|3|compare^--query^${d}/gbk.csv^--source^${d}/gbk.csv^--column^姓名^--operator^包含^--additions^${d}/missing.txt"
  "compare export failed|5|compare^--query^${d}/gbk.csv^--source^${d}/gbk.csv^--column^姓名^--output^${WORK}/a-file/out.xlsx"
  "compare bad operator|2|compare^--query^${d}/gbk.csv^--source^${d}/gbk.csv^--column^姓名^--operator^sometimes"
  "compare option without its value|2|compare^--query^${d}/gbk.csv^--source^--column^姓名"
  "compare threshold out of range|2|compare^--query^${d}/gbk.csv^--source^${d}/gbk.csv^--column^姓名^--similar^2"
  "compare threshold given|0|compare^--query^${d}/gbk.csv^--source^${d}/gbk.csv^--column^姓名^--similar^80%"
  "dump unknown option|2|dump^${d}/basic.xlsx^--sheet^1"
  "dump side neither|2|dump^${d}/basic.xlsx^--side^middle"
  "dump two files|2|dump^${d}/basic.xlsx^${d}/gbk.csv"
  "batch every pair written|0|batch^--column^姓名^--query-docs^${d}/gbk.csv^--source-docs^${d}/gbk.csv^${d}/basic.xls^--out-dir^${WORK}/batch-ok"
  "batch a pair unreadable|1|batch^--column^姓名^--query-docs^${d}/gbk.csv^--source-docs^${d}/gbk.csv^${d}/missing.xlsx^--out-dir^${WORK}/batch-missing"
  "batch a pair stopped part-way|1|batch^--column^姓名^--query-docs^${d}/basic.xlsx^--source-docs^${d}/gbk.csv^--out-dir^${WORK}/batch-stopped"
  "batch a pair stopped at once|1|batch^--column^无此列^--query-docs^${d}/gbk.csv^--source-docs^${d}/gbk.csv^--out-dir^${WORK}/batch-nowhere"
  "batch no documents|2|batch^--column^姓名^--query-docs^${d}/gbk.csv"
)

set(failures "")
foreach(case IN LISTS cases)
  # Fields are split at "|", the arguments at "^".
  string(FIND "${case}" "|" bar)
  string(SUBSTRING "${case}" 0 ${bar} name)
  math(EXPR bar "${bar} + 1")
  string(SUBSTRING "${case}" ${bar} -1 rest)
  string(FIND "${rest}" "|" bar)
  string(SUBSTRING "${rest}" 0 ${bar} expected)
  math(EXPR bar "${bar} + 1")
  string(SUBSTRING "${rest}" ${bar} -1 rest)
  string(FIND "${rest}" "|" bar)
  set(check "")
  if(bar EQUAL -1)
    set(args "${rest}")
  else()
    string(SUBSTRING "${rest}" 0 ${bar} args)
    math(EXPR bar "${bar} + 1")
    string(SUBSTRING "${rest}" ${bar} -1 check)
  endif()
  string(REPLACE "^" ";" args "${args}")
  execute_process(COMMAND ${EMULATOR} ${CLI} ${args} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status STREQUAL expected)
    string(APPEND failures "  ${name}: exit ${status}, expected ${expected}\n    ${out}${err}\n")
  endif()
  if(check MATCHES "^([+-])(.*)")
    set(file "${CMAKE_MATCH_2}")
    if(CMAKE_MATCH_1 STREQUAL "+" AND NOT EXISTS "${file}")
      string(APPEND failures "  ${name}: ${file} was not written\n")
    elseif(CMAKE_MATCH_1 STREQUAL "-" AND EXISTS "${file}")
      string(APPEND failures "  ${name}: ${file} was written\n")
    endif()
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "tabrimo-cli exit status:\n${failures}")
endif()
