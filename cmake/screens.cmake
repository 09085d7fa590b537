# compile_screen(<target> <source> [NAME <name>] [SIZE <bytes>] [INCLUDE <header>])
#
# Compiles the screen source <source> (path relative to the calling directory) with
# screen-compiler at build time and adds the generated C++ definition to <target>.
#   NAME     checks the image name written in the source (its `screen` line)
#   SIZE     checks the stored size in bytes (W*H*2, or the source's `stored` value)
#   INCLUDE  a header declaring the array, included by the generated file (path as the target
#            includes it, e.g. viewer/assets/screens.h), so that the compiler checks the
#            definition against the declaration
# The generated file lands in <build>/<dir>/screens/<source name>.cpp; a change to the source or
# to any `base` file it reads rebuilds it.
include_guard(GLOBAL)

function(compile_screen target source)
  cmake_parse_arguments(CS "" "NAME;SIZE;INCLUDE" "" ${ARGN})
  if(CS_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "compile_screen: unknown arguments ${CS_UNPARSED_ARGUMENTS}")
  endif()
  get_filename_component(src ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  get_filename_component(stem ${src} NAME_WE)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/screens/${stem}.cpp)
  set(checks)
  if(CS_NAME)
    list(APPEND checks --name ${CS_NAME})
  endif()
  if(CS_SIZE)
    list(APPEND checks --size ${CS_SIZE})
  endif()
  if(CS_INCLUDE)
    list(APPEND checks --include ${CS_INCLUDE})
  endif()
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/screens
    COMMAND screen-compiler ${checks} -o ${out} --depfile ${out}.d ${src}
    DEPENDS screen-compiler ${src}
    DEPFILE ${out}.d
    COMMENT "Compiling screen ${stem}"
    VERBATIM)
  # The generated file is compiled in an object library of this directory (a custom command's
  # output is only built for targets of the directory that declares it) and its object joins
  # the target, which may live elsewhere.
  set(objects ${target}_screen_${stem})
  add_library(${objects} OBJECT ${out})
  project_warnings(${objects})
  target_include_directories(${objects} PRIVATE ${PROJECT_SOURCE_DIR})
  target_sources(${target} PRIVATE $<TARGET_OBJECTS:${objects}>)
endfunction()
