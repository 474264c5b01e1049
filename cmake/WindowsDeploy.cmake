# What a Qt program of ours needs beside it on Windows: Qt's DLLs, the platform and style plugins,
# the C++ runtime DLLs Qt was built against, Qt's Chinese translations and a qt.conf that tells
# Qt to look for all of them next to the program. Copied beside the program in the build tree
# (the window's tests and a run from the build need them) and installed with it (the packages
# are made from the installed tree).

# The runtime DLLs of the cross compiler (the posix flavour).
set(tabrimo_runtime_dlls "")
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll} OUTPUT_VARIABLE path
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
    message(FATAL_ERROR "The cross compiler has no ${dll}")
  endif()
  get_filename_component(path "${path}" REALPATH)
  list(APPEND tabrimo_runtime_dlls "${path}")
endforeach()

# Qt's own Chinese texts for the standard dialogs: the same .qm files on every system, from the
# build machine's qt6-translations-l10n.
find_file(TABRIMO_QT_TRANSLATION qtbase_zh_CN.qm PATHS /usr/share/qt6/translations NO_DEFAULT_PATH
  NO_CMAKE_FIND_ROOT_PATH)
if(NOT TABRIMO_QT_TRANSLATION)
  message(FATAL_ERROR "qtbase_zh_CN.qm not found (Debian package qt6-translations-l10n)")
endif()

set(tabrimo_qt_conf ${CMAKE_BINARY_DIR}/qt.conf)
file(WRITE ${tabrimo_qt_conf} "[Paths]\nPrefix = .\nPlugins = .\nTranslations = translations\n")

# tabrimo_deploy_qt(TARGET [QT_TARGET...]): Widgets' DLLs (and those of the extra Qt targets)
# beside TARGET.
function(tabrimo_deploy_qt target)
  set(dlls ${tabrimo_runtime_dlls})
  foreach(qt Qt6::Core Qt6::Gui Qt6::Widgets ${ARGN})
    list(APPEND dlls $<TARGET_FILE:${qt}>)
  endforeach()
  set(dir $<TARGET_FILE_DIR:${target}>)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${dlls} ${tabrimo_qt_conf} ${dir}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}/platforms ${dir}/styles ${dir}/translations
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin>
      $<TARGET_FILE:Qt6::QOffscreenIntegrationPlugin> ${dir}/platforms
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:Qt6::QWindowsVistaStylePlugin> ${dir}/styles
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${TABRIMO_QT_TRANSLATION} ${dir}/translations
    VERBATIM)
endfunction()

# tabrimo_install_qt(): the same files into the installed tree, for the window.
function(tabrimo_install_qt)
  install(FILES ${tabrimo_runtime_dlls} $<TARGET_FILE:Qt6::Core> $<TARGET_FILE:Qt6::Gui>
    $<TARGET_FILE:Qt6::Widgets> ${tabrimo_qt_conf} DESTINATION .)
  install(FILES $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin> DESTINATION platforms)
  install(FILES $<TARGET_FILE:Qt6::QWindowsVistaStylePlugin> DESTINATION styles)
  install(FILES ${TABRIMO_QT_TRANSLATION} DESTINATION translations)
endfunction()
