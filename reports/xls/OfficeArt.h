#pragma once
// The drawing records that carry one PNG picture: the workbook's drawing group (blip store with the
// PNG) and a sheet's drawing (one picture frame anchored to cells), plus the OBJ record that follows
// the drawing. Shape ids, drawing id and blip index are fixed because a workbook holds one picture.
#include <QByteArray>
#include <cstdint>
#include <functional>

namespace xls::officeart {

// Two-cell anchor: top-left and bottom-right cell with offsets (dx in 1/1024 of the cell's width,
// dy in 1/256 of the row's height).
struct Anchor {
    uint16_t col1 = 0, dx1 = 0, row1 = 0, dy1 = 0;
    uint16_t col2 = 0, dx2 = 0, row2 = 0, dy2 = 0;
};

// Pixel size from the PNG header; false when the bytes are not a PNG.
bool pngSize(const QByteArray &png, int *width, int *height);

// The anchor of a picture of width × height pixels whose top-left corner is at (row, col): walks the
// size across the columns' pixel widths (colPixels) and rows of rowPixels each.
Anchor anchorFor(int row, int col, int width, int height, const std::function<int(int)> &colPixels,
                 int rowPixels);

// Body of the drawing group (MSODRAWINGGROUP and its continuations) holding the PNG.
QByteArray drawingGroup(const QByteArray &png);
// Body of the sheet's MSODRAWING record (164 bytes): one picture frame showing blip 1.
QByteArray drawing(const Anchor &anchor);
// Body of the OBJ record of the picture (38 bytes).
QByteArray pictureObject();

} // namespace xls::officeart
