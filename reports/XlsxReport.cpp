/*
 * Writes a workbook of two sheets, a summary and a table of samples, through libxlsxwriter.
 * savexlsx checks the input, makes a temporary file, lets writeWorkbook fill it and renames it
 * over the target. Inside writeWorkbook, Book holds the workbook handle, and Writer sets up the
 * shared cell formats and then fills both sheets. Nothing reaches the file until Book::close.
 * Readings are held as tenths and written as real numbers with a one-decimal format, so the
 * spreadsheet can calculate with them.
 */
#include "reports/XlsxReport.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryFile>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sys/stat.h>
#include <xlsxwriter.h>

#include "analysis/AlarmLimits.h"
#include "analysis/AnalysisText.h"
#include "core/DateFormatter.h"
#include "core/MessageFormat.h"
#include "core/OutputFiles.h"
#include "core/localtime.h"
#include "core/mytamsel.h"
#include "core/textcodec.h"
#include "core/tlog.h"
#include "logger/DataSetClock.h"

namespace {

// The colours of the data table and the Excel 97-2003 report: red for an alarm, green and blue for
// temperatures and humidities within their limits.
constexpr lxw_color_t kAlarm = 0xFF0000, kTemp = 0x00FF00, kHumi = 0x0000FF;
constexpr double kLogoHeight = 60;    // pixels of the header's logo on the sheet
constexpr double kPictureScale = 0.6; // the curve picture beside the summary

// A spreadsheet takes a sheet name of at most 31 characters without []:*?/\.
QByteArray sheetName(const QString &name) {
    QString s = name;
    // Each forbidden character becomes one space, so the replacement does not change the length
    // that is then cut to 31.
    for (const QChar c : QStringLiteral("[]:*?/\\"))
        s.replace(c, QLatin1Char(' '));
    return s.left(31).toUtf8();
}

// Converts to local calendar time. struct tm counts years from 1900 and months from 0, while
// lxw_datetime takes them as written: 124 and 2 become 2024 and 3.
lxw_datetime wallClock(time_t t) {
    struct tm tm {};
    localtime_r(&t, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, double(tm.tm_sec)};
}

// Owns the workbook handle, which ends in one of two ways: close writes the file, or the
// destructor frees the workbook unwritten. This lets writeWorkbook return early at any point
// without a cleanup of its own.
class Book {
public:
    explicit Book(const QString &path) {
        const QByteArray name = QFile::encodeName(path);
        m_book = workbook_new(name.constData());
    }
    ~Book() {
        if (m_book) // not closed: nothing was written
            lxw_workbook_free(m_book);
    }
    bool ok() const { return m_book != nullptr; }
    lxw_workbook *get() { return m_book; }
    // Writes the file; true when it was written.
    bool close() {
        lxw_workbook *b = m_book;
        // Cleared before the call because workbook_close frees the workbook even when it fails;
        // the destructor would otherwise free it a second time.
        m_book = nullptr;
        const lxw_error e = workbook_close(b);
        if (e != LXW_NO_ERROR)
            tlog(QStringLiteral("workbook not written: %1").arg(QString::fromUtf8(lxw_strerror(e))));
        return e == LXW_NO_ERROR;
    }

private:
    lxw_workbook *m_book = nullptr;
};

// Holds what both sheets share. It keeps references to the report data and to the records behind
// status and dev, so both pointers must be non-null, which savexlsx checks first, and the data
// must outlive the Writer.
class Writer {
public:
    Writer(lxw_workbook *book, const ReportData &d)
        : book(book), data(d), st(*d.status), dev(*d.dev), fmt(d.datePattern) {
        fahr = status::fahrenheit(st);
        unit = fahr ? QStringLiteral("°F") : QStringLiteral("°C");
        const int code = status::modelCode(st);
        // The model decides the layout, the data set whether there is any humidity: a logger that sent
        // none leaves an earlier logger's humidity in the summary fields.
        humiCount = std::clamp(dev.iDownhumiCount, 0, tamseldevice::kCapacity);
        humidity = status::hasHumidityFields(code) && humiCount > 0;
        // The count is also held to the shorter of the two sample arrays, since dataSheet indexes
        // both with the same i: a count of 500 over arrays of 400 gives 400 rows.
        count = std::clamp(
            dev.iDowntempCount, 0,
            std::min<int>(tamseldevice::kCapacity, int(std::min(dev.temp.size(), dev.humi.size()))));

        // The formats belong to the workbook, which frees them with itself; the members are plain
        // pointers that need no cleanup here.
        bold = workbook_add_format(book);
        format_set_bold(bold);
        title = workbook_add_format(book);
        format_set_bold(title);
        format_set_font_size(title, 14);
        tenths = workbook_add_format(book);
        format_set_num_format(tenths, "0.0");
        whole = workbook_add_format(book);
        format_set_num_format(whole, "0");
        const QByteArray timeFormat = spreadsheetTimeFormat(fmt.pattern()).toUtf8();
        time = workbook_add_format(book);
        format_set_num_format(time, timeFormat.constData());
        alarm = coloured(kAlarm);
        normalTemp = coloured(kTemp);
        normalHumi = coloured(kHumi);
    }

