#include "reports/PdfReport.h"

#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <cstdio>

#include "analysis/AnalysisText.h"
#include "core/DateFormatter.h"
#include "core/localtime.h"
#include "core/mytamsel.h"
#include "core/textcodec.h"
#include "logger/DataSetClock.h"

namespace {
constexpr qreal kPageWidth = kReportPageWidth;
constexpr qreal kPageHeight = kReportPageHeight;
constexpr int kSamplesPerPage = 120;
constexpr int kRowsPerGroup = 60;

// The layout is measured from the bottom-left corner with y upwards, as the printed page is
// described; Qt paints from the top left. A box (x, y, w, h) keeps its bottom edge at y.
QRectF box(qreal x, qreal y, qreal w, qreal h) {
    return QRectF(x, kPageHeight - y - h, w, h);
}
qreal flipY(qreal y) {
    return kPageHeight - y;
}

// Sizes are in page units (points), whatever the resolution of the device: the same drawing goes
// into the PDF file at 72 units an inch and, scaled, onto a printer's page.
QFont reportFont(int points) {
    QFont f;
    // Latin text in Helvetica or the face that stands in for it with the same metrics (Qt does not
    // follow the system's font aliases); the Chinese face only for the characters the others lack.
    f.setFamilies({QStringLiteral("Helvetica"), QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                   QStringLiteral("Nimbus Sans"), QStringLiteral("TeX Gyre Heros"), QStringLiteral("Arial"),
                   QStringLiteral("WenQuanYi Micro Hei")});
    f.setPixelSize(points);
    return f;
}

// Text starts at the box's top-left corner and wraps inside the box, breaking a word that is wider
// than the box.
QTextOption boxOption() {
    QTextOption o(Qt::AlignLeft | Qt::AlignTop);
    o.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return o;
}

class Writer {
public:
    Writer(QPainter &p, const ReportData &d, int tempCount, int humiCount)
        : p(p), data(d), st(*d.status), dev(*d.dev), fmt(d.datePattern), picture(d.tmpplotFile),
          tempCount(tempCount), humiCount(humiCount) {
        fahr = status::fahrenheit(st);
        unit = fahr ? QStringLiteral("°F") : QStringLiteral("°C");
        f12 = reportFont(12);
        f16 = reportFont(16);
        f8 = reportFont(8);
    }

    void firstPage();
    void dataPage(int k);

private:
    QString timeAt(long long offset) const { return fmt.format(dataclock::timeAfterFirst(dev, offset)); }
    // Only whole lines that fit the box's height are drawn.
    void text(const QRectF &r, const QString &s) {
        if (s.isEmpty())
            return;
        QTextLayout layout(s, p.font(), p.device());
        layout.setTextOption(option);
        layout.beginLayout();
        int fitting = 0;
        qreal y = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(r.width());
            if (y + line.height() > r.height())
                break;
            line.setPosition(QPointF(0, y));
            y += line.height();
            ++fitting;
        }
        layout.endLayout();
        for (int i = 0; i < fitting; ++i)
            layout.lineAt(i).draw(&p, r.topLeft());
    }
    void row(qreal y, const char *labelKey, const QString &value) {
        text(box(85, y, 200, 50), msg(labelKey));
        text(box(405, y, 200, 50), value);
    }
    void userText();
    void analysisFigures();
    void footer(int page) {
        p.setFont(f8);
        text(box(291, 10, 59, 12), msgf("msg157", {page}));
    }
    void sample(int s, qreal y, qreal xNum, qreal xTime, qreal xTemp, qreal xHumi, qreal wHumi);

    QPainter &p;
    const ReportData &data;
    const status_response &st;
    const tamseldevice &dev;
    DateFormatter fmt;
    QString picture;
    int tempCount, humiCount;
    bool fahr = false;
    QString unit;
    QFont f8, f12, f16;
    const QString failure = msg("msg187");
    const QTextOption option = boxOption();
};

void Writer::userText() {
    const QByteArray bytes = fieldBytes(st.userinf, 100);
    if (bytes.size() <= 50 && !bytes.contains(' ')) {
        p.setFont(f12);
        text(box(405, 704, 200, 50), fromGB18030(bytes));
        return;
    }
    // The small form: four lines of 25 bytes, one more when the 25 would end inside a two-byte
    // character (an odd number of high bytes).
    p.setFont(f8);
    int pos = 0;
    for (int line = 0; line < 4 && pos < bytes.size(); ++line) {
        int n = 25;
        int high = 0;
        for (int i = pos; i < pos + 25 && i < bytes.size(); ++i)
            if (static_cast<uint8_t>(bytes[i]) >= 128)
                ++high;
        if (high % 2)
            n = 26;
        text(box(405, 704 - 10 * line, 200, 50), fromGB18030(bytes.mid(pos, n)));
        pos += n;
    }
}

