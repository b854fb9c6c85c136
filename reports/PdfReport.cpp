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
#include <QTransform>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "analysis/AlarmLimits.h"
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
// Where the analysis figures continue on a page of their own (x, y from the bottom, width, height).
constexpr QRectF kContinuedText(85, 40, 515, 680);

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
        limits = alarmLimits(st);
        unit = fahr ? QStringLiteral("°F") : QStringLiteral("°C");
        f12 = reportFont(12);
        f16 = reportFont(16);
        f8 = reportFont(8);
        fAnalysis = reportFont(10);
        layOutAnalysis();
    }

    void firstPage();
    // The site's header across the top of the first page, in the page's own units.
    void header(qreal pageWidth);
    void dataPage(int k);
    // The pages after the data pages that take the analysis figures the first page has no room for.
    int analysisPages() const { return static_cast<int>(m_continued.size()); }
    void analysisPage(int j, int pageNumber);
    // Where the analysis goes on: the page number of the first continuation page.
    void setContinuationPage(int pageNumber) { m_continuationPage = pageNumber; }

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
    // Height of the whole lines s takes at this font and width.
    qreal textHeight(const QFont &font, qreal width, const QString &s) const {
        QTextLayout layout(s, font, p.device());
        layout.setTextOption(option);
        layout.beginLayout();
        qreal y = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            y += line.height();
        }
        layout.endLayout();
        return y;
    }
    // Draws the paragraphs one under the other from the top of r.
    void paragraphs(const QRectF &r, const QStringList &lines) {
        qreal top = r.top();
        for (const QString &l : lines) {
            const qreal h = textHeight(p.font(), r.width(), l);
            text(QRectF(r.left(), top, r.width(), h + 1), l);
            top += h + kParagraphGap;
        }
    }
    void layOutAnalysis();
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
    AlarmLimits limits;
    QString unit;
    QFont f8, f12, f16, fAnalysis;
    const QString failure = msg("msg187");
    const QTextOption option = boxOption();
    // The analysis figures: the column of the first page, what it holds, and the rest by page.
    QRectF m_column;
    QStringList m_onFirst;
    std::vector<QStringList> m_continued;
    int m_continuationPage = 0;
    static constexpr qreal kParagraphGap = 2;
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

