/*
 * Writes one logger's data set into a workbook of two sheets: the data sheet with a summary,
 * analysis lines and a coloured row per sample, and a curve sheet that holds a ready-made picture.
 * savexls adds the sheets, has writeDataSheet fill the first from ReportData and saves last. The
 * data sheet's layout is fixed: summary in rows 1 to 20, column headings in row 21, samples from
 * row 22 on. Values go in as text, and the counts taken from the data set are clamped before they
 * bound any array access.
 */
#include "reports/ExcelReport.h"

#include <algorithm>

#include "analysis/AlarmLimits.h"
#include "analysis/AnalysisText.h"
#include "core/DateFormatter.h"
#include "core/MessageFormat.h"
#include "core/localtime.h"
#include "core/mytamsel.h"
#include "core/textcodec.h"
#include "core/tlog.h"
#include "logger/DataSetClock.h"
#include "reports/xls/XlsWorkbook.h"

namespace {

// The report's labels are fixed texts in two languages, not message-table entries.
struct Labels {
    bool chinese;
    QString operator()(const char *zh, const char *en) const { return QString::fromUtf8(chinese ? zh : en); }
};

// A model without a name key gives a null string, which the caller tests so that it leaves the
// cell unwritten.
QString modelName(int code, const Labels &L) {
    const LoggerModel &m = loggerModel(code);
    return m.nameKey ? L(m.excelNameZh, m.excelNameEn) : QString();
}

// The carriage return belongs to the cell's text, as in integer() below, so whoever reads these
// cells back has to strip it before parsing a number.
QString tenthsCell(int v) {
    return tenths(v) + QLatin1Char('\r');
}
QString integer(long long v) {
    return tsformat(QStringLiteral("%d\r"), {v});
}
// What a humidity cell holds for a logger without humidity.
QString noHumidity() {
    // Three spaces put through "%s " make four, so the cell holds blank text rather than nothing.
    return tsformat(QStringLiteral("%s "), {QStringLiteral("   ")});
}

struct Formats {
    int alarm = -1;
    int normalTemp = -1;
    int normalHumi = -1;
};

// Makes a new font and a new format at each call, so it is called once per colour before the
// sample loop and the returned index is shared by all the rows.
int addColouredFormat(xls::XlsWorkbook &book, int paletteIndex) {
    const int font = book.addFont();
    book.setFontColor(font, paletteIndex);
    const int format = book.addFormat();
    book.setFormatFont(format, font);
    book.setPatternForegroundColor(format, paletteIndex);
    return format;
}

// Needs data.status and data.dev to be set, which savexls checks, and a valid sheet index. Rows
// and columns count from 0, so row 22 here is the 23rd row on the sheet.
void writeDataSheet(xls::XlsWorkbook &book, int sh, const ReportData &data, const Labels &L,
                    const DateFormatter &fmt) {
    const status_response &st = *data.status;
    const tamseldevice &dev = *data.dev;
    const int code = status::modelCode(st);
    const bool fahrenheit = status::fahrenheit(st);
    // The model code decides the layout, the data set whether there is any humidity: a logger that
    // sent none leaves the previous logger's humidity in the arrays and the summary fields.
    const int humiCount = std::clamp(dev.iDownhumiCount, 0, tamseldevice::kCapacity);
    const bool humidity = status::hasHumidityFields(code) && humiCount > 0;
    auto put = [&](int row, int col, const QString &text, int format = -1) {
        book.writeStr(sh, row, col, text, format);
    };

    // The site's header in the row above the summary, which is empty otherwise.
    int headerColumn = 0;
    // The column moves on only for a line that is written: with no company, the site lands in
    // column 0 and the department in column 1, leaving no gap.
    for (const QString &line :
         {data.options.header.company, data.options.header.site, data.options.header.department})
        if (!line.isEmpty())
            put(0, headerColumn++, line);

    put(1, 0, L("型号", "Type"));
    const QString model = modelName(code, L);
    if (!model.isNull())
        put(1, 1, model);
    put(2, 0, L("用户信息", "User Information"));
    put(2, 1, fromGB18030(fieldBytes(st.userinf, 100)));
    put(3, 0, L("编号", "Number"));
    put(3, 1, tsformat(QStringLiteral("%s\r"), {QString::fromLatin1(fieldBytes(st.productinf, 10))}));
    put(4, 0, L("记录间隔", "Record Interval"));
    put(4, 1,
        tsformat(QStringLiteral("%02d:%02d:%02d HH:MM:SS"), {int(st.iHour1), int(st.iMin1), int(st.iSecs1)}));
    put(5, 0, L("启动延时时间", "Startup delay"));
    // The high four bits are whole hours, and anything in the low four bits shows as a half: 0x23
    // gives "2.5 H", 0x20 gives "2.0 H".
    put(5, 1, tsformat(QStringLiteral("%d.%d H"), {st.iDelay >> 4, (st.iDelay & 0x0F) ? 5 : 0}));
    put(6, 0, L("数据总数", "Record item count"));
    put(6, 1, integer(dev.iDowntempCount));
    if (const QString shortfall = shortfallLine(dev, data.check); !shortfall.isEmpty())
        put(6, 2, shortfall); // beside the count, in the cells the summary leaves empty

    put(7, 1, tenthsCell(dev.imaxtemp));
    put(8, 1, tenthsCell(dev.imintemp));
    put(9, 1, tenthsCell(dev.ipjtemp));
    // The two limits are converted by limitInUnit, while the extremes and the average above are
    // written as the data set holds them. The labels below only name the unit and convert nothing.
    put(10, 1, tenthsCell(status::limitInUnit(st, status::upTemp(st))));
    put(11, 1, tenthsCell(status::limitInUnit(st, status::downTemp(st))));
    if (fahrenheit) {
        put(11, 0, L("温度报警下限 °F", "Temperature Lower Limit °F"));
        put(10, 0, L("温度报警上限 °F", "Temperature Upper Limit °F"));
        put(9, 0, L("温度平均值 °F", "Temperature Average °F"));
        put(8, 0, L("温度最小值 °F", "Temperature Mimumum °F"));
        put(7, 0, L("温度最大值 °F", "Temperature Maximum °F"));
    } else {
        put(11, 0, L("温度报警下限 °C", "Temperature Lower Limit °C"));
        put(10, 0, L("温度报警上限 °C", "Temperature Upper Limit °C"));
        put(9, 0, L("温度平均值 °C", "Temperature Average °C"));
        put(8, 0, L("温度最小值 °C", "Temperature Mimumum °C"));
        put(7, 0, L("温度最大值 °C", "Temperature Maximum °C"));
    }

    const QString blank = noHumidity();
    put(12, 0, L("湿度最大值 %RH", "Maximum Humidity %RH"));
    put(12, 1, humidity ? tenthsCell(dev.imaxhumi) : blank);
    put(13, 0, L("湿度最小值 %RH", "Mimumum Humidity %RH"));
    put(13, 1, humidity ? tenthsCell(dev.iminhumi) : blank);
    put(14, 0, L("湿度平均值 %RH", "Average Humidity %RH"));
    put(14, 1, humidity ? tenthsCell(dev.ipjhumi) : blank);
    put(15, 0, L("湿度报警上限 %RH", "Humidity Upper Limit %RH"));
    put(15, 1, humidity ? tenthsCell(status::upHumiUnsigned(st)) : blank);
    put(16, 0, L("湿度报警下限 %RH", "Humidity Lower Limit %RH"));
    put(16, 1, humidity ? tenthsCell(status::downHumiUnsigned(st)) : blank);

    put(17, 0, L("起始时间", "Start Time"));
    // The start is built from the status record's own date fields, whereas the stop comes from the
    // data set through dataclock.
    put(17, 1,
        fmt.format(tamselLocalTime(status::year3(st), st.iMon3, st.iDay3, st.iHour3, st.iMin3, st.iSecs3)));
    put(18, 0, L("结束时间", "Stop Time"));
    put(18, 1, fmt.format(dataclock::lastDownloadedSample(dev)));
    put(19, 0, L("时间格式", "Time Format"));
    put(19, 1, fmt.pattern());
    put(20, 0, L("温度单位", "Temperature Unit"));
    put(20, 1, fahrenheit ? QStringLiteral("°F") : QStringLiteral("°C"));

    put(21, 0, L("编号", "Number"));
    put(21, 1, L("时间", "Time"));
    put(21, 2, fahrenheit ? L("温度 °F", "Temperature °F") : L("温度 °C", "Temperature °C"));
    put(21, 3, L("湿度 %RH", "Humidity %RH"));

    // The analysis figures and the full digest in column F, beside the summary: the cells the
    // workbook always had stay where they are.
    QStringList figures = analysisLines(st, dev, data.activation, fmt);
    figures << digestLine(st, dev, data.check, true) << reportProofLines(data);
    // One line per row from row 1. The samples use columns 0 to 3 only, so a list longer than the
    // summary runs on beside them without overwriting anything.
    for (int k = 0; k < figures.size(); ++k)
        put(1 + k, 5, figures.at(k));

    book.setCol(sh, 0, 0, 20);
    book.setCol(sh, 1, 1, 30);
    book.setCol(sh, 2, 2, 20);
    book.setCol(sh, 3, 3, 20);
    Formats f;
    f.alarm = addColouredFormat(book, xls::colour::Red);
    f.normalTemp = addColouredFormat(book, xls::colour::Green);
    f.normalHumi = addColouredFormat(book, xls::colour::Blue);

    // The data table's colours: limits in the samples' unit, a value on a limit is an alarm.
    const AlarmLimits limits = alarmLimits(st);
    const QString failure = L("传感器故障", "Sensor failure");
    // The arrays hold kCapacity samples; a larger count must not read past them.
    const int count =
        std::clamp(dev.iDowntempCount, 0,
                   std::min<int>(tamseldevice::kCapacity, int(std::min(dev.temp.size(), dev.humi.size()))));
    for (int i = 0; i < count; ++i) {
        const int row = 22 + i;
        put(row, 0, integer(i + 1));
        put(row, 1, fmt.format(dataclock::sampleTime(dev, i)));
        const int t = dev.temp[i];
        // The failure marker sits among the samples as an ordinary number, so it is tested before
        // the value is formatted or held against the limits.
        if (t == kSensorFailure)
            put(row, 2, failure, f.alarm);
        else
            put(row, 2, tenthsCell(t), limitrule::tempAtOrBeyond(t, limits) ? f.alarm : f.normalTemp);
        // Humidity may stop before temperature does: with 100 temperatures and 60 humidities, the
        // rows from i = 60 (row 82) on keep their temperature and get a blank humidity cell.
        if (!humidity || i >= humiCount) {
            put(row, 3, blank);
            continue;
        }
        const int h = dev.humi[i];
        if (h == kSensorFailure)
            put(row, 3, failure, f.alarm);
        else
            put(row, 3, tenthsCell(h), limitrule::humiAtOrBeyond(h, limits) ? f.alarm : f.normalHumi);
    }
}

} // namespace

bool savexls(const QString &path, const ReportData &data) {
    if (!data.status || !data.dev)
        return false;
    const Labels L{mytamsel::isChinese()};
    // A formatter of our own: the panel's object belongs to the main thread.
    const DateFormatter fmt(data.datePattern);

    xls::XlsWorkbook book;
    const int sheet = book.addSheet(L("数据表", "Data Table"));
    // A negative index means the sheet was not added; its content is skipped and the save below
    // still runs, so the result speaks for the save alone.
    if (sheet >= 0)
        writeDataSheet(book, sheet, data, L, fmt);

    const int curve = book.addSheet(L("数据曲线", "Curve"));
    if (curve >= 0) {
        // Nothing here draws the curve: the picture file has to be written before savexls is
        // called.
        const int picture = book.addPicture(data.tmpplotFile);
        tlog("%@,%d", {data.tmpplotFile, picture});
        book.setPicture(curve, 1, 1, picture, 1.0);
    }

    const bool ok = book.save(path);
    // Only a success is logged here; a failed save reaches the caller as false, without a reason.
    if (ok)
        tlog("%@ has been created.", {path});
    return ok;
}
