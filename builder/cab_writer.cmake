# The cabinet writer: folders, data blocks with checksums, reserve areas, cabinet sets.
add_library(cab_writer STATIC ${CMAKE_CURRENT_LIST_DIR}/cab_writer.cpp)
target_include_directories(cab_writer PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(cab_writer PUBLIC compressors cabinet output_file)