void Writer::header(qreal pageWidth) {
    const ReportHeader &h = data.options.header;
    constexpr qreal kMargin = 36, kTop = 8, kLogoWidth = 140, kLogoHeight = kReportHeaderHeight - 16;
    qreal left = kMargin;
    QImage logo = h.logoFile.isEmpty() ? QImage() : QImage(h.logoFile);
    if (!logo.isNull()) {
        // Flattened onto white: an archival PDF may not carry transparency.
        QImage flat(logo.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        {
            QPainter fp(&flat);
            fp.drawImage(0, 0, logo);
        }
        const QSizeF size = QSizeF(flat.size()).scaled(kLogoWidth, kLogoHeight, Qt::KeepAspectRatio);
        p.drawImage(QRectF(QPointF(kMargin, kTop), size), flat);
        left += size.width() + 12;
    }
    const qreal width = std::max<qreal>(pageWidth - kMargin - left, 0);
    qreal top = kTop;
    if (!h.company.isEmpty()) {
        QFont bold = reportFont(14);
        bold.setBold(true);
        p.setFont(bold);
        const qreal lh = QFontMetricsF(bold, p.device()).height();
        text(QRectF(left, top, width, lh + 1), h.company);
        top += lh + 2;
    }
    p.setFont(f12);
    const qreal lh = QFontMetricsF(f12, p.device()).height();
    for (const QString &line : {h.site, h.department}) {
        if (line.isEmpty() || top + lh > kReportHeaderHeight - 4)
            continue;
        text(QRectF(left, top, width, lh + 1), line);
        top += lh;
    }
    p.setPen(QPen(Qt::black, 0.5));
    p.drawLine(QPointF(kMargin, kReportHeaderHeight - 4),
               QPointF(pageWidth - kMargin, kReportHeaderHeight - 4));
    p.setPen(Qt::black);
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

// The analysis figures go into the free column right of the short summary values (the rows from
// the start delay to the lower humidity limit), between the recording interval above and the start
// time below, which are wider. What does not fit there whole goes onto pages after the data pages,
// so that the first page keeps its rows and the data pages their numbers. The digest goes into the
// strip under the picture.
void Writer::layOutAnalysis() {
    const QStringList lines = analysisLines(st, dev, data.activation, fmt) + reportProofLines(data);
    const QFontMetricsF m12(f12, p.device());
    const qreal line12 = m12.height();
    // The rows beside the column, top down, and how wide firstPage() writes their values.
    const QString degrees = QStringLiteral("%3.1f %@");
    const auto humidity = [](int tenths) { return tsformat(QStringLiteral("%3.1f %%RH"), {tenths * 0.1}); };
    qreal count = m12.horizontalAdvance(QString::number(dev.iDowntempCount));
    if (const auto s = downloadShortfall(dev, data.check)) // "N of M records" on the count's line
        count += 4 + m12.horizontalAdvance(msgf("msg301", {s->announced}));
    const std::pair<int, qreal> beside[] = {
        {624, m12.horizontalAdvance(
                  tsformat(QStringLiteral("%d.%d H"), {st.iDelay >> 4, (st.iDelay & 0x0F) ? 5 : 0}))},
        {604, count},
        {584, m12.horizontalAdvance(tsformat(degrees, {dev.imaxtemp * 0.1, unit}))},
        {564, m12.horizontalAdvance(tsformat(degrees, {dev.imintemp * 0.1, unit}))},
        {544, m12.horizontalAdvance(tsformat(degrees, {dev.ipjtemp * 0.1, unit}))},
        {524,
         m12.horizontalAdvance(tsformat(degrees, {status::limitInUnit(st, status::upTemp(st)) * 0.1, unit}))},
        {504, m12.horizontalAdvance(
                  tsformat(degrees, {status::limitInUnit(st, status::downTemp(st)) * 0.1, unit}))},
        {484, m12.horizontalAdvance(humidity(dev.imaxhumi))},
        {464, m12.horizontalAdvance(humidity(dev.iminhumi))},
        {444, m12.horizontalAdvance(humidity(dev.ipjhumi))},
        {424, m12.horizontalAdvance(humidity(status::upHumiUnsigned(st)))},
        {404, m12.horizontalAdvance(humidity(status::downHumiUnsigned(st)))},
    };
    // From under the interval's line (row 644) down to over the start time's line (row 384); the
    // rows' texts sit at the top of their 50-point boxes. A value too wide to leave a column beside
    // it (a count with its shortfall) puts the column's top under its line.
    constexpr qreal kNarrow = 100;
    qreal top = flipY(644 + 50 - line12) + 4;
    qreal widest = 0;
    for (const auto &[y, width] : beside) {
        if (width > kNarrow) {
            top = flipY(y + 50 - line12) + 4;
            widest = 0;
        } else {
            widest = std::max(widest, width);
        }
    }
    const qreal left = std::max<qreal>(405 + widest + 10, 460);
    const qreal right = 600;
    const qreal bottom = flipY(384 + 50) - 4;
    m_column = QRectF(left, top, std::max<qreal>(right - left, 0), std::max<qreal>(bottom - top, 0));

    // Whole paragraphs while they fit; with a note of where the rest is when not all do.
    const qreal width = m_column.width();
    const qreal noteHeight = textHeight(f8, width, msgf("msg349", {999}));
    qreal used = 0;
    int k = 0;
    for (; k < lines.size(); ++k) {
        const qreal h = textHeight(f8, width, lines[k]) + kParagraphGap;
        const bool last = k + 1 == lines.size();
        if (used + h + (last ? 0 : noteHeight) > m_column.height())
            break;
        used += h;
    }
    m_onFirst = lines.mid(0, k);
    // The pages after: the page's text width under a heading, the same paragraph rule.
    const qreal pageWidth = kContinuedText.width(), pageHeight = kContinuedText.height();
    QStringList page;
    qreal pageUsed = 0;
    for (; k < lines.size(); ++k) {
        const qreal h = textHeight(fAnalysis, pageWidth, lines[k]) + kParagraphGap;
        if (!page.isEmpty() && pageUsed + h > pageHeight) {
            m_continued.push_back(page);
            page.clear();
            pageUsed = 0;
        }
        page << lines[k];
        pageUsed += h;
    }
    if (!page.isEmpty())
        m_continued.push_back(page);
}

void Writer::analysisFigures() {
    p.setFont(f8);
    QStringList column = m_onFirst;
    if (!m_continued.empty())
        column << msgf("msg349", {m_continuationPage});
    paragraphs(m_column, column);
    text(box(62, 28, 482, 20), digestLine(st, dev, data.check, false));
}

void Writer::analysisPage(int j, int pageNumber) {
    p.setFont(f12);
    text(box(85, 740, 515, 30), msg("msg350"));
    p.setFont(fAnalysis);
    paragraphs(box(kContinuedText.x(), kContinuedText.y(), kContinuedText.width(), kContinuedText.height()),
               m_continued[j]);
    footer(pageNumber);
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
    // The data table's colours: a value on a limit (a Fahrenheit limit in whole tenths) is red.
    const float t = dev.temp[s];
    p.setPen(limitrule::tempAtOrBeyond(t, limits) ? red : green);
    text(box(xTemp, y, 54, 12), value(t));
    p.setPen(Qt::black);

    if (humiCount > 0 && s < humiCount) {
        const float h = dev.humi[s];
        p.setPen(limitrule::humiAtOrBeyond(h, limits) ? red : blue);
        text(box(xHumi, y, wHumi, 12), value(h));
        p.setPen(Qt::black);
    } else {
        text(box(xHumi, y, wHumi, 12), QStringLiteral("   "));
    }
}
} // namespace

bool paintPdfReport(QPainter &p, const ReportData &data, int temp_count, int humi_count,
                    const std::function<bool(int sheet, int sheets)> &startPage,
                    const std::function<std::vector<int>(int pages)> &choose) {
    if (!data.status || !data.dev)
        return false;
    temp_count = std::clamp(temp_count, 0, tamseldevice::kCapacity);
    humi_count = std::clamp(humi_count, 0, tamseldevice::kCapacity);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::LosslessImageRendering); // the curve picture is line art
    Writer w(p, data, temp_count, humi_count);
    const QSizeF paper = reportPageSize(data.options), letter(kPageWidth, kPageHeight);
    const int dataPages = (temp_count + kSamplesPerPage - 1) / kSamplesPerPage;
    const int pages = 1 + dataPages + w.analysisPages();
    w.setContinuationPage(2 + dataPages);
    std::vector<int> sequence;
    if (choose) {
        sequence = choose(pages);
    } else {
        for (int k = 0; k < pages; ++k)
            sequence.push_back(k);
    }
    const int sheets = static_cast<int>(sequence.size());
    for (int sheet = 0; sheet < sheets; ++sheet) {
        const int page = sequence[sheet];
        if (page < 0 || page >= pages)
            continue;
        if (!startPage(sheet, sheets))
            return false;
        // The letter layout into the page: as it is on letter paper without a header, else scaled to
        // fit whole under the header's band, centred.
        const bool withHeader = page == 0 && data.options.header.any();
        if (withHeader || paper != letter) {
            const QTransform base = p.transform();
            const qreal band = withHeader ? kReportHeaderHeight : 0;
            if (withHeader)
                w.header(paper.width());
            const qreal scale = std::min(paper.width() / kPageWidth, (paper.height() - band) / kPageHeight);
            const QTransform fit =
                QTransform::fromTranslate((paper.width() - kPageWidth * scale) / 2,
                                          band + (paper.height() - band - kPageHeight * scale) / 2)
                    .scale(scale, scale);
            p.setTransform(fit * base);
        }
        if (page == 0)
            w.firstPage();
        else if (page <= dataPages)
            w.dataPage(page - 1);
        else
            w.analysisPage(page - 1 - dataPages, page + 1);
    }
    return true;
}

