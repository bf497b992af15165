# The setup program install.exe, and the libraries it is made of:
#   install_program_logic  portable: command line, launch command, page texts, message texts,
#                          wizard page rules (native unit tests use it)
#   install_ui             Win32: Program(), ShowMessage and the message dialog, CentreWindow,
#                          the system folders and registry helpers (the actions link it too)
#   install_program        the program install.exe: entry, background window, wizard, resources
set(vt_install_dir ${CMAKE_CURRENT_SOURCE_DIR})

add_library(install_program_logic STATIC
  ${vt_install_dir}/core/command_line.cpp
  ${vt_install_dir}/core/launch_command.cpp
  ${vt_install_dir}/wizard/message_text.cpp
  ${vt_install_dir}/wizard/page_texts.cpp
  ${vt_install_dir}/wizard/wizard_pages.cpp)
target_include_directories(install_program_logic PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(install_program_logic PUBLIC install_core)

# The generated artwork and the two page text templates.
set(VT_INSTALL_RESOURCE_DIR ${CMAKE_CURRENT_BINARY_DIR}/resources CACHE INTERNAL "")
set(vt_generated_resources
  ${VT_INSTALL_RESOURCE_DIR}/welcome.rtf ${VT_INSTALL_RESOURCE_DIR}/general.rtf
  ${VT_INSTALL_RESOURCE_DIR}/wizard.bmp ${VT_INSTALL_RESOURCE_DIR}/setup.ico
  ${VT_INSTALL_RESOURCE_DIR}/browse.ico)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_custom_command(OUTPUT ${vt_generated_resources}
  COMMAND Python3::Interpreter ${vt_install_dir}/resources/make_resources.py ${VT_INSTALL_RESOURCE_DIR}
  DEPENDS ${vt_install_dir}/resources/make_resources.py
  COMMENT "Generating the setup program's pictures and page templates")
add_custom_target(install_resources DEPENDS ${vt_generated_resources})

if(VT_WINDOWS)
  enable_language(RC)

  add_library(install_ui STATIC
    ${vt_install_dir}/core/setup_program.cpp
    ${vt_install_dir}/core/registry_values.cpp
    ${vt_install_dir}/core/win32_system_folders.cpp
    ${vt_install_dir}/wizard/centre_window.cpp
    ${vt_install_dir}/wizard/message_dialog.cpp)
  target_link_libraries(install_ui PUBLIC install_program_logic install_core user32 gdi32 advapi32)

  if(TARGET install_actions)
    add_executable(install_program WIN32
      ${vt_install_dir}/core/entry.cpp
      ${vt_install_dir}/core/background_window.cpp
      ${vt_install_dir}/wizard/wizard.cpp
      ${vt_install_dir}/wizard/resource_page_templates.cpp
      ${vt_install_dir}/resources/install.rc)
    add_dependencies(install_program install_resources)
    set_source_files_properties(${vt_install_dir}/resources/install.rc PROPERTIES
      OBJECT_DEPENDS "${vt_generated_resources};${vt_install_dir}/resources/resource_ids.h")
    target_include_directories(install_program PRIVATE ${VT_INSTALL_RESOURCE_DIR} ${vt_install_dir}/resources)
    # The actions call ShowMessage and Program() of install_ui; install_ui comes after them.
    target_link_libraries(install_program PRIVATE install_actions install_ui install_program_logic install_core
      comctl32 shell32 ole32 user32 gdi32 advapi32)
    target_link_options(install_program PRIVATE -mwindows)
    set_target_properties(install_program PROPERTIES OUTPUT_NAME install)
  endif()
endif()
