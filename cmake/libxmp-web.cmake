# libxmp for the page: the same library the desktop's mixer runs on (Debian 12's libxmp4
# 4.5.0-2), compiled with emscripten as the static library `libxmp`, so that the page mixes the
# tune with the desktop's mixer (platform/modkit/mixer.cpp) and the desktop's library.
#
# scripts/get-libxmp-source (run by scripts/build-web) puts the checked source, with Debian's
# patches applied, into LIBXMP_SOURCE_DIR. The files compiled are those libxmp's own makefiles
# list (src/, the loaders, ProWizard, the depackers), with the settings Debian's configure
# finds on a glibc system: the same code paths, and the same arithmetic (round(), powf()).
enable_language(C)
set(LIBXMP_SOURCE_DIR ${PROJECT_BINARY_DIR}/libxmp/libxmp-4.5.0
  CACHE PATH "libxmp's source, as scripts/get-libxmp-source makes it")
if(NOT EXISTS ${LIBXMP_SOURCE_DIR}/include/xmp.h)
  message(FATAL_ERROR "libxmp's source is not in ${LIBXMP_SOURCE_DIR}: "
    "run scripts/get-libxmp-source ${PROJECT_BINARY_DIR}/libxmp (scripts/build-web does)")
endif()

# The objects a libxmp makefile `text` lists in `variable`, with the variables it names expanded.
function(libxmp_objects out text variable)
  if(NOT text MATCHES "(^|\n)${variable}[ \t]*=([^\n]*)")
    message(FATAL_ERROR "libxmp's makefiles have no ${variable}")
  endif()
  set(value "${CMAKE_MATCH_2}")
  set(objects)
  string(REGEX MATCHALL "\\$\\([A-Za-z0-9_]+\\)|[A-Za-z0-9_-]+\\.o" items "${value}")
  foreach(item ${items})
    if(item MATCHES "^\\$\\((.*)\\)$")
      libxmp_objects(more "${text}" ${CMAKE_MATCH_1})
      list(APPEND objects ${more})
    else()
      list(APPEND objects ${item})
    endif()
  endforeach()
  set(${out} ${objects} PARENT_SCOPE)
endfunction()

# The C files of the objects that the makefile in `folder` lists in `variable`.
function(libxmp_sources out folder variable)
  file(READ ${LIBXMP_SOURCE_DIR}/${folder}/Makefile text)
  string(REPLACE "\\\n" " " text "${text}")
  libxmp_objects(objects "${text}" ${variable})
  set(files)
  foreach(o ${objects})
    string(REGEX REPLACE "\\.o$" ".c" c ${o})
    list(APPEND files ${LIBXMP_SOURCE_DIR}/${folder}/${c})
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

libxmp_sources(core src SRC_OBJS)
libxmp_sources(loaders src/loaders LOADERS_OBJS)
libxmp_sources(prowizard src/loaders/prowizard PROWIZ_OBJS)
libxmp_sources(depackers src/depackers DEPACKERS_OBJS)
add_library(libxmp STATIC ${core} ${loaders} ${prowizard} ${depackers})
set_target_properties(libxmp PROPERTIES OUTPUT_NAME xmp)
target_include_directories(libxmp SYSTEM PUBLIC ${LIBXMP_SOURCE_DIR}/include)
target_include_directories(libxmp PRIVATE ${LIBXMP_SOURCE_DIR}/src)
# XMP_SYM_VISIBILITY as Debian's build has it (the library's calls are plain symbols, not
# exports of the page's program); the HAVE_ settings of its configure, less the process calls
# (fork, popen) that only loading from a file through an external unpacker uses.
target_compile_definitions(libxmp
  PUBLIC XMP_SYM_VISIBILITY
  PRIVATE HAVE_ALLOCA_H HAVE_DIRENT_H HAVE_MKSTEMP HAVE_FNMATCH HAVE_UMASK HAVE_ROUND HAVE_POWF)
target_compile_options(libxmp PRIVATE -fvisibility=hidden -w)

# The mixer on this libxmp as a Node.js program, which scripts/test-web compares with the
# desktop's (tests/web/mix_test.cjs).
add_subdirectory(${PROJECT_SOURCE_DIR}/tests/web ${PROJECT_BINARY_DIR}/tests/web)
