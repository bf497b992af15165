# The setup package writer, the project-file reader for it, and the dump.
add_library(package_writer STATIC
  ${CMAKE_CURRENT_LIST_DIR}/package_writer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/package_project.cpp
  ${CMAKE_CURRENT_LIST_DIR}/settings_fields.cpp)
target_include_directories(package_writer PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(package_writer PUBLIC vt_format)
