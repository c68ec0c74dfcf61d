# Copies the icons that resources/icons/symbols.tsv maps from the Tabler icon set
# (installed by scripts/setup into .deps/npm) to share/delvane/icons/tabler, with
# the set's licence. Without the set the panel draws its fallback glyphs.
set(DELVANE_ICON_SET ${CMAKE_SOURCE_DIR}/.deps/npm/node_modules/@tabler/icons CACHE PATH
    "Folder of the @tabler/icons package")
set(delvane_icon_table ${CMAKE_SOURCE_DIR}/resources/icons/symbols.tsv)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${delvane_icon_table})
set(delvane_icon_outputs)
if(EXISTS ${DELVANE_ICON_SET}/icons AND EXISTS ${delvane_icon_table})
  file(STRINGS ${delvane_icon_table} delvane_icon_lines REGEX "^[^#]")
  set(delvane_icon_files)
  foreach(line ${delvane_icon_lines})
    string(REGEX REPLACE "^[^\t]+\t" "" icon "${line}")
    list(APPEND delvane_icon_files ${icon})
  endforeach()
  list(REMOVE_DUPLICATES delvane_icon_files)
  foreach(icon ${delvane_icon_files})
    set(src ${DELVANE_ICON_SET}/icons/${icon}.svg)
    set(dst ${DELVANE_SHARE}/icons/tabler/${icon}.svg)
    if(EXISTS ${src})
      add_custom_command(OUTPUT ${dst}
        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${src} ${dst} DEPENDS ${src})
      list(APPEND delvane_icon_outputs ${dst})
    endif()
  endforeach()
  add_custom_command(OUTPUT ${DELVANE_SHARE}/icons/tabler/LICENSE
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${DELVANE_ICON_SET}/LICENSE ${DELVANE_SHARE}/icons/tabler/LICENSE
    DEPENDS ${DELVANE_ICON_SET}/LICENSE)
  list(APPEND delvane_icon_outputs ${DELVANE_SHARE}/icons/tabler/LICENSE)
endif()
add_custom_target(delvane_icons ALL DEPENDS ${delvane_icon_outputs})
add_dependencies(delvane_resources delvane_icons)
