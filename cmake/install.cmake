# Installing and packaging: the installed names, the man pages, the art pack and the tune, the
# documents, the desktop files, and the Debian packages (CPack's DEB generator).
#
#   cmake --install build [--prefix P]   (or make install PREFIX=P DESTDIR=D; make uninstall)
#     BINDIR/oxil-viewer, oxil-loader
#     LIBDIR/oxil/             the modules loaded on demand (archive reader, window, sound)
#     MANDIR/man1/oxil-viewer.1, oxil-loader.1
#     DATADIR/oxil/art/        the bundled art pack, with the loader's tune loopsong.mod
#     DOCDIR (DATAROOTDIR/doc/oxil)   README.md and COPYING
#     DATADIR/applications, icons, metainfo (cmake/desktop.cmake)
#     DATADIR/bash-completion, zsh, fish   the shell completions
# Every folder is GNUInstallDirs' and may be set at configure time (-DCMAKE_INSTALL_DOCDIR=...).
#
# The programs find the art pack and their modules beside themselves, and the man pages are
# written for the prefix of the install, so `cmake --install --prefix P` may put the tree
# anywhere, whatever prefix the build was configured with.
#
# Two packages, as components of the install: `oxil`, the programs (terminal and headless),
# and `oxil-window`, the window and sound modules with the desktop entry, which pull in SDL2.
include_guard(GLOBAL)

set(OXIL_PACKAGE oxil)
set(OXIL_WINDOW_PACKAGE oxil-window)
# The documents' folder is named after the package, not the project, unless it is given
# (GNUInstallDirs leaves it empty in the cache for its default, DATAROOTDIR/doc/PROJECT_NAME).
if("$CACHE{CMAKE_INSTALL_DOCDIR}" STREQUAL "" OR "$CACHE{CMAKE_INSTALL_DOCDIR}" MATCHES
                                                  "/doc/${PROJECT_NAME}$")
  set(CMAKE_INSTALL_DOCDIR "share/doc/${OXIL_PACKAGE}"
      CACHE PATH "documentation (DATAROOTDIR/doc/oxil)" FORCE)
endif()
include(GNUInstallDirs)

set(OXIL_ART_SUBDIR ${CMAKE_INSTALL_DATADIR}/${OXIL_PACKAGE}/art)
set(OXIL_ART_DIR ${CMAKE_INSTALL_FULL_DATADIR}/${OXIL_PACKAGE}/art)
set(OXIL_DOC_DIR ${CMAKE_INSTALL_DOCDIR})
set(OXIL_DOC_FULL_DIR ${CMAKE_INSTALL_FULL_DOCDIR})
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

# What `make install` builds: the installed files and nothing else (no tests, no benchmarks).
add_custom_target(installed-files)

# Strips an installed binary when the install asks for it (cmake --install --strip, and the
# packages): its symbols, and the .comment and .note sections that only name the compiler.
function(strip_installed path)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded --remove-section=.comment
        --remove-section=.note \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${path}\"
        COMMAND_ERROR_IS_FATAL ANY)
    endif()" COMPONENT ${ARGN})
endfunction()

# --- The programs under their installed names ----------------------------------------------
# The build tree keeps viewer/viewer and loader/loader; the installed copies are renamed.
function(install_program target name)
  install(PROGRAMS $<TARGET_FILE:${target}> DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME ${name}
          COMPONENT ${OXIL_PACKAGE})
  strip_installed(${CMAKE_INSTALL_BINDIR}/${name} ${OXIL_PACKAGE})
  add_dependencies(installed-files ${target})
endfunction()
install_program(viewer oxil-viewer)
install_program(loader oxil-loader)

# The modules, called by add_platform_module (platform/CMakeLists.txt).
function(install_module target subdir component)
  install(TARGETS ${target} LIBRARY DESTINATION ${subdir} COMPONENT ${component})
  strip_installed(${subdir}/$<TARGET_FILE_NAME:${target}> ${component})
  add_dependencies(installed-files ${target})
