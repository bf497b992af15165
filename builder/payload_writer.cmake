# The self-extracting setup's payload writer (the launcher reads what it writes).
add_library(payload_writer STATIC ${CMAKE_CURRENT_LIST_DIR}/payload_writer.cpp)
target_include_directories(payload_writer PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(payload_writer PUBLIC build_lzx vt_format)
