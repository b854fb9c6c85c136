#pragma once
// A small writer of Excel 97-2003 (BIFF8) workbooks: sheets of text cells, column widths, fonts with
// a palette colour, cell formats with a font and a pattern foreground colour, and one PNG picture on
// one sheet. The workbook is kept in memory and written at save() as the "Workbook" stream of an OLE2
// compound file. An object is used by one thread at a time; separate objects share nothing.
//
// Record layout written (globals, then one substream per sheet):
//   BOF CODEPAGE WINDOW1 FONT×(4+n) XF×(16+n) STYLE BOUNDSHEET×s [MSODRAWINGGROUP] SST EXTSST EOF
//   BOF WSBOOL DEFCOLWIDTH COLINFO×c DIMENSIONS LABELSST×cells [MSODRAWING OBJ] WINDOW2 EOF
#include <QByteArray>
#include <QString>
#include <map>
#include <vector>

#include "reports/xls/SharedStringTable.h"

namespace xls {

// Default palette indexes used by callers.
namespace colour {
constexpr int Black = 8;
constexpr int Red = 10;
constexpr int Blue = 12;
constexpr int Green = 17;
constexpr int SystemForeground = 0x40;
constexpr int SystemBackground = 0x41;
constexpr int Automatic = 0x7FFF;
} // namespace colour

class XlsWorkbook {
public:
    static constexpr int kMaxRows = 65536;
    static constexpr int kMaxColumns = 256;

    XlsWorkbook() = default;

    // Index of a new sheet, or -1 when the name is empty, longer than 31 characters or holds one of
    // the characters []:*?/\ .
    int addSheet(const QString &name);
    int sheetCount() const { return static_cast<int>(m_sheets.size()); }

    // A new font (Arial 10, automatic colour); returns its handle.
    int addFont();
    void setFontColor(int font, int paletteIndex);

    // A new cell format (Normal font, no fill pattern); returns its handle.
    int addFormat();
    void setFormatFont(int format, int font);
    // The pattern foreground colour is stored with the format; with no fill pattern it is not painted.
    void setPatternForegroundColor(int format, int paletteIndex);

    // Writes a text cell (format -1: none). A second write to the same cell replaces the first.
    bool writeStr(int sheet, int row, int col, const QString &text, int format = -1);

    // Column width in characters as a spreadsheet's column-width field shows them: the stored
    // width is int(int(7w + 5) × 256 / 7), i.e. w characters of the 7-pixel digit plus 5 pixels of
    // padding (20 is stored as 5302 and drawn 145 pixels wide).
    bool setCol(int sheet, int first, int last, double width);

    // Reads a PNG file; returns the picture id (0) or -1 when the file is missing, is not a PNG or a
    // picture was added before.
    int addPicture(const QString &pngPath);
    // Places the picture with its top-left corner on a cell, at its pixel size times scale.
    bool setPicture(int sheet, int row, int col, int picture, double scale = 1.0);

    // The Workbook stream as save() writes it.
    QByteArray workbookStream() const;
    bool save(const QString &path) const;

    // Pixel width of a column as the picture anchor counts it.
    int columnPixels(int sheet, int col) const;
    static int storedWidth(double width);
    static int pixelWidth(double width);

private:
    struct Cell {
        uint32_t row;
        uint16_t col;
        uint16_t xf;
        uint32_t sst;
        uint32_t order;
    };
    struct Sheet {
        QString name;
        std::vector<Cell> cells;
        std::map<int, double> widths;
    };
    struct Font {
        int colour = colour::Automatic;
    };
    struct Format {
        int font = -1;
        int pattern = colour::SystemForeground;
    };
    struct Placement {
        int sheet = -1;
        int row = 0;
        int col = 0;
        double scale = 1.0;
    };

    static int fontRecordIndex(int font) { return font + 5; } // index 4 does not exist
    void writeGlobals(BiffBuffer &g, std::vector<qsizetype> &sheetOffsetAt, uint32_t cellCount) const;
    void writeSheet(BiffBuffer &s, int index, const std::vector<Cell> &cells) const;

    std::vector<Sheet> m_sheets;
    std::vector<Font> m_fonts;
    std::vector<Format> m_formats;
    SharedStringTable m_strings;
    uint32_t m_writes = 0;
    QByteArray m_png;
    int m_pngWidth = 0;
    int m_pngHeight = 0;
    Placement m_placement;
};

} // namespace xls
