# The emoji short code table of the Markdown renderer, made from the emoji data package.
set(VOPA_EMOJI_JSON /usr/share/nodejs/node-emoji/lib/emoji.json)
set(VOPA_EMOJI_TABLE ${CMAKE_BINARY_DIR}/generated/vopa_emoji_shortcodes.inc)
add_custom_command(OUTPUT ${VOPA_EMOJI_TABLE}
  COMMAND python3 ${CMAKE_SOURCE_DIR}/scripts/make-emoji-table.py ${VOPA_EMOJI_JSON} ${VOPA_EMOJI_TABLE}
  DEPENDS ${VOPA_EMOJI_JSON} ${CMAKE_SOURCE_DIR}/scripts/make-emoji-table.py
  COMMENT "Generating the emoji short code table")
add_custom_target(vopa_emoji_table DEPENDS ${VOPA_EMOJI_TABLE})
add_dependencies(vopa_ui vopa_emoji_table)
target_include_directories(vopa_ui PRIVATE ${CMAKE_BINARY_DIR}/generated)
set_source_files_properties(source/library_widgets/vopaMarkDown.cpp PROPERTIES OBJECT_DEPENDS ${VOPA_EMOJI_TABLE})