QSizeF reportPageSize(const ReportOptions &options) {
    if (options.paper == PaperSize::A4)
        return QPageSize(QPageSize::A4).size(QPageSize::Point);
    return QSizeF(kPageWidth, kPageHeight);
}

int pdfReportPageCount(const ReportData &data, int temp_count, int humi_count) {
    // Laid out as for a PDF file at 72 units an inch, without painting a page.
    QImage scratch(1, 1, QImage::Format_RGB32);
    scratch.setDotsPerMeterX(2835);
    scratch.setDotsPerMeterY(2835);
    QPainter p(&scratch);
    int pages = 0;
    paintPdfReport(
        p, data, temp_count, humi_count, [](int, int) { return false; },
        [&](int n) {
            pages = n;
            return std::vector<int>{0};
        });
    return pages;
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
    if (data.options.paper == PaperSize::A4)
        pdf.setPageSize(QPageSize(QPageSize::A4));
    else
        pdf.setPageSize(
            QPageSize(QSizeF(kPageWidth, kPageHeight), QPageSize::Point, QString(), QPageSize::ExactMatch));
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    pdf.setTitle(data.options.pdfTitle);
    // The document's author: Qt writes it as the Creator entry and as the XMP metadata's creator.
    pdf.setCreator(data.options.pdfAuthor);
    if (data.options.archival) // PDF/A-1b: fonts embedded, no transparency, its identification in XMP
        pdf.setPdfVersion(QPagedPaintDevice::PdfVersion_A1b);

    QPainter p;
    if (!p.begin(&pdf))
        return false;
    paintPdfReport(p, data, temp_count, humi_count, [&](int sheet, int sheets) {
        if (progress)
            progress(sheet, sheets);
        return sheet == 0 || pdf.newPage();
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

int reportTempRows(const ReportData &data) {
    return data.dev ? data.dev->iDowntempCount : 0;
}

int reportHumiRows(const ReportData &data) {
    return data.dev ? data.dev->iDownhumiCount : 0;
}

bool writePdfReport(const QString &path, const ReportData &data, const PdfProgress &progress) {
    return writePdfReport(path, data, reportTempRows(data), reportHumiRows(data), progress);
}

bool writePdfReportFile(const QString &path, const ReportData &data, const PdfProgress &progress) {
    return writePdfReportFile(path, data, reportTempRows(data), reportHumiRows(data), progress);
}

int pdfReportPageCount(const ReportData &data) {
    return pdfReportPageCount(data, reportTempRows(data), reportHumiRows(data));
}