    void summarySheet(lxw_worksheet *ws);
    void dataSheet(lxw_worksheet *ws);

private:
    lxw_format *coloured(lxw_color_t c) {
        lxw_format *f = workbook_add_format(book);
        format_set_font_color(f, c);
        format_set_num_format(f, "0.0");
        return f;
    }
    // An empty text leaves the cell untouched, so callers can pass one that may be empty, such as
    // the shortfall line, without a test.
    void text(lxw_worksheet *ws, int row, int col, const QString &s, lxw_format *f = nullptr) {
        if (s.isEmpty())
            return;
        worksheet_write_string(ws, row, col, s.toUtf8().constData(), f);
    }
    void number(lxw_worksheet *ws, int row, int col, double v, lxw_format *f) {
        worksheet_write_number(ws, row, col, v, f);
    }
    // The cell holds a date number shown through the time format, so the date pattern changes its
    // look and not its value.
    void datetime(lxw_worksheet *ws, int row, int col, time_t t) {
        lxw_datetime dt = wallClock(t);
        worksheet_write_datetime(ws, row, col, &dt, time);
    }
    // A summary line: its label, the value as a number of tenths and its unit.
    void tenthsRow(lxw_worksheet *ws, int row, const char *key, int v, const QString &u) {
        text(ws, row, 0, msg(key));
        // A v of 253 is stored as 25.3.
        number(ws, row, 1, v * 0.1, tenths);
        text(ws, row, 2, u);
    }
    int header(lxw_worksheet *ws);

