/*
 * Collects sheets, fonts, formats, text cells and one picture in memory and turns them into a
 * BIFF8 stream. Handles are positions in the vectors, and the setters check them before storing
 * anything. writeStr() puts the text in the shared table and leaves a cell with its index.
 * workbookStream() sorts the cells and drops overwritten ones, writes the globals, which need the
 * final cell count, and then appends each sheet after patching its start position into the
 * globals.
 */
#include "reports/xls/XlsWorkbook.h"

#include <QFile>
#include <algorithm>

#include "reports/xls/BiffBuffer.h"
#include "reports/xls/CompoundFile.h"
#include "reports/xls/OfficeArt.h"

namespace xls {

namespace {
namespace rec {
constexpr unsigned Bof = 0x0809;
constexpr unsigned Eof = 0x000A;
constexpr unsigned Codepage = 0x0042;
constexpr unsigned Window1 = 0x003D;
constexpr unsigned Font = 0x0031;
constexpr unsigned Xf = 0x00E0;
constexpr unsigned Style = 0x0293;
constexpr unsigned BoundSheet = 0x0085;
constexpr unsigned MsoDrawingGroup = 0x00EB;
constexpr unsigned Continue = 0x003C;
constexpr unsigned WsBool = 0x0081;
constexpr unsigned DefColWidth = 0x0055;
constexpr unsigned ColInfo = 0x007D;
constexpr unsigned Dimensions = 0x0200;
constexpr unsigned LabelSst = 0x00FD;
constexpr unsigned MsoDrawing = 0x00EC;
constexpr unsigned Obj = 0x005D;
constexpr unsigned Window2 = 0x023E;
} // namespace rec

constexpr int kBuiltInXfs = 16; // 0-14 style XFs, 15 the default cell XF
constexpr int kDefaultCellXf = 15;
constexpr int kDefaultFonts = 4;
constexpr int kDefaultColumnChars = 8;
constexpr int kDefaultColumnPixels = 64; // 8 characters: 8 × 7 + 5, rounded up to a multiple of 8
constexpr int kDefaultRowPixels = 17;    // 12.75 points
constexpr int kMinimumStream = 4096;     // shorter Workbook streams are padded with zeros

void bof(BiffBuffer &b, unsigned type) {
    const qsizetype at = b.beginRecord(rec::Bof);
    b.u16(0x0600); // BIFF8
    b.u16(type);
    b.u16(0x0DBB); // build
    b.u16(0x07CC); // year
    b.u32(0);      // file history
    b.u32(6);      // lowest BIFF version that can read the file
    b.endRecord(at);
}

void font(BiffBuffer &b, int colourIndex) {
    const qsizetype at = b.beginRecord(rec::Font);
    b.u16(200); // 10 points in twips
    b.u16(0);   // no italic, strike-out, outline
    b.u16(static_cast<unsigned>(colourIndex));
    b.u16(400); // normal weight
    b.u16(0);   // no super-/subscript
    b.u8(0);    // no underline
    b.u8(0);    // family
    b.u8(0);    // character set
    b.u8(0);
    b.shortString(QStringLiteral("Arial"));
    b.endRecord(at);
}

void xf(BiffBuffer &b, int fontIndex, unsigned typeFlags, unsigned usedAttributes, int foreground) {
    const qsizetype at = b.beginRecord(rec::Xf);
    b.u16(static_cast<unsigned>(fontIndex));
    b.u16(0); // number format "General"
    b.u16(typeFlags);
    // Aligned top: the report's texts end in a carriage return, and a reader that breaks the line
    // there would show only the empty second line of a bottom-aligned cell.
    b.u8(0x00);
    b.u8(0);
    b.u8(0);
    b.u8(usedAttributes);
    b.u32(0); // no borders
    b.u32(0); // no fill pattern
    // The low seven bits hold the foreground colour, the bits above them the background: 0x40 and
    // 0x41 give 0x0040 | 0x2080 = 0x20C0.
    b.u16((static_cast<unsigned>(foreground) & 0x7F) | (colour::SystemBackground << 7));
    b.endRecord(at);
}
} // namespace

// Also returns -1 once there are 255 sheets. The -1 may be passed on: writeStr(), setCol() and
// setPicture() turn it away with false.
int XlsWorkbook::addSheet(const QString &name) {
    static const QString forbidden = QStringLiteral("[]:*?/\\");
    if (name.isEmpty() || name.size() > 31 || m_sheets.size() >= 255)
        return -1;
    for (QChar c : name)
        if (forbidden.contains(c))
            return -1;
    m_sheets.push_back(Sheet{name, {}, {}});
    return static_cast<int>(m_sheets.size()) - 1;
}

int XlsWorkbook::addFont() {
    m_fonts.push_back(Font{});
    return static_cast<int>(m_fonts.size()) - 1;
}

// An unknown handle is ignored, and the caller is not told.
void XlsWorkbook::setFontColor(int font, int paletteIndex) {
    if (font >= 0 && font < static_cast<int>(m_fonts.size()))
        m_fonts[font].colour = paletteIndex;
}

int XlsWorkbook::addFormat() {
    m_formats.push_back(Format{});
    return static_cast<int>(m_formats.size()) - 1;
}

// Both handles must exist already, so a font is added before it is given to a format. Its colour
// may still change afterwards, because the format keeps the handle and fonts are written only with
// the stream.
void XlsWorkbook::setFormatFont(int format, int font) {
    if (format >= 0 && format < static_cast<int>(m_formats.size()) && font >= 0 &&
        font < static_cast<int>(m_fonts.size()))
        m_formats[format].font = font;
}

void XlsWorkbook::setPatternForegroundColor(int format, int paletteIndex) {
    if (format >= 0 && format < static_cast<int>(m_formats.size()))
        m_formats[format].pattern = paletteIndex;
}

bool XlsWorkbook::writeStr(int sheet, int row, int col, const QString &text, int format) {
    if (sheet < 0 || sheet >= sheetCount() || row < 0 || row >= kMaxRows || col < 0 || col >= kMaxColumns)
        return false;
    // An unknown format does not fail the write; the cell gets the default XF. Format 0 becomes XF
    // 16, the first one after the built-in ones.
    const bool formatted = format >= 0 && format < static_cast<int>(m_formats.size());
    const int xfIndex = formatted ? kBuiltInXfs + format : kDefaultCellXf;
    // The running write number later decides which of several writes to one cell wins. A replaced
    // text stays in the shared table, since other cells may use the same entry.
    m_sheets[sheet].cells.push_back(Cell{static_cast<uint32_t>(row), static_cast<uint16_t>(col),
                                         static_cast<uint16_t>(xfIndex), m_strings.add(text), m_writes++});
    return true;
}

// Converts whole pixels to 1/256 of a 7-pixel character: 10 characters are 75 pixels, and 75 × 256
// / 7 is cut to 2742. The cap keeps the value within the u16 of COLINFO.
int XlsWorkbook::storedWidth(double width) {
    if (width <= 0)
        return 0;
    return std::min(65535, static_cast<int>(pixelWidth(width) * 256 / 7));
}

// Zero or less gives 0 and not the 5 pixels of padding. 8.43 characters give 59.01 + 5, cut to 64,
// the same as the default column.
int XlsWorkbook::pixelWidth(double width) {
    if (width <= 0)
        return 0;
    return static_cast<int>(width * 7 + 5);
}

bool XlsWorkbook::setCol(int sheet, int first, int last, double width) {
    if (sheet < 0 || sheet >= sheetCount() || first < 0 || last < first || last >= kMaxColumns)
        return false;
    // A later call replaces earlier widths column by column; writeSheet() joins equal neighbours
    // again.
    for (int c = first; c <= last; ++c)
        m_sheets[sheet].widths[c] = width;
    return true;
}

// The sheet must exist, as it is not checked here. A column without a width of its own counts with
// the default pixels.
int XlsWorkbook::columnPixels(int sheet, int col) const {
    const auto &w = m_sheets[sheet].widths;
    const auto it = w.find(col);
    return it == w.end() ? kDefaultColumnPixels : pixelWidth(it->second);
}

int XlsWorkbook::addPicture(const QString &pngPath) {
    if (!m_png.isEmpty())
        return -1;
    QFile f(pngPath);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray png = f.readAll();
    int w = 0, h = 0;
    if (!officeart::pngSize(png, &w, &h))
        return -1;
    // Stored only after the header was accepted, so a failed call leaves the object unchanged and
    // another file can be tried.
    m_png = png;
    m_pngWidth = w;
    m_pngHeight = h;
    return 0;
}

// A second successful call moves the picture, as there is one placement. Until the first one
// m_placement.sheet is -1, which keeps the drawing records out of the stream even when a picture
// was added.
bool XlsWorkbook::setPicture(int sheet, int row, int col, int picture, double scale) {
    if (picture != 0 || m_png.isEmpty() || sheet < 0 || sheet >= sheetCount() || row < 0 || row >= kMaxRows ||
        col < 0 || col >= kMaxColumns || scale <= 0)
        return false;
    m_placement = Placement{sheet, row, col, scale};
    return true;
}

// sheetOffsetAt receives one position per sheet, in sheet order: where the placeholder for the
// start of that sheet stands in g.
void XlsWorkbook::writeGlobals(BiffBuffer &g, std::vector<qsizetype> &sheetOffsetAt,
                               uint32_t cellCount) const {
    bof(g, 0x0005);
    qsizetype at = g.beginRecord(rec::Codepage);
    g.u16(1200); // UTF-16
    g.endRecord(at);

    at = g.beginRecord(rec::Window1);
    g.u16(0x0168);
    g.u16(0x001E);
    g.u16(0x4000);
    g.u16(0x2000);
    g.u16(0x0038); // horizontal and vertical scroll bars, sheet tabs
    g.u16(0);      // active sheet
    g.u16(0);      // first visible tab
    g.u16(1);      // selected sheets
    g.u16(0x0258); // tab bar width ratio
    g.endRecord(at);

    // The defaults take the indexes 0 to 3 and 4 is skipped, so the first added font, written
    // fifth, is referred to as 5.
    for (int i = 0; i < kDefaultFonts; ++i)
        font(g, colour::Automatic);
    for (const Font &f : m_fonts)
        font(g, f.colour);

    // Normal style, fourteen more style XFs, the default cell XF, then ours.
    xf(g, 0, 0xFFF5, 0x00, colour::SystemForeground);
    for (int i = 1; i < 15; ++i)
        xf(g, 0, 0xFFF5, 0xF4, colour::SystemForeground);
    xf(g, 0, 0x0001, 0x00, colour::SystemForeground);
    for (const Format &f : m_formats) {
        const int fontIndex = f.font < 0 ? 0 : fontRecordIndex(f.font);
        // Font and pattern attributes are this format's own.
        xf(g, fontIndex, 0x0001, 0x48, f.pattern);
    }

    at = g.beginRecord(rec::Style);
    g.u16(0x8000); // built-in style on XF 0
    g.u8(0);       // Normal
    g.u8(0xFF);
    g.endRecord(at);

    for (const Sheet &s : m_sheets) {
        at = g.beginRecord(rec::BoundSheet);
        // Taken after the record header, so that it points at the four-byte field itself.
        sheetOffsetAt.push_back(g.size());
        g.u32(0); // the sheet's BOF position, patched when known
        g.u8(0);  // visible
        g.u8(0);  // worksheet
        g.shortString(s.name);
        g.endRecord(at);
    }

    if (m_placement.sheet >= 0) {
        // The first two chunks go in MSODRAWINGGROUP records, the rest in CONTINUE.
        const QByteArray group = officeart::drawingGroup(m_png);
        int chunk = 0;
        // A group of 20000 bytes is cut into 8224, 8224 and 3552 bytes, and only the third piece
        // is a CONTINUE record.
        for (qsizetype pos = 0; pos < group.size(); pos += BiffBuffer::kMaxRecordBody, ++chunk)
            g.record(chunk < 2 ? rec::MsoDrawingGroup : rec::Continue,
                     group.mid(pos, BiffBuffer::kMaxRecordBody));
    }

    // The globals start the stream, so positions in g are already absolute and the base is 0.
    m_strings.write(g, 0, cellCount);
    g.record(rec::Eof, {});
}

// The cells must be sorted by row and hold one entry per position, as workbookStream() prepares
// them.
void XlsWorkbook::writeSheet(BiffBuffer &s, int index, const std::vector<Cell> &cells) const {
    const Sheet &sheet = m_sheets[index];
    bof(s, 0x0010);
    qsizetype at = s.beginRecord(rec::WsBool);
    s.u16(0x04C1);
    s.endRecord(at);
    at = s.beginRecord(rec::DefColWidth);
    s.u16(kDefaultColumnChars);
    s.endRecord(at);

    // One COLINFO per run of neighbouring columns of the same width.
    for (auto it = sheet.widths.begin(); it != sheet.widths.end();) {
        const int first = it->first;
        const double w = it->second;
        int last = first;
        auto next = std::next(it);
        // The map runs in column order, so a gap or another width ends the run: the same width on
        // columns 0 to 2 and 4 gives two records, 0-2 and 4-4.
        while (next != sheet.widths.end() && next->first == last + 1 && next->second == w) {
            last = next->first;
            ++next;
        }
        at = s.beginRecord(rec::ColInfo);
        s.u16(static_cast<unsigned>(first));
        s.u16(static_cast<unsigned>(last));
        s.u16(static_cast<unsigned>(storedWidth(w)));
        s.u16(kDefaultCellXf);
        s.u16(0x0002);
        s.u16(0);
        s.endRecord(at);
        it = next;
    }

    uint32_t firstRow = 0, lastRow = 0;
    unsigned firstCol = 0, lastCol = 0;
    // The upper bounds are one past the last used row and column: cells in rows 2 to 5 give 2 and
    // 6. Rows come from the ends of the sorted list, but columns need a look at every cell. An
    // empty sheet keeps four zeros.
    if (!cells.empty()) {
        firstRow = cells.front().row;
        lastRow = cells.back().row + 1;
        firstCol = kMaxColumns;
        for (const Cell &c : cells) {
            firstCol = std::min<unsigned>(firstCol, c.col);
            lastCol = std::max<unsigned>(lastCol, c.col + 1u);
        }
    }
    at = s.beginRecord(rec::Dimensions);
    s.u32(firstRow);
    s.u32(lastRow);
    s.u16(firstCol);
    s.u16(lastCol);
    s.u16(0);
    s.endRecord(at);

    for (const Cell &c : cells) {
        s.u16(rec::LabelSst);
        // The body is fixed at 2 + 2 + 2 + 4 bytes, so the length is written at once and needs no
        // patching.
        s.u16(10);
        s.u16(c.row);
        s.u16(c.col);
        s.u16(c.xf);
        s.u32(c.sst);
    }

    if (m_placement.sheet == index) {
        const double scale = m_placement.scale;
        // The scaled size is cut to whole pixels. A picture of 401 × 341 at scale 0.5 counts as
        // 200 × 170: from column 0 with default widths it spans three columns and 8 pixels, and
        // ten rows down.
        const auto anchor = officeart::anchorFor(
            m_placement.row, m_placement.col, static_cast<int>(m_pngWidth * scale),
            static_cast<int>(m_pngHeight * scale), [&](int col) { return columnPixels(index, col); },
            kDefaultRowPixels);
        s.record(rec::MsoDrawing, officeart::drawing(anchor));
        s.record(rec::Obj, officeart::pictureObject());
    }

    at = s.beginRecord(rec::Window2);
    s.u16(index == 0 ? 0x06B6 : 0x00B6); // the first sheet is the selected, active one
    s.u16(0);                            // top row
    s.u16(0);                            // left column
    s.u16(0x40);                         // grid line colour
    s.u16(0);
    s.u16(0);
    s.u16(0);
    s.u32(0);
    s.endRecord(at);
    s.record(rec::Eof, {});
}

QByteArray XlsWorkbook::workbookStream() const {
    // Cells in row order; of several writes to one cell the last one counts.
    std::vector<std::vector<Cell>> sorted(m_sheets.size());
    uint32_t cellCount = 0;
    for (size_t i = 0; i < m_sheets.size(); ++i) {
        // Works on a copy, so the sheet keeps its writes and the stream can be built again later.
        std::vector<Cell> cells = m_sheets[i].cells;
        std::sort(cells.begin(), cells.end(), [](const Cell &a, const Cell &b) {
            if (a.row != b.row)
                return a.row < b.row;
            if (a.col != b.col)
                return a.col < b.col;
            // std::sort is not stable, so the write number is compared too; it leaves writes to
            // one cell in the order they were made.
            return a.order < b.order;
        });
        std::vector<Cell> &out = sorted[i];
        out.reserve(cells.size());
        for (size_t k = 0; k < cells.size(); ++k) {
            // A cell is skipped when the next one has the same place: of the write numbers 3, 7
            // and 9 only 9 stays.
            if (k + 1 < cells.size() && cells[k + 1].row == cells[k].row && cells[k + 1].col == cells[k].col)
                continue;
            out.push_back(cells[k]);
        }
        // Counted after the duplicates are gone, so that the total in the SST matches the LABELSST
        // records written.
        cellCount += static_cast<uint32_t>(out.size());
    }

    BiffBuffer stream;
    std::vector<qsizetype> sheetOffsetAt;
    writeGlobals(stream, sheetOffsetAt, cellCount);
    for (size_t i = 0; i < m_sheets.size(); ++i) {
        // The sheet's BOF is the next thing appended, so the present size is its position; the
        // patch has to come before writeSheet().
        stream.patchU32(sheetOffsetAt[i], static_cast<uint32_t>(stream.size()));
        writeSheet(stream, static_cast<int>(i), sorted[i]);
    }
    // An OLE2 file keeps streams shorter than 4096 bytes in its mini stream; zeros after the last
    // EOF keep this one out of it.
    if (stream.size() < kMinimumStream)
        stream.zeros(static_cast<int>(kMinimumStream - stream.size()));
    return stream.data();
}

// Builds the whole stream anew on each call and changes nothing in the object, so more cells can
// be written and saved afterwards.
bool XlsWorkbook::save(const QString &path) const {
    return writeCompoundFile(path, "Workbook", workbookStream());
}

} // namespace xls
