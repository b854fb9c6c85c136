#include "reports/xls/OfficeArt.h"

#include <QCryptographicHash>
#include <algorithm>

#include "reports/xls/BiffBuffer.h"

namespace xls::officeart {

namespace {
// Record header: version in bits 0-3, instance in bits 4-15, type, body length.
void header(BiffBuffer &b, unsigned version, unsigned instance, unsigned type, uint32_t length) {
    b.u16((version & 0xF) | (instance << 4));
    b.u16(type);
    b.u32(length);
}

void property(BiffBuffer &b, unsigned id, uint32_t value) {
    b.u16(id);
    b.u32(value);
}

constexpr unsigned kDggContainer = 0xF000;
constexpr unsigned kBStoreContainer = 0xF001;
constexpr unsigned kDgContainer = 0xF002;
constexpr unsigned kSpgrContainer = 0xF003;
constexpr unsigned kSpContainer = 0xF004;
constexpr unsigned kDgg = 0xF006;
constexpr unsigned kBse = 0xF007;
constexpr unsigned kDg = 0xF008;
constexpr unsigned kSpgr = 0xF009;
constexpr unsigned kSp = 0xF00A;
constexpr unsigned kOpt = 0xF00B;
constexpr unsigned kClientAnchor = 0xF010;
constexpr unsigned kClientData = 0xF011;
constexpr unsigned kBlipPng = 0xF01E;
constexpr unsigned kSplitMenuColors = 0xF11E;

constexpr unsigned kBlipTypePng = 6;
constexpr unsigned kPngInstance = 0x6E0;
constexpr unsigned kPictureFrame = 75;
constexpr uint32_t kPatriarchId = 1024;
constexpr uint32_t kPictureId = 1025;
} // namespace

bool pngSize(const QByteArray &png, int *width, int *height) {
    static const char sig[] = "\x89PNG\r\n\x1a\n";
    if (png.size() < 24 || !png.startsWith(QByteArray(sig, 8)) || png.mid(12, 4) != "IHDR")
        return false;
    auto be32 = [&](int at) {
        const auto *p = reinterpret_cast<const unsigned char *>(png.constData() + at);
        return static_cast<int>((uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) |
                                p[3]);
    };
    *width = be32(16);
    *height = be32(20);
    return *width > 0 && *height > 0;
}

Anchor anchorFor(int row, int col, int width, int height, const std::function<int(int)> &colPixels,
                 int rowPixels) {
    Anchor a;
    a.col1 = static_cast<uint16_t>(col);
    a.row1 = static_cast<uint16_t>(row);
    int c = col;
    int left = width;
    while (c < 255 && left >= colPixels(c)) {
        left -= colPixels(c);
        ++c;
    }
    a.col2 = static_cast<uint16_t>(c);
    a.dx2 = static_cast<uint16_t>(std::min(1023, left * 1024 / std::max(1, colPixels(c))));
    const int rows = height / rowPixels;
    a.row2 = static_cast<uint16_t>(std::min(65535, row + rows));
    a.dy2 = static_cast<uint16_t>((height - rows * rowPixels) * 256 / rowPixels);
    return a;
}

QByteArray drawingGroup(const QByteArray &png) {
    const auto n = static_cast<uint32_t>(png.size());
    const QByteArray uid = QCryptographicHash::hash(png, QCryptographicHash::Md5);
    BiffBuffer b;
    header(b, 0xF, 0, kDggContainer, n + 159);

    header(b, 0, 0, kDgg, 24);
    b.u32(1026); // largest shape id + 1
    b.u32(2);    // id clusters + 1
    b.u32(2);    // shapes saved
    b.u32(1);    // drawings saved
    b.u32(1);    // cluster: drawing 1
    b.u32(2);    //          shapes used in it

    header(b, 0xF, 1, kBStoreContainer, n + 69);
    header(b, 2, kBlipTypePng, kBse, n + 61);
    b.u8(kBlipTypePng);
    b.u8(kBlipTypePng);
    b.bytes(uid);
    b.u16(0x00FF);
    b.u32(n + 25); // size of the blip record below, header included
    b.u32(1);      // references
    b.u32(0);      // offset in a delay stream: none
    b.u8(0);
    b.u8(0); // no name
    b.u8(0);
    b.u8(0);
    header(b, 0, kPngInstance, kBlipPng, n + 17);
    b.bytes(uid);
    b.u8(0xFF);
    b.bytes(png);

    header(b, 3, 3, kOpt, 18);
    property(b, 0x00BF, 0x00080008); // text: fit shape to text
    property(b, 0x0181, 0x08000009); // fill colour
    property(b, 0x01C0, 0x08000040); // line colour

    header(b, 0, 4, kSplitMenuColors, 16);
    b.u32(0x0800000D);
    b.u32(0x0800000C);
    b.u32(0x08000017);
    b.u32(0x100000F7);
    return b.data();
}

QByteArray drawing(const Anchor &a) {
    BiffBuffer b;
    header(b, 0xF, 0, kDgContainer, 156);
    header(b, 0, 1, kDg, 8);
    b.u32(2);          // shapes in the drawing
    b.u32(kPictureId); // last shape id

    header(b, 0xF, 0, kSpgrContainer, 132);
    header(b, 0xF, 0, kSpContainer, 40);
    header(b, 1, 0, kSpgr, 16);
    b.zeros(16);
    header(b, 2, 0, kSp, 8);
    b.u32(kPatriarchId);
    b.u32(0x0005); // group, patriarch

    header(b, 0xF, 0, kSpContainer, 76);
    header(b, 2, kPictureFrame, kSp, 8);
    b.u32(kPictureId);
    b.u32(0x0A00); // has anchor, has shape type
    header(b, 3, 3, kOpt, 18);
    property(b, 0x4104, 1);          // picture: blip store entry 1
    property(b, 0x01BF, 0x00010000); // fill style
    property(b, 0x03BF, 0x00080000); // group shape: print
    header(b, 0, 0, kClientAnchor, 18);
    b.u16(2); // move with the cells, do not size
    b.u16(a.col1);
    b.u16(a.dx1);
    b.u16(a.row1);
    b.u16(a.dy1);
    b.u16(a.col2);
    b.u16(a.dx2);
    b.u16(a.row2);
    b.u16(a.dy2);
    header(b, 0, 0, kClientData, 0);
    return b.data();
}

QByteArray pictureObject() {
    BiffBuffer b;
    b.u16(0x0015); // common object data
    b.u16(0x0012);
    b.u16(8);      // picture
    b.u16(1);      // object id
    b.u16(0x6011); // locked, print, automatic fill and line
    b.zeros(12);
    b.u16(0x0007); // clipboard format
    b.u16(2);
    b.u16(0xFFFF);
    b.u16(0x0008); // picture options
    b.u16(2);
    b.u16(0x0001); // automatic picture
    b.u16(0);      // end
    b.u16(0);
    return b.data();
}

} // namespace xls::officeart
