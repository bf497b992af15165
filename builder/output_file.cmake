# Output files of the tools: exclusive temporary files beside the target, renamed into place.
add_library(output_file STATIC ${CMAKE_CURRENT_LIST_DIR}/output_file.cpp)
target_include_directories(output_file PUBLIC ${CMAKE_SOURCE_DIR})
