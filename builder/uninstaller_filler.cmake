# The filler of the uninstaller's data block (portable; used by uninstfill and the tests).
add_library(uninstaller_filler STATIC ${CMAKE_CURRENT_LIST_DIR}/uninstaller_filler.cpp)
target_include_directories(uninstaller_filler PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(uninstaller_filler PUBLIC vt_format)
