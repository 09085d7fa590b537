# Installing and packaging: the installed names, the man pages, the art pack and the tune, the
# documents, and the Debian package (CPack's DEB generator).
#
#   cmake --install build --prefix P   (or make install PREFIX=P DESTDIR=D)
#     P/bin/oxil-viewer, P/bin/oxil-loader
#     P/share/man/man1/oxil-viewer.1, oxil-loader.1
#     P/share/oxil/art/        the bundled art pack, with the loader's tune loopsong.mod
#     P/share/doc/oxil/        README.md and COPYING
#
# The art pack's folder is compiled into the programs (their --help names it) and written into
# the man pages, so it is the one of the prefix given when the build was configured
# (CMAKE_INSTALL_PREFIX); `make install` and `make package` configure their prefix for that.
include_guard(GLOBAL)
include(GNUInstallDirs)

set(OXIL_PACKAGE oxil)
set(OXIL_ART_DIR ${CMAKE_INSTALL_FULL_DATADIR}/${OXIL_PACKAGE}/art)
set(OXIL_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/${OXIL_PACKAGE})
set(OXIL_DOC_FULL_DIR ${CMAKE_INSTALL_FULL_DATADIR}/doc/${OXIL_PACKAGE})
# The programs look for the art pack beside themselves, so that the installed tree may move.
file(RELATIVE_PATH OXIL_ART_FROM_BINDIR ${CMAKE_INSTALL_FULL_BINDIR} ${OXIL_ART_DIR})
# The date of this version, in seconds since 1970 (date -u -d 2026-12-12 +%s): the man pages
# and the Debian changelog carry it, so that a build gives the same files whenever it runs.
# Change it together with project(... VERSION ...).
set(OXIL_RELEASE_EPOCH 1797033600)
set(saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
set(ENV{SOURCE_DATE_EPOCH} ${OXIL_RELEASE_EPOCH})
string(TIMESTAMP OXIL_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP OXIL_RELEASE_YEAR "%Y" UTC)
string(TIMESTAMP OXIL_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(ENV{SOURCE_DATE_EPOCH} "${saved_epoch}")
set(OXIL_MAINTAINER "Oxil ANSi Viewer developers <oxil@example.org>"
    CACHE STRING "The Maintainer field of the Debian package")

# --- The programs under their installed names ----------------------------------------------
# The build tree keeps viewer/viewer and loader/loader; the installed copies are renamed, and
# stripped when the install asks for it (cmake --install --strip, and the package).
function(install_program target name)
  install(PROGRAMS $<TARGET_FILE:${target}> DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME ${name})
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded --remove-section=.comment
        --remove-section=.note \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${name}\"
        COMMAND_ERROR_IS_FATAL ANY)
    endif()")
endfunction()
install_program(viewer oxil-viewer)
install_program(loader oxil-loader)

# --- Man pages, written in scdoc ------------------------------------------------------------
find_program(SCDOC scdoc REQUIRED)
set(manpages)
foreach(page oxil-viewer.1 oxil-loader.1)
  set(source ${PROJECT_SOURCE_DIR}/docs/${page}.scd)
  set(configured ${PROJECT_BINARY_DIR}/docs/${page}.scd)
  set(out ${PROJECT_BINARY_DIR}/docs/${page})
  # The version and the art pack's folder are filled in first.
  configure_file(${source} ${configured} @ONLY)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${OXIL_RELEASE_EPOCH}
      sh -c "\"$0\" < \"$1\" > \"$2\"" ${SCDOC} ${configured} ${out}
    DEPENDS ${configured}
    COMMENT "Writing the man page ${page}"
    VERBATIM)
  list(APPEND manpages ${out})
endforeach()
add_custom_target(manpages ALL DEPENDS ${manpages})
install(FILES ${manpages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# --- The art pack, the tune, the documents --------------------------------------------------
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/art/
        DESTINATION ${CMAKE_INSTALL_DATADIR}/${OXIL_PACKAGE}/art)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/COPYING
        DESTINATION ${OXIL_DOC_DIR})

# --- The Debian package: make package, or cpack -G DEB --------------------------------------
# The package installs to /usr: build it from a tree configured with
# -DCMAKE_INSTALL_PREFIX=/usr (scripts/make-package does), so that the paths compiled into the
# programs and written into the man pages are those of the package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${OXIL_PACKAGE})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${OXIL_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "ANSI art viewer and music intro in the style of 1990s DOS")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_NAME ${OXIL_PACKAGE})
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${OXIL_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
# CPack writes the summary as the synopsis line, then this.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "oxil-viewer browses a folder of ANSI art: a catalogue of the files with their
SAUCE metadata, a paced replay as if the picture arrived over a modem, a
scrolling view and a 320x200 VGA overview, with help, options and exit
effects. oxil-loader is a music intro that plays a MOD tune behind a text
picture.
.
Both run on an emulated PC and show it in the terminal, in a pixel-exact
window, or headless for scripts. A small art pack and a tune come with them,
in ${OXIL_ART_DIR}.")
# Debian's documents: the copyright file, the changelog and the man pages gzip'd, added to the
# staged tree just before it is packed.
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in
               ${PROJECT_BINARY_DIR}/packaging/changelog @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian-docs.cmake.in
               ${PROJECT_BINARY_DIR}/packaging/debian-docs.cmake @ONLY)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_BINARY_DIR}/packaging/debian-docs.cmake)
include(CPack)
