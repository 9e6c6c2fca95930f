# The AAX description layer: what the AAX host receives when it asks the module
# for its effects, as plain data. It stands in for the AAX SDK's descriptor
# interfaces, which are not available here, and is what the AAX tests check.
add_library(sornave_aax_description STATIC
    ${CMAKE_CURRENT_LIST_DIR}/AaxStemFormats.cpp
    ${CMAKE_CURRENT_LIST_DIR}/AaxDescription.cpp)
target_link_libraries(sornave_aax_description PUBLIC sornave_plugin)
target_include_directories(sornave_aax_description PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
