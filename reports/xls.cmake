# The Excel report: a small BIFF8 workbook writer of our own (records in reports/xls/, the OLE2
# container through libgsf) and the report that fills it from the data set.
add_library(tamselxls STATIC
  ${CMAKE_CURRENT_LIST_DIR}/xls/BiffBuffer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/xls/SharedStringTable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/xls/OfficeArt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/xls/CompoundFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/xls/XlsWorkbook.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ExcelReport.cpp)
target_link_libraries(tamselxls PUBLIC tamselproof tamselanalysis tamselcore tamsellogger Qt6::Core PRIVATE PkgConfig::GSF)
