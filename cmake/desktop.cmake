# The desktop's view of the viewer, in the package of the window (it starts the viewer in a
# window): the menu entry, the icon drawn by tools/icon-maker from the programs' 8x8 font at
# 16 to 256 dots and as SVG, and the AppStream metainfo. No MIME type is claimed: the viewer
# opens folders and archives of art, and shared-mime-info has no type for ANSI art files.
include_guard(GLOBAL)
if(NOT WITH_WINDOW)
  return()
endif()

set(OXIL_DESKTOP_ID org.example.oxil.viewer)
set(desktop_dir ${PROJECT_BINARY_DIR}/desktop)
set(icon_sizes 16 32 48 64 128 256)
set(icons ${desktop_dir}/icons/hicolor/scalable/apps/oxil-viewer.svg)
foreach(size ${icon_sizes})
  list(APPEND icons ${desktop_dir}/icons/hicolor/${size}x${size}/apps/oxil-viewer.png)
endforeach()
add_custom_command(OUTPUT ${icons}
  COMMAND icon-maker ${desktop_dir}/icons
  DEPENDS icon-maker
  COMMENT "Drawing the icon from the 8x8 font"
  VERBATIM)
configure_file(${PROJECT_SOURCE_DIR}/packaging/${OXIL_DESKTOP_ID}.metainfo.xml.in
               ${desktop_dir}/${OXIL_DESKTOP_ID}.metainfo.xml @ONLY)
add_custom_target(desktop-files ALL DEPENDS ${icons})
add_dependencies(installed-files desktop-files)

install(DIRECTORY ${desktop_dir}/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons
        COMPONENT ${OXIL_WINDOW_PACKAGE})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/${OXIL_DESKTOP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT ${OXIL_WINDOW_PACKAGE})
install(FILES ${desktop_dir}/${OXIL_DESKTOP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT ${OXIL_WINDOW_PACKAGE})
# For lintian only: the entry's program is in the package this one depends on.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/oxil-window.lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME ${OXIL_WINDOW_PACKAGE}
        COMPONENT ${OXIL_WINDOW_PACKAGE} EXCLUDE_FROM_ALL)
