# The layers of the program, lowest first. A file may include headers of its own layer and of
# lower ones only, by their folder ("formats/sheet.h"), never by "../"; the reading helper
# (src/reader) stays on the formats layer. The programs' own folders (src/gui, src/cli, src/app)
# stand on top and include their own headers by name ("mainwindow.h"). Checked when the build is
# configured (and by the test `layers_check`), so an include that points upwards stops the build
# before it compiles.
#
#   platform  ->  text  ->  formats ------------------->  commands  ->  gui, cli  ->  app
#                       ->  model  ->  engine  ------->
#
# (formats and model are siblings: neither the tables nor the run know a file format.)
#
# Inside formats/, the families of formats (xlsx/, xls/, word/, access/, ods/, delimited/,
# isolation/) stand on the shared ground (zip/, xml/, cfb/, numberformat/ and the sheet types in
# formats/ itself) and never on each other.
#
# Inside commands/, the commands stand in four ranks and include their own and lower ranks
# only: the ground (messages, headlessui, tablecommands, matchsettings, layout, skins,
# sorting, deepextract, undo), the single commands (additions, editing, import, export, run, gate),
# the jobs made of them (comparejob, batch) and the command table with its shell
# (commandtable, shell). A single command never reaches a job or the table.
#
# Run on its own: cmake -DSOURCE_DIR=<project root> -P cmake/CheckLayers.cmake

if(NOT SOURCE_DIR)
  set(SOURCE_DIR ${CMAKE_SOURCE_DIR})
endif()
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)