    lxw_workbook *book;
    const ReportData &data;
    const status_response &st;
    const tamseldevice &dev;
    DateFormatter fmt;
    bool fahr = false, humidity = false;
    // humiCount can be smaller than count, so humidity needs its own bound in the sample loop.
    int humiCount = 0, count = 0;
    QString unit;
    QByteArray logoPng; // kept until the workbook is written
    lxw_format *bold, *title, *tenths, *whole, *time, *alarm, *normalTemp, *normalHumi;
};

// The site's header above the summary: company, site and department, the logo beside them. Returns the
// first row after it.
int Writer::header(lxw_worksheet *ws) {
    const ReportHeader &h = data.options.header;
    int row = 0;
    if (!h.company.isEmpty())
        text(ws, row++, 0, h.company, title);
    for (const QString &line : {h.site, h.department})
        if (!line.isEmpty())
            text(ws, row++, 0, line);
    const QImage logo = h.logoFile.isEmpty() ? QImage() : QImage(h.logoFile);
    if (!logo.isNull()) {
        // The logo is encoded again as PNG, so any image format QImage can read will do, whether
        // or not libxlsxwriter takes it.
        QBuffer buf(&logoPng);
        buf.open(QIODevice::WriteOnly);
        logo.save(&buf, "PNG");
        lxw_image_options o{};
        // One factor for both directions keeps the proportions: a logo 240 pixels high is scaled
        // by 60 / 240 = 0.25, and one 30 pixels high is enlarged by 2.
        o.x_scale = o.y_scale = kLogoHeight / logo.height();
        worksheet_insert_image_buffer_opt(ws, 0, 4,
                                          reinterpret_cast<const unsigned char *>(logoPng.constData()),
                                          size_t(logoPng.size()), &o);
        row = std::max(row, 4); // the logo's rows
    }
    // Leaves one blank row under the header. Company and site alone fill rows 0 and 1, so the
    // summary starts at row 3; a logo alone makes it start at row 5, and no header at all leaves
    // it at row 0.
    return row == 0 ? 0 : row + 1;
}

void Writer::summarySheet(lxw_worksheet *ws) {
    worksheet_set_column(ws, 0, 0, 28, nullptr);
    worksheet_set_column(ws, 1, 1, 22, nullptr);
    worksheet_set_column(ws, 2, 2, 8, nullptr);
    int row = header(ws);
    // Remembered for the curve picture, which is to stand level with the first summary line and
    // below the header and its logo.
    const int top = row;
    const int code = status::modelCode(st);
    if (const char *key = status::modelNameKey(code))
        text(ws, row++, 0, msg(key), bold);
    // Label and value share a row, so row is advanced in the last write of each line. A line added
    // here must do the same, or the next one overwrites it.
    text(ws, row, 0, msg("msg137"));
    text(ws, row++, 1, fromGB18030(fieldBytes(st.userinf, 100)));
    text(ws, row, 0, msg("msg138"));
    text(ws, row++, 1, QString::fromLatin1(fieldBytes(st.productinf, 10)));
    text(ws, row, 0, msg("msg139"));
    text(ws, row++, 1,
         tsformat(QStringLiteral("%02d:%02d:%02d"), {int(st.iHour1), int(st.iMin1), int(st.iSecs1)}));
    text(ws, row, 0, msg("msg140"));
    // An iDelay of 0x18 reads "1.5 H" and 0x20 reads "2.0 H".
    text(ws, row++, 1, tsformat(QStringLiteral("%d.%d H"), {st.iDelay >> 4, (st.iDelay & 0x0F) ? 5 : 0}));
    text(ws, row, 0, msg("msg141"));
    number(ws, row, 1, dev.iDowntempCount, whole);
    text(ws, row++, 2, shortfallLine(dev, data.check));
    tenthsRow(ws, row++, "msg142", dev.imaxtemp, unit);
    tenthsRow(ws, row++, "msg143", dev.imintemp, unit);
    tenthsRow(ws, row++, "msg144", dev.ipjtemp, unit);
    tenthsRow(ws, row++, "msg145", status::limitInUnit(st, status::upTemp(st)), unit);
    tenthsRow(ws, row++, "msg146", status::limitInUnit(st, status::downTemp(st)), unit);
    if (humidity) {
        const QString rh = QStringLiteral("%RH");
        tenthsRow(ws, row++, "msg147", dev.imaxhumi, rh);
        tenthsRow(ws, row++, "msg148", dev.iminhumi, rh);
        tenthsRow(ws, row++, "msg149", dev.ipjhumi, rh);
        tenthsRow(ws, row++, "msg150", status::upHumiUnsigned(st), rh);
        tenthsRow(ws, row++, "msg151", status::downHumiUnsigned(st), rh);
    }
    // Without samples there is no first or last time to give, so both lines are left out and the
    // following ones move up.
    if (count > 0) {
        text(ws, row, 0, msg("msg152"));
        datetime(ws, row++, 1, dataclock::timeAfterFirst(dev, 0));
        text(ws, row, 0, msg("msg153"));
        datetime(ws, row++, 1, dataclock::lastDownloadedSample(dev));
    }
    text(ws, row, 0, msg("msg154"));
    text(ws, row++, 1, fmt.pattern());
    text(ws, row, 0, msg("msg155"));
    text(ws, row++, 1, unit);

    ++row;
    QStringList figures = analysisLines(st, dev, data.activation, fmt);
    // These are whole sentences in the first column, not label and value pairs; the proof lines
    // come last because they are worded to follow the digest line.
    figures << digestLine(st, dev, data.check, true) << reportProofLines(data);
    for (const QString &line : figures)
        text(ws, row++, 0, line);

    // A picture that is not there is passed over, and the report is still written.
    if (!data.tmpplotFile.isEmpty() && QFile::exists(data.tmpplotFile)) {
        lxw_image_options o{};
        o.x_scale = o.y_scale = kPictureScale;
        const QByteArray file = QFile::encodeName(data.tmpplotFile);
        worksheet_insert_image_opt(ws, top, 4, file.constData(), &o);
    }
}

void Writer::dataSheet(lxw_worksheet *ws) {
    worksheet_set_column(ws, 0, 0, 8, nullptr);
    worksheet_set_column(ws, 1, 1, 22, nullptr);
    worksheet_set_column(ws, 2, 3, 16, nullptr);
    text(ws, 0, 0, msg("msg138"), bold);
    text(ws, 0, 1, msg("msg158"), bold);
    text(ws, 0, 2, msg(fahr ? "msg159" : "msg160"), bold);
    if (humidity)
        text(ws, 0, 3, msg("msg161"), bold);
    // Keeps the heading row in view while the samples scroll.
    worksheet_freeze_panes(ws, 1, 0);

    const AlarmLimits limits = alarmLimits(st);
    const QString failure = msg("msg187");
    for (int i = 0; i < count; ++i) {
        // Row 0 holds the headings, so sample 0 goes to row 1.
        const int row = 1 + i;
        number(ws, row, 0, i + 1, whole);
        datetime(ws, row, 1, dataclock::sampleTime(dev, i));
        // A sensor failure is said, never given as a number.
        const int t = dev.temp[i];
        // The failure mark is tested before the limits, since it would otherwise be scaled and
        // coloured like a reading.
        if (t == kSensorFailure)
            text(ws, row, 2, failure, alarm);
        else
            number(ws, row, 2, t * 0.1, limitrule::tempAtOrBeyond(t, limits) ? alarm : normalTemp);
        // Once the humidity samples run out, the rest of the column stays empty.
        if (!humidity || i >= humiCount)
            continue;
        const int h = dev.humi[i];
        if (h == kSensorFailure)
            text(ws, row, 3, failure, alarm);
        else
            number(ws, row, 3, h * 0.1, limitrule::humiAtOrBeyond(h, limits) ? alarm : normalHumi);
    }
}

} // namespace

