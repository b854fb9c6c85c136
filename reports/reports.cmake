# Text and PDF report writers: plain Qt Core/Gui, usable from any thread.
add_library(tamselreports STATIC
  ${CMAKE_CURRENT_LIST_DIR}/TextReport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PdfReport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ReportFileName.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ReportInput.cpp)
target_link_libraries(tamselreports PUBLIC tamseldataset tamselanalysis tamselkeys tamselcore tamsellogger Qt6::Gui)

# The report commands of the main window and printing.
add_library(tamselreportsui STATIC
  ${CMAKE_CURRENT_LIST_DIR}/PdfPrinter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ReportCommands.cpp)
target_link_libraries(tamselreportsui PUBLIC tamselreports tamselxls tamselkeys tamselui Qt6::Widgets Qt6::Pdf Qt6::PrintSupport)