void Writer::firstPage() {
    const int model = status::modelCode(st);
    if (const char *key = status::modelNameKey(model)) {
        p.setFont(f16);
        text(box(leadingInt(msg("msg180")), 728, 530, 50), msg(key));
    }

    p.setFont(f12);
    text(box(85, 704, 200, 50), msg("msg137"));
    userText();
    p.setFont(f12);
    row(664, "msg138", QString::fromLatin1(fieldBytes(st.productinf, 10)));
    row(644, "msg139", tsformat(QStringLiteral("%02d:%02d:%02d HH:MM:SS"), {st.iHour1, st.iMin1, st.iSecs1}));
    row(624, "msg140", tsformat(QStringLiteral("%d.%d H"), {st.iDelay >> 4, (st.iDelay & 0x0F) ? 5 : 0}));
    row(604, "msg141", QString::number(dev.iDowntempCount));
    if (const auto s = downloadShortfall(dev, data.check)) {
        // "N of M records": the count as it stands, what the logger announced after it, in red.
        const qreal after = QFontMetricsF(f12, p.device()).horizontalAdvance(QString::number(s->received));
        p.setPen(Qt::red);
        // One line: the box ends where the next row's text begins.
        text(box(405 + after + 4, 634, 203 - after - 4, 20), msgf("msg301", {s->announced}));
        p.setPen(Qt::black);
    }
    const QString degrees = QStringLiteral("%3.1f %@");
    row(584, "msg142", tsformat(degrees, {dev.imaxtemp * 0.1, unit}));
    row(564, "msg143", tsformat(degrees, {dev.imintemp * 0.1, unit}));
    row(544, "msg144", tsformat(degrees, {dev.ipjtemp * 0.1, unit}));
    row(524, "msg145", tsformat(degrees, {status::limitInUnit(st, status::upTemp(st)) * 0.1, unit}));
    row(504, "msg146", tsformat(degrees, {status::limitInUnit(st, status::downTemp(st)) * 0.1, unit}));
    // Without humidity samples the summary fields still hold an earlier logger's humidity.
    const bool humid = status::hasHumidityFields(model) && humiCount > 0;
    auto humidity = [&](int tenths) {
        return humid ? tsformat(QStringLiteral("%3.1f %%RH"), {tenths * 0.1}) : QStringLiteral("   ");
    };
    row(484, "msg147", humidity(dev.imaxhumi));
    row(464, "msg148", humidity(dev.iminhumi));
    row(444, "msg149", humidity(dev.ipjhumi));
    row(424, "msg150", humidity(status::upHumiUnsigned(st)));
    row(404, "msg151", humidity(status::downHumiUnsigned(st)));
    row(384, "msg152", timeAt(0));
    row(364, "msg153", fmt.format(dataclock::lastDownloadedSample(dev)));
    row(344, "msg154", fmt.pattern());
    row(324, "msg155", unit);
    row(304, "msg156", QStringLiteral("%RH"));

    const QImage img = picture.isEmpty() ? QImage() : QImage(picture);
    if (!img.isNull()) {
        const qreal w = img.width() * 4.0 / 10.0;
        const qreal h = img.height() * 4.0 / 6.0;
        p.drawImage(box(62, 50, w, h), img);
    }
    analysisFigures();
    footer(1);
}

// In the free column right of the short summary values, and the digest in the strip under the
// picture: the first page keeps its own layout and the report its page count.
void Writer::analysisFigures() {
    QFont small = reportFont(6);
    p.setFont(small);
    const QStringList lines = analysisLines(st, dev, data.activation, fmt);
    text(box(472, 398, 134, 166), lines.join(QChar(QChar::LineSeparator)));
    p.setFont(reportFont(7));
    text(box(62, 28, 482, 20), digestLine(st, dev, data.check, false));
}