// Translates a date pattern into a spreadsheet number format, taking quoted literals whole and
// other characters in runs of the same one. "yyyy-MM-dd HH:mm" gives "yyyy-mm-dd hh:mm", and
// "h:mm" gives "h:mm AM/PM".
QString spreadsheetTimeFormat(const QString &pattern) {
    QString out;
    bool twelveHour = false, marker = false;
    for (int i = 0; i < pattern.size();) {
        const QChar c = pattern[i];
        if (c == QLatin1Char('\'')) {
            // 'literal', '' a quote
            int j = i + 1;
            QString lit;
            for (; j < pattern.size(); ++j) {
                if (pattern[j] == QLatin1Char('\'')) {
                    // A doubled quote inside a literal stands for one, so 'o''clock' yields
                    // o'clock. A literal that is never closed runs to the end of the pattern.
                    if (j + 1 < pattern.size() && pattern[j + 1] == QLatin1Char('\'')) {
                        lit += QLatin1Char('\'');
                        ++j;
                        continue;
                    }
                    break;
                }
                lit += pattern[j];
            }
            // Two quotes with nothing between them mean an apostrophe. A single quote as the
            // pattern's last character also ends here, because the loop above does not run.
            if (j == i + 1)
                lit = QStringLiteral("'");
            if (!lit.isEmpty())
                out += QLatin1Char('"') + lit.replace(QLatin1Char('"'), QString()) + QLatin1Char('"');
            i = j + 1;
            continue;
        }
        int n = 1;
        while (i + n < pattern.size() && pattern[i + n] == c)
            ++n;
        const QString run(n, c);
        switch (c.unicode()) {
        case 'y':
            // Two letters give the short year; any other run, a single y included, gives four
            // digits.
            out += n == 2 ? QStringLiteral("yy") : QStringLiteral("yyyy");
            break;
        case 'M':
        case 'L':
            // Number formats use m for months and for minutes, and the spreadsheet reads it as
            // minutes when it stands next to hours or seconds. The run stops at four, the full
            // month name, because five would show just its first letter.
            out += QString(std::min(n, 4), QLatin1Char('m'));
            break;
        case 'd':
            out += QString(std::min(n, 2), QLatin1Char('d'));
            break;
        case 'E':
            out += n >= 4 ? QStringLiteral("dddd") : QStringLiteral("ddd");
            break;
        case 'H':
        case 'k':
            out += QString(std::min(n, 2), QLatin1Char('h'));
            break;
        case 'h':
        case 'K':
            out += QString(std::min(n, 2), QLatin1Char('h'));
            // Both clocks are written with h in a number format, and the AM/PM marker alone tells
            // them apart, so the need for one is noted here.
            twelveHour = true;
            break;
        case 'm':
            out += QString(std::min(n, 2), QLatin1Char('m'));
            break;
        case 's':
            out += QString(std::min(n, 2), QLatin1Char('s'));
            break;
        case 'a':
            out += QStringLiteral("AM/PM");
            marker = true;
            break;
        default:
            // Letters without a meaning here are escaped one by one, so the spreadsheet shows them
            // and does not read them as codes: T becomes \T. Spaces, dashes, colons and the like
            // pass unchanged.
            if (c.isLetter() || c == QLatin1Char('"') || c == QLatin1Char('\\'))
                for (int k = 0; k < n; ++k)
                    out += QLatin1Char('\\') + QString(c);
            else
                out += run;
        }
        i += n;
    }
    // A 12-hour clock needs its marker, or the spreadsheet counts to 23.
    if (twelveHour && !marker)
        out += QStringLiteral(" AM/PM");
    return out;
}

