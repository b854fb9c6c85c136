# The workbook report in Office Open XML (.xlsx), written through libxlsxwriter: numbers as numbers,
# times as date-times.
add_library(tamselxlsx STATIC ${CMAKE_CURRENT_LIST_DIR}/XlsxReport.cpp)
target_link_libraries(tamselxlsx PUBLIC tamselanalysis tamselcore tamsellogger Qt6::Gui PRIVATE PkgConfig::XLSXWRITER)