endfunction()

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
  # Installed with the folders of the install's prefix in place of the configured one's.
  install(CODE "
    set(art \"${OXIL_ART_SUBDIR}\")
    set(doc \"${CMAKE_INSTALL_DOCDIR}\")
    if(NOT IS_ABSOLUTE \"\${art}\")
      set(art \"\${CMAKE_INSTALL_PREFIX}/\${art}\")
    endif()
    if(NOT IS_ABSOLUTE \"\${doc}\")
      set(doc \"\${CMAKE_INSTALL_PREFIX}/\${doc}\")
    endif()
    file(READ \"${out}\" text)
    string(REPLACE \"${OXIL_ART_DIR}\" \"\${art}\" text \"\${text}\")
    string(REPLACE \"${OXIL_DOC_FULL_DIR}\" \"\${doc}\" text \"\${text}\")
    file(WRITE \"${PROJECT_BINARY_DIR}/docs/installed/${page}\" \"\${text}\")
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_MANDIR}/man1\"
         TYPE FILE FILES \"${PROJECT_BINARY_DIR}/docs/installed/${page}\")"
    COMPONENT ${OXIL_PACKAGE})
endforeach()
add_custom_target(manpages ALL DEPENDS ${manpages})
add_dependencies(installed-files manpages)

# --- The art pack, the tune, the documents --------------------------------------------------
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/art/ DESTINATION ${OXIL_ART_SUBDIR}
        COMPONENT ${OXIL_PACKAGE})
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/COPYING
        DESTINATION ${OXIL_DOC_DIR} COMPONENT ${OXIL_PACKAGE})

# --- Shell completions, where bash-completion, zsh and fish look for them --------------------
# bash and fish load a command's file by its name: the one file goes in under each name. zsh's
# vendor folder is Debian's for /usr; elsewhere zsh looks in site-functions.
set(completions ${PROJECT_SOURCE_DIR}/packaging/completions)
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(zsh_dir ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
else()
  set(zsh_dir ${CMAKE_INSTALL_DATADIR}/zsh/site-functions)
endif()
foreach(program oxil-viewer oxil-loader)
  install(FILES ${completions}/oxil.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
          RENAME ${program} COMPONENT ${OXIL_PACKAGE})
  install(FILES ${completions}/oxil.fish DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d
          RENAME ${program}.fish COMPONENT ${OXIL_PACKAGE})
endforeach()
install(FILES ${completions}/_oxil DESTINATION ${zsh_dir} COMPONENT ${OXIL_PACKAGE})

# --- make uninstall -------------------------------------------------------------------------
# Removes what the last install wrote (install_manifest.txt), under the same DESTDIR.
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${PROJECT_BINARY_DIR}/install_manifest.txt
          -P ${PROJECT_SOURCE_DIR}/cmake/uninstall.cmake
  COMMENT "Removing the installed files"
  VERBATIM)

# --- The Debian packages: make package, or cpack -G DEB -------------------------------------
# The packages install to /usr: build them from a tree configured with
# -DCMAKE_INSTALL_PREFIX=/usr (scripts/make-package does), so that the fallback paths compiled
# into the programs and written into the man pages are those of the packages.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${OXIL_PACKAGE})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${OXIL_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${OXIL_PACKAGE} ${OXIL_WINDOW_PACKAGE})
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${OXIL_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Each package depends on the libraries its own files link, as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_DEBIAN_OXIL_PACKAGE_NAME ${OXIL_PACKAGE})
set(CPACK_DEBIAN_OXIL-WINDOW_PACKAGE_NAME ${OXIL_WINDOW_PACKAGE})
set(CPACK_DEBIAN_OXIL_PACKAGE_RECOMMENDS ${OXIL_WINDOW_PACKAGE})
set(CPACK_DEBIAN_OXIL-WINDOW_PACKAGE_DEPENDS
    "${OXIL_PACKAGE} (= ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})")
# Each package's synopsis line, then its description (no CPACK_PACKAGE_DESCRIPTION_SUMMARY,
# which CPack would put in front of both).
set(CPACK_DEBIAN_OXIL_DESCRIPTION
    "ANSI art viewer and music intro in the style of 1990s DOS
oxil-viewer browses a folder of ANSI art: a catalogue of the files with their
SAUCE metadata, a paced replay as if the picture arrived over a modem, a
scrolling view and a 320x200 VGA overview, with help, options and exit
effects. oxil-loader is a music intro that plays a MOD tune behind a text
picture.
.
Both run on an emulated PC and show it in the terminal, or headless for
scripts. A small art pack and a tune come with them, in ${OXIL_ART_DIR}.
The pixel-exact window and the sound are in the package ${OXIL_WINDOW_PACKAGE}.")
set(CPACK_DEBIAN_OXIL-WINDOW_DESCRIPTION
    "window and sound for the Oxil ANSi Viewer
The pixel-exact VGA window (SDL2) of oxil-viewer and oxil-loader, with the
IBM VGA fonts, and the loader's sound output, as modules that the programs
load when a window or a sound device is opened; and the desktop entry that
starts the viewer in a window.")
# Debian's documents: the copyright file, the changelog and the man pages gzip'd, added to each
# staged package just before it is packed.
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in
               ${PROJECT_BINARY_DIR}/packaging/changelog @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian-docs.cmake.in
               ${PROJECT_BINARY_DIR}/packaging/debian-docs.cmake @ONLY)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_BINARY_DIR}/packaging/debian-docs.cmake)
include(CPack)
