# No file of the window, the command line or the start-up casts constness away: they read the
# workspace as const and change it only through the gate (commands/gate.h), and a const_cast
# would reopen the way around it.
#
#   cmake -DSOURCE_DIR=<project root> -P cmake/CheckGate.cmake
file(GLOB window_files ${SOURCE_DIR}/src/gui/*.h ${SOURCE_DIR}/src/gui/*.cpp ${SOURCE_DIR}/src/cli/*.h
  ${SOURCE_DIR}/src/cli/*.cpp ${SOURCE_DIR}/src/app/*.h ${SOURCE_DIR}/src/app/*.cpp)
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
  message(FATAL_ERROR "A caller of the gate casts constness away:\n  ${faults}")
endif()