namespace {
// The Book is declared before the Writer and so outlives it, which the Writer's format pointers
// rely on. Closing comes last, after both sheets are filled, because that is when libxlsxwriter
// writes the file.
bool writeWorkbook(const QString &path, const ReportData &data) {
    Book book(path);
    if (!book.ok())
        return false;
    {
        lxw_doc_properties props{};
        const QByteArray company = data.options.header.company.toUtf8();
        props.company = company.isEmpty() ? nullptr : const_cast<char *>(company.constData()); // copied
        workbook_set_properties(book.get(), &props);
    }
    Writer w(book.get(), data);
    lxw_worksheet *summary = workbook_add_worksheet(book.get(), sheetName(msg("msg543")).constData());
    lxw_worksheet *table = workbook_add_worksheet(book.get(), sheetName(msg("msg544")).constData());
    // libxlsxwriter gives null for a name it refuses, for example when both titles come out the
    // same; the Book then frees the workbook unwritten.
    if (!summary || !table)
        return false;
    w.summarySheet(summary);
    w.dataSheet(table);
    return book.close();
}
} // namespace

bool savexlsx(const QString &path, const ReportData &data) {
    if (!data.status || !data.dev)
        return false;
    // Written beside path and renamed over it once whole: a workbook that fails half-way (a full disk)
    // leaves the file that was there as it was, and no part of itself.
    QTemporaryFile part(temporaryTemplate(path));
    if (!part.open())
        return false;
    // Closing leaves the file and its name in place, so libxlsxwriter can open it by that name;
    // removal waits for the destructor.
    part.close();
    // The rename is tried only after the workbook has been written. If either step fails,
    // auto-removal is still on and the temporary file goes when part is destroyed.
    if (!writeWorkbook(part.fileName(), data) ||
        std::rename(QFile::encodeName(part.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
        return false;
    // The file now has its final name, so the destructor has nothing left to remove under the
    // temporary one.
    part.setAutoRemove(false);
    // A new file's permissions, not the temporary file's private ones.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(QFile::encodeName(path).constData(), 0666 & ~mask);
    tlog("%@ has been created.", {path});
    return true;
}