function(layer_rank folder out)
  if(folder STREQUAL "platform")
    set(${out} 0 PARENT_SCOPE)
  elseif(folder STREQUAL "text")
    set(${out} 1 PARENT_SCOPE)
  elseif(folder STREQUAL "formats" OR folder STREQUAL "reader")
    set(${out} 2 PARENT_SCOPE)
  elseif(folder STREQUAL "model")
    set(${out} 3 PARENT_SCOPE)
  elseif(folder STREQUAL "engine")
    set(${out} 4 PARENT_SCOPE)
  elseif(folder STREQUAL "commands")
    set(${out} 5 PARENT_SCOPE)
  elseif(folder STREQUAL "gui" OR folder STREQUAL "cli")
    set(${out} 6 PARENT_SCOPE)
  elseif(folder STREQUAL "app")
    set(${out} 7 PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

function(command_rank name out)
  if(name MATCHES "^(messages|headlessui|tablecommands|matchsettings|layout|skins|sorting|deepextract|undo)$")
    set(${out} 0 PARENT_SCOPE)
  elseif(name MATCHES "^(additions|editing|import|export|run|gate)$")
    set(${out} 1 PARENT_SCOPE)
  elseif(name MATCHES "^(comparejob|batch)$")
    set(${out} 2 PARENT_SCOPE)
  elseif(name MATCHES "^(commandtable|shell)$")
    set(${out} 3 PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

set(layer_faults "")
set(shared_format_ground zip xml cfb numberformat)
set(header_graph "")
file(GLOB_RECURSE layered_files RELATIVE ${SOURCE_DIR}
  ${SOURCE_DIR}/src/core/*.h ${SOURCE_DIR}/src/core/*.cpp ${SOURCE_DIR}/src/reader/*.cpp
  ${SOURCE_DIR}/src/gui/*.h ${SOURCE_DIR}/src/gui/*.cpp ${SOURCE_DIR}/src/cli/*.h ${SOURCE_DIR}/src/cli/*.cpp
  ${SOURCE_DIR}/src/app/*.cpp)
foreach(file IN LISTS layered_files)
  if(file MATCHES "^src/core/([^/]+)/")
    set(folder ${CMAKE_MATCH_1})
  elseif(file MATCHES "^src/(reader|gui|cli|app)/")
    set(folder ${CMAKE_MATCH_1})
  else()
    list(APPEND layer_faults "${file}: lies outside the layer folders")
    continue()
  endif()
  layer_rank(${folder} rank)
  if(rank STREQUAL "")
    list(APPEND layer_faults "${file}: folder ${folder} belongs to no layer")
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${file} includes REGEX "^#include \"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" included "${line}")
    # The programs' own headers, by name: the window's beside it (the app includes the window's),
    # and version.h, written from cmake/version.h.in.
    get_filename_component(own_folder ${file} DIRECTORY)
    if(rank GREATER_EQUAL 6 AND NOT included MATCHES "/"
        AND (EXISTS ${SOURCE_DIR}/${own_folder}/${included}
          OR (folder STREQUAL "app" AND EXISTS ${SOURCE_DIR}/src/gui/${included})
          OR included STREQUAL "version.h"))
      # Their headers may still include each other in a circle.
      if(file MATCHES "\\.h$" AND EXISTS ${SOURCE_DIR}/${own_folder}/${included})
        string(MAKE_C_IDENTIFIER "${file}" node)
        list(APPEND edges_${node} "${own_folder}/${included}")
        list(APPEND header_nodes ${file})
      endif()
      continue()
    endif()
    if(included MATCHES "^\\.\\./" OR NOT included MATCHES "^([^/]+)/")
      list(APPEND layer_faults "${file}: includes \"${included}\" instead of naming its folder")
      continue()
    endif()
    layer_rank(${CMAKE_MATCH_1} included_rank)
    if(included_rank STREQUAL "")
      list(APPEND layer_faults "${file}: includes \"${included}\" from outside the layers")
    elseif(included_rank GREATER rank)
      list(APPEND layer_faults "${file} (${folder}) includes the higher layer's \"${included}\"")
    elseif((folder STREQUAL "model" OR folder STREQUAL "engine") AND CMAKE_MATCH_1 STREQUAL "formats")
      list(APPEND layer_faults "${file} (${folder}) includes \"${included}\": the tables and the run stand beside the file formats, not on them")
    endif()
    # Within formats/, each family of formats keeps to itself: it may use the sheet types and the
    # format table's ground (formats/*.h), the shared ground (zip/, xml/, cfb/, numberformat/) and
    # its own folder, never another family. Only the format table (formats/*.cpp) knows them all.
    if(file MATCHES "^src/core/formats/([^/]+)/")
      set(own_family ${CMAKE_MATCH_1})
      if(included MATCHES "^formats/([^/]+)/")
        set(included_family ${CMAKE_MATCH_1})
        list(FIND shared_format_ground ${included_family} ground_at)
        if(NOT included_family STREQUAL own_family AND ground_at EQUAL -1)
          list(APPEND layer_faults
            "${file} (formats family ${own_family}) includes \"${included}\" of the family ${included_family}: families meet only in the format table")
        endif()
      endif()
    endif()
    if(file MATCHES "^src/core/commands/([^/.]+)\\." AND included MATCHES "^commands/([^/.]+)\\.h$")
      set(included_command ${CMAKE_MATCH_1})
      string(REGEX REPLACE "^src/core/commands/([^/.]+)\\..*" "\\1" own_command "${file}")
      command_rank(${own_command} own_command_rank)
      command_rank(${included_command} included_command_rank)
      if(own_command_rank STREQUAL "" OR included_command_rank STREQUAL "")
        list(APPEND layer_faults "${file}: commands/${own_command} or commands/${included_command} has no rank among the commands")
      elseif(included_command_rank GREATER own_command_rank)
        list(APPEND layer_faults
          "${file} (commands rank ${own_command_rank}) includes \"${included}\" of the higher rank ${included_command_rank}")
      endif()
    endif()
    if(file MATCHES "\\.h$")
      string(MAKE_C_IDENTIFIER "${file}" node)
      list(APPEND edges_${node} "src/core/${included}")
      list(APPEND header_nodes ${file})
    endif()
  endforeach()
endforeach()

# No header may reach itself through its includes.
list(REMOVE_DUPLICATES header_nodes)
function(visit node path)
  string(MAKE_C_IDENTIFIER "${node}" id)
  if(visited_${id})
    return()
  endif()
  foreach(next IN LISTS edges_${id})
    list(FIND path ${next} at)
    if(NOT at EQUAL -1)
      set(cycle_found "${path};${next}" PARENT_SCOPE)
      set(cycle_found "${path};${next}" CACHE INTERNAL "" FORCE)
      return()
    endif()
    visit(${next} "${path};${next}")
  endforeach()
  set(visited_${id} TRUE PARENT_SCOPE)
endfunction()
unset(cycle_found CACHE)
foreach(node IN LISTS header_nodes)
  visit(${node} "${node}")
endforeach()
if(DEFINED CACHE{cycle_found})
  string(REPLACE ";" " -> " cycle "$CACHE{cycle_found}")
  list(APPEND layer_faults "circular includes: ${cycle}")
  unset(cycle_found CACHE)
endif()

if(layer_faults)
  string(REPLACE ";" "\n  " faults "${layer_faults}")
  message(FATAL_ERROR "Layer check failed:\n  ${faults}")
endif()
