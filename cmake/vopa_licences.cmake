# The licence registry of the open-source licence page, made from the libraries vopa_ui links.
find_file(VOPA_NLOHMANN_JSON_HEADER nlohmann/json.hpp)
set(VOPA_LICENCE_REGISTRY ${CMAKE_BINARY_DIR}/licences/registry.txt)
set(VOPA_LICENCE_FILES
  $<TARGET_FILE:Qt6::Core> $<TARGET_FILE:Qt6::Gui> $<TARGET_FILE:Qt6::Network> $<TARGET_FILE:Qt6::Sql>
  $<TARGET_FILE:Qt6::Widgets> $<TARGET_FILE:Qt6::Svg> $<TARGET_FILE:Qt6::WebSockets>
  $<TARGET_FILE:Qt6::Multimedia> $<TARGET_FILE:Qt6::Pdf>
  $<TARGET_FILE:QCoro6::Core> $<TARGET_FILE:QCoro6::Network> $<TARGET_FILE:QCoro6::WebSockets>
  ${VOPA_NLOHMANN_JSON_HEADER} ${SQLite3_LIBRARIES} ${ZLIB_LIBRARIES}
  ${GUMBO_LINK_LIBRARIES} ${QRENCODE_LINK_LIBRARIES}
  ${QPDF_LINK_LIBRARIES} ${XLSXWRITER_LINK_LIBRARIES} ${LIBZIP_LINK_LIBRARIES} ${VOPA_EXPORT_FONT})
add_custom_command(
  OUTPUT ${VOPA_LICENCE_REGISTRY}
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/gen-licence-registry.sh ${VOPA_LICENCE_REGISTRY} ${VOPA_LICENCE_FILES}
  DEPENDS ${CMAKE_SOURCE_DIR}/scripts/gen-licence-registry.sh
  COMMENT "Collecting the licences of the linked libraries"
  VERBATIM)
set_source_files_properties(${VOPA_LICENCE_REGISTRY} PROPERTIES GENERATED TRUE)
qt_add_resources(vopa_ui "vopa_licences" PREFIX "/licences" BASE ${CMAKE_BINARY_DIR}/licences
  FILES ${VOPA_LICENCE_REGISTRY})
