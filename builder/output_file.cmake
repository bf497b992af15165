# Output files of the tools: exclusive temporary files beside the target, renamed into place.
add_library(output_file STATIC ${CMAKE_CURRENT_LIST_DIR}/output_file.cpp)
target_include_directories(output_file PUBLIC ${CMAKE_SOURCE_DIR})

# Texts and names of the setup side in the target's code page.
add_library(code_page STATIC ${CMAKE_CURRENT_LIST_DIR}/code_page.cpp)
target_include_directories(code_page PUBLIC ${CMAKE_SOURCE_DIR})
