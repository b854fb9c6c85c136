#pragma once
// The curve tab: the curve view above the log table (the sample under the pointer with the data set's
// highest, lowest and average values and the limits), the curve-kind radio group and the zoom buttons.
// It also computes the data set's summary values.
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

#include "analysis/RecordCheck.h"
#include "core/DateFormatter.h"
#include "display/MyLogDataObject.h"

class QWidget;
class QButtonGroup;
class QTableView;
class QLabel;
class QPushButton;
class myTamselplotView;
class LogTableModel;
class tamseldevice;
struct status_response;
struct DataSet;

class myLogTabController : public QObject {
    Q_OBJECT
public:
    explicit myLogTabController(QObject *parent = nullptr);
    ~myLogTabController() override;

    // The tab page (owned here until a tab widget takes it).
    QWidget *curveTab() const { return m_page; }
    myTamselplotView *plotView() const { return myTamselView; }
    // Ids 0 both curves, 1 temperature, 2 humidity (the cells (0,0), (0,1), (0,2)).
    QButtonGroup *mytempHumiRadio() const { return m_radio; }
    QTableView *myLogTable() const { return m_table; }
    LogTableModel *logModel() const { return m_model; }
    // The five zoom buttons: in, out, restore, longer, shorter.
    QPushButton *zoomButton(int i) const;

    void UpdateTemp(int tempIndex, int humiIndex);
    void UpdateUI();
    // The analysis lines under the log table, for the data set just put on show.
    void UpdateAnalysis();
    QLabel *analysisLabel() const { return m_analysis; }
    void UpdateDateTimeFormat();
    void saveNSView2Img();
    // The curve-kind radio group's action, by the tag of the chosen cell.
    void radio1(int tag);
    void addRow(const MyLogDataObject &row);

    // The data set the tab shows from its next update (kept until the next one is set).
    void setDataSet(std::shared_ptr<const DataSet> set);

    int tempcurrent() const { return m_tempcurrent; }
    int humicurrent() const { return m_humicurrent; }
    QString datePattern() const { return dateformter1.pattern(); }
    QString timePattern() const { return timeformter1.pattern(); }

private:
    QPointer<QWidget> m_page;
    myTamselplotView *myTamselView = nullptr;
    QTableView *m_table = nullptr;
    QLabel *m_analysis = nullptr;
    LogTableModel *m_model = nullptr;
    QButtonGroup *m_radio = nullptr;
    QPushButton *m_zoom[5] = {};
    std::shared_ptr<const DataSet> m_set;
    int m_tempcurrent = 0;
    int m_humicurrent = 0;
    DateFormatter dateformter1;
    DateFormatter timeformter1;
};