void Writer::dataPage(int k) {
    p.setPen(QPen(Qt::black, 1));
    for (int i = 0; i <= 61; ++i)
        p.drawLine(QPointF(12, flipY(762 - 12 * i)), QPointF(600, flipY(762 - 12 * i)));
    for (qreal x : {12, 54, 184, 241, 309, 351, 481, 538, 600})
        p.drawLine(QPointF(x, flipY(762)), QPointF(x, flipY(30)));

    p.setFont(f8);
    const QString tempHead = msg(fahr ? "msg159" : "msg160");
    for (qreal dx : {0, 297}) {
        text(box(15 + dx, 750, 39, 12), msg("msg138"));
        text(box(57 + dx, 750, 127, 12), msg("msg158"));
        text(box(187 + dx, 750, 54, 12), tempHead);
    }
    text(box(244, 750, 65, 12), msg("msg161"));
    text(box(541, 750, 59, 12), msg("msg161"));
    footer(k + 2);

    for (int r = 0; r < kRowsPerGroup; ++r) {
        const qreal y = 738 - 12 * r;
        const int s = kSamplesPerPage * k + r;
        if (s < tempCount)
            sample(s, y, 15, 57, 187, 244, 65);
        if (s + kRowsPerGroup < tempCount)
            sample(s + kRowsPerGroup, y, 312, 354, 484, 541, 59);
    }
}

void Writer::sample(int s, qreal y, qreal xNum, qreal xTime, qreal xTemp, qreal xHumi, qreal wHumi) {
    static const QColor red(255, 0, 0), green(0, 255, 0), blue(0, 0, 255);
    text(box(xNum, y, 39, 12), QString::asprintf("%5d", s + 1));
    text(box(xTime, y, 127, 12), fmt.format(dataclock::sampleTime(dev, s)));

    // "%3.1f", with a point whatever the C locale says.
    auto value = [&](float v) { return v * 0.1 >= 800.0 ? failure : QString::number(v * 0.1, 'f', 1); };
    double up = status::upTemp(st), down = status::downTemp(st);
    if (fahr) {
        up = up * 1.8 + 320;
        down = down * 1.8 + 320;
    }
    const float t = dev.temp[s];
    p.setPen(t >= up || t <= down ? red : green);
    text(box(xTemp, y, 54, 12), value(t));
    p.setPen(Qt::black);

    if (humiCount > 0 && s < humiCount) {
        const float h = dev.humi[s];
        p.setPen(h >= status::upHumiSigned(st) || h <= status::downHumiSigned(st) ? red : blue);
        text(box(xHumi, y, wHumi, 12), value(h));
        p.setPen(Qt::black);
    } else {
        text(box(xHumi, y, wHumi, 12), QStringLiteral("   "));
    }
}
} // namespace

bool paintPdfReport(QPainter &p, const ReportData &data, int temp_count, int humi_count,
                    const std::function<bool(int page, int pages)> &startPage) {
    if (!data.status || !data.dev)
        return false;
    temp_count = std::clamp(temp_count, 0, tamseldevice::kCapacity);
    humi_count = std::clamp(humi_count, 0, tamseldevice::kCapacity);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::LosslessImageRendering); // the curve picture is line art
    Writer w(p, data, temp_count, humi_count);
    const int dataPages = (temp_count + kSamplesPerPage - 1) / kSamplesPerPage;
    if (!startPage(0, dataPages + 1))
        return false;
    w.firstPage();
    for (int k = 0; k < dataPages; ++k) {
        if (!startPage(k + 1, dataPages + 1))
            return false;
        w.dataPage(k);
    }
    return true;
}

bool writePdfReport(const QString &path, const ReportData &data, int temp_count, int humi_count,
                    const PdfProgress &progress) {
    if (!data.status || !data.dev)
        return false;
    // The writer gives no word of a failed write: the file it writes into does.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QPdfWriter pdf(&file);
    pdf.setResolution(72);
    pdf.setPageSize(
        QPageSize(QSizeF(kPageWidth, kPageHeight), QPageSize::Point, QString(), QPageSize::ExactMatch));
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    pdf.setTitle(QStringLiteral("My PDF File"));
    pdf.setCreator(QStringLiteral("My Name"));

    QPainter p;
    if (!p.begin(&pdf))
        return false;
    paintPdfReport(p, data, temp_count, humi_count, [&](int page, int pages) {
        if (progress)
            progress(page, pages);
        return page == 0 || pdf.newPage();
    });
    return p.end() && file.flush() && file.error() == QFileDevice::NoError;
}

bool writePdfReportFile(const QString &path, const ReportData &data, int temp_count, int humi_count,
                        const PdfProgress &progress) {
    const QString part = path + QStringLiteral(".part");
    if (!writePdfReport(part, data, temp_count, humi_count, progress)) {
        QFile::remove(part);
        return false;
    }
    if (std::rename(QFile::encodeName(part).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(part);
        return false;
    }
    return true;
}
