# The build tool's library: the project file, its built-in texts, and what a setup is derived
# from it (file list, cabinets' inputs, package, uninstaller lists, Add/Remove Programs entry).
add_library(setup_project STATIC
  ${CMAKE_CURRENT_LIST_DIR}/setup_project.cpp
  ${CMAKE_CURRENT_LIST_DIR}/setup_texts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/setup_derive.cpp)
target_include_directories(setup_project PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(setup_project PUBLIC package_writer uninstaller_filler cab_writer builder_text vt_format)

# The whole build of a setup.exe (cabinets, filled uninstaller, package, signing, payload).
add_library(setup_build STATIC ${CMAKE_CURRENT_LIST_DIR}/setup_build.cpp)
target_include_directories(setup_build PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(setup_build PUBLIC setup_project payload_writer)
