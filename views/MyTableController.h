#pragma once
// The data table tab: one row per sample (running number, time, temperature, humidity) with
// out-of-limit values coloured, the beep when the whole data set is outside the limits, and the
// filtered display of the search tab.
#include <QObject>
#include <QPointer>
#include <ctime>
#include <functional>
#include <memory>

#include "display/MyDataObject.h"

class QWidget;
class QTableView;
class QTimer;
class DataTableModel;
class DateFormatter;
class tamseldevice;
struct status_response;
struct DataSet;

class MyTableController : public QObject {
    Q_OBJECT
public:
    explicit MyTableController(QObject *parent = nullptr);
    ~MyTableController() override;

    QWidget *tableTab() const { return m_page; }
    QTableView *idTableView() const { return m_table; }
    DataTableModel *model() const { return m_model; }

    // The whole data set; beeps three times when a sample lies beyond a limit (the first beep at once,
    // the others from the event loop, one pause apart).
    void UpdateUI();
    // Only the samples inside the value ranges and the time window (bounds inclusive), numbered from 1.
    void UpdateUITempMax(int tempMax, int tempMin, int humiMax, int humiMin, time_t start, time_t end);

    void addRow(const MyDataObject &row);
    void addAtSelectedRow();
    void deleteSelectedRow();

    // The data set the table shows from its next UpdateUI (kept until the next one is set).
    void setDataSet(std::shared_ptr<const DataSet> set);
    void setDateformter(const DateFormatter *f) { dateformter = f; }

    // The beep and the pause between beeps (with no pause all three play at once).
    void setBeeper(std::function<void()> beep, int pauseMs);

private:
    int selectedRow() const;
    void beepOnce();

    QPointer<QWidget> m_page;
    QTableView *m_table = nullptr;
    DataTableModel *m_model = nullptr;
    std::shared_ptr<const DataSet> m_set;
    const DateFormatter *dateformter = nullptr;
    std::function<void()> m_beep;
    int m_pauseMs = 500;
    QTimer *m_beepTimer = nullptr;
    int m_beepsLeft = 0;
};
