# The background's painting, the folder browser, and shortcuts and program groups.
#   install_shell_logic  portable: bitmap headers, font descriptions and placements, the folder
#                        browser's paths, shortcut and group entries (native unit tests use it)
#   install_shell        Win32: PaintBackground, BrowseForFolder, GetSpecialFolder,
#                        CreateShortcuts, CreateProgramGroup; linked into install.exe
# Included after program.cmake (the files of this folder are taken in name order).
set(vt_install_dir ${CMAKE_CURRENT_SOURCE_DIR})

add_library(install_shell_logic STATIC
  ${vt_install_dir}/core/dib_info.cpp
  ${vt_install_dir}/core/title_layout.cpp
  ${vt_install_dir}/wizard/folder_paths.cpp
  ${vt_install_dir}/actions/shortcut_entries.cpp)
target_include_directories(install_shell_logic PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(install_shell_logic PUBLIC install_core)

# The two built-in gradients, drawn from their formulas.
set(vt_gradient_resources ${VT_INSTALL_RESOURCE_DIR}/gblue.bmp ${VT_INSTALL_RESOURCE_DIR}/gblue256.bmp)
add_custom_command(OUTPUT ${vt_gradient_resources}
  COMMAND Python3::Interpreter ${vt_install_dir}/resources/make_gradients.py ${VT_INSTALL_RESOURCE_DIR}
  DEPENDS ${vt_install_dir}/resources/make_gradients.py
  COMMENT "Generating the built-in background gradients")
add_custom_target(install_gradients DEPENDS ${vt_gradient_resources})

if(VT_WINDOWS)
  add_library(install_shell STATIC
    ${vt_install_dir}/core/background_paint.cpp
    ${vt_install_dir}/wizard/folder_browser.cpp
    ${vt_install_dir}/actions/shortcuts.cpp)
  target_link_libraries(install_shell PUBLIC install_shell_logic install_ui install_core
    comdlg32 shell32 ole32 uuid gdi32 user32)
  if(TARGET install_actions)
    target_link_libraries(install_shell PUBLIC install_actions)
  endif()

  if(TARGET install_program)
    target_link_libraries(install_program PRIVATE install_shell)
    add_dependencies(install_program install_gradients)
    set_property(SOURCE ${vt_install_dir}/resources/install.rc APPEND PROPERTY
      OBJECT_DEPENDS "${vt_gradient_resources}")
  endif()
endif()
