#pragma once
// The logger models by their status record's model code: every property that differs between models is
// in this one table.
struct LoggerModel {
    int code;
    const char *nameKey;        // window title and status panel; null: an unknown model
    const char *reportTitleKey; // heading of the text report
    const char *excelNameZh;    // model line of the Excel report
    const char *excelNameEn;
    int capacity;         // samples the logger holds
    bool humidityFields;  // humidity limits on the panel, in the checks and in the reports
    bool sendsHumidity;   // the history carries humidity samples
    bool humiditySearch;  // the report tab's search offers humidity
    bool alarmAndVolume;  // alarm and volume settings on the panel
    int historyBlockSize; // bytes of one history block
};

inline constexpr LoggerModel kLoggerModels[] = {
    {40, "msg025", "msg088", "Tamsel-T1温度记录仪", "Tamsel-T1 Temperature  logger", 16000, false, false,
     false, true, 100},
    {41, "msg026", "msg087", "Tamsel-H1温湿度记录仪", "Tamsel-H1 Temperature Humidity logger", 8000, true,
     true, true, true, 100},
    {42, "msg027", "msg086", "Tamsel-H2温湿度记录仪", "Tamsel-H2 Temperature Humidity logger", 16000, true,
     true, true, true, 100},
    {50, "msg185", "msg186", "Tamsel-T2温度记录仪", "Tamsel-T2 Temperature logger", 32000, false, false, true,
     false, 500},
};

// What a code not in the table gets.
inline constexpr LoggerModel kUnknownModel = {0,    nullptr, nullptr, "",   "", 8000,
                                              true, false,   true,    true, 100};

constexpr const LoggerModel &loggerModel(int code) {
    for (const LoggerModel &m : kLoggerModels)
        if (m.code == code)
            return m;
    return kUnknownModel;
}
