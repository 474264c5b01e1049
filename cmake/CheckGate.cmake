# No file of the window casts constness away: the window reads its workspace as const and
# changes it only through the gate (commands/gate.h), and a const_cast would reopen the way
# around it.
#
#   cmake -DSOURCE_DIR=<project root> -P cmake/CheckGate.cmake
file(GLOB window_files ${SOURCE_DIR}/src/gui/*.h ${SOURCE_DIR}/src/gui/*.cpp)
set(faults "")
foreach(file IN LISTS window_files)
  file(STRINGS ${file} casts REGEX "const_cast")
  if(casts)
    file(RELATIVE_PATH name ${SOURCE_DIR} ${file})
    list(APPEND faults "${name}: ${casts}")
  endif()
endforeach()
if(faults)
  string(REPLACE ";" "\n  " faults "${faults}")
  message(FATAL_ERROR "The window casts constness away:\n  ${faults}")
endif()
