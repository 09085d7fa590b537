# The web build (emscripten), included by the top-level CMakeLists.txt in place of the native
# one: the programs and the libraries they stand on, built as on the desktop but for the page's
# backend and start (the platform's CMake files choose them), and the page itself (web/).
#
# The sources that host tools generate (the compiled screens, the fonts) are made by the tools
# of a native build, HOST_TOOLS_DIR.
foreach(tool screen-compiler fontconv)
  add_executable(${tool} IMPORTED)
  set_target_properties(${tool} PROPERTIES
    IMPORTED_LOCATION ${HOST_TOOLS_DIR}/tools/${tool}/${tool})
endforeach()
include(${PROJECT_SOURCE_DIR}/cmake/screens.cmake)

# Each start is a new instance (createViewer, createLoader), so that a program ends and another
# starts without a reload. The files a program finds are preloaded into the in-memory file
# system as /art.
set(WEB_SITE ${PROJECT_BINARY_DIR}/site)
set(WEB_LINK_OPTIONS
  -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536 "-sASYNCIFY_IMPORTS=['page_sleep']"
  -sMODULARIZE -sINVOKE_RUN=0 -sEXIT_RUNTIME=1 -sALLOW_MEMORY_GROWTH -sENVIRONMENT=web
  "-sEXPORTED_RUNTIME_METHODS=['callMain','FS']")
# Makes `target` a program of the page: its factory `export_name`, its files OUTPUT_NAME.js and
# .wasm in the site, and the link options given after the names.
function(web_program target export_name output_name)
  target_link_options(${target} PRIVATE ${WEB_LINK_OPTIONS} -sEXPORT_NAME=${export_name} ${ARGN})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${WEB_SITE}
                                             OUTPUT_NAME ${output_name})
endfunction()

include(${PROJECT_SOURCE_DIR}/cmake/libxmp-web.cmake)
add_subdirectory(platform)
add_subdirectory(viewer)
add_subdirectory(loader)
add_subdirectory(web)
