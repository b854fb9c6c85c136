#pragma once
// The report/search tab: the summary of the data set on show (two label sets kept in step), the list
// of stored data sets, the search filters that narrow the data table, and the backup and restore
// buttons. Reads the shared record, data set and database through pointers it does not own.
#include <QByteArray>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <ctime>
#include <functional>
#include <memory>

#include "analysis/RecordCheck.h"
#include "dataset/DataSet.h"
#include <vector>

#include "logger/status_response.h"
#include "logger/tamseldevice.h"
#include "store/SqliteDatabase.h"
#include "store/datalog.h"

class QButtonGroup;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class DateFormatter;

class tamselstatus : public QObject {
    Q_OBJECT
public:
    explicit tamselstatus(QObject *parent = nullptr);
    ~tamselstatus() override;

    // The tab's page; whoever puts it into a tab widget takes it over.
    QWidget *reportTab() const { return m_page; }
    QLabel *myReportImageView() const { return m_image; }
    // Shows a picture in the image view, scaled to fit with its proportions kept.
    void setReportPicture(const QPixmap &picture);
    // Search kind: id 1 temperature (cell 0,0), id 2 humidity (cell 1,0).
    QButtonGroup *mySearchMatrix() const { return m_searchMatrix; }

    // The data set the tab sums up from its next update (kept until the next one is set).
    void setDataSet(std::shared_ptr<const DataSet> set) { m_set = std::move(set); }
    void setDateformter(const DateFormatter *f) { dateformter = f; }

    // Shows the current time as the report time.
    void inittime();
    // Fills the list from the database (true) or shows only the placeholder " " (false).
    void EnableDatasource(bool flag);
    // Fills the list with data sets already read from the store (EnableDatasource(true) without the
    // read, for a store that answers on another thread); null: the read failed.
    void showDataSets(const std::vector<DataSetEntry> *entries);
    // The same, choosing the entry of data set id (the one on show).
    void showDataSetsChoosing(const std::vector<DataSetEntry> *entries, int id);
    // The next fill selects the last entry.
    void cleartablestatus() { icurindex = -1; }
    // The devicelist id of the chosen entry, or -1.
    int curtabledataid() const;
    // The chosen entry's name (UTF-8).
    QByteArray curtabledataname() const;
    // Fills the summary from the record and the data set and resets the search.
    void UpdateGUI();
    // The analysis figures and the digest line of the summary alone.
    void UpdateAnalysis();

    void myClickSearchRadio(int tag);
    void myDateSpickerAction();

    // The user picked a stored data set (its name).
    std::function<void(const QByteArray &name)> onChooseDataSet;
    // The search asks the data table for the samples within these bounds and times.
    std::function<void(int tempMax, int tempMin, int humiMax, int humiMin, time_t start, time_t end)>
        onSearch;
    // The search kind changed: the data table shows every sample again.
    std::function<void()> onSearchKindChanged;
    std::function<void()> onBackup, onRestore;
    // The stored data sets for the list, from the store in use.
    std::function<bool(std::vector<DataSetEntry> *out)> listDataSets;
    // The CSV export button; ΔH/R for the summary.
    std::function<void()> onExportCsv;
    std::function<void()> onSaveXlsx;
    // Signing the stored data set on show (reviewed, approved).
    std::function<void()> onApprove;
    std::function<double()> activation;

    // Controls, for the window's wiring and for tests.
    QComboBox *myDataNameComboxBox() const { return m_combo; }
    QLineEdit *mySearchTempUp() const { return m_tempUp; }
    QLineEdit *mySearchTempDown() const { return m_tempDown; }
    QLineEdit *mySearchHumiUp() const { return m_humiUp; }
    QLineEdit *mySearchHumiDown() const { return m_humiDown; }
    QDateTimeEdit *myStartTime() const { return m_startTime; }
    QDateTimeEdit *myEndTime() const { return m_endTime; }
    // A summary label by its name ("my51", "myDataReportGernalTempUp", "myReportTime", ...).
    QLabel *label(const char *name) const;
    bool searchingTemperature() const { return bSelectTemp; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The tab's page: the curve picture over the search, beside the summaries.
    void buildPage();
    QWidget *buildSearch();
    QWidget *buildSummaries();
    void setPair(const char *first, const char *second, const QString &text);
    void comboBoxSelectionDidChange(int index);
    void setSearchFields(bool temperature);
    void fillDataSets(bool flag, const std::vector<DataSetEntry> *entries);

    QPointer<QWidget> m_page;
    QLabel *m_image = nullptr;
    QPixmap m_picture;
    QButtonGroup *m_searchMatrix = nullptr;
    QComboBox *m_combo = nullptr;
    QLineEdit *m_tempUp = nullptr, *m_tempDown = nullptr, *m_humiUp = nullptr, *m_humiDown = nullptr;
    QDateTimeEdit *m_startTime = nullptr, *m_endTime = nullptr;

    std::shared_ptr<const DataSet> m_set;
    const DateFormatter *dateformter = nullptr;
    std::vector<datalog> nsMutaryOfDataObject;
    std::vector<int> dataidlist; // the devicelist id of each entry, same index
    bool bSelectTemp = true;
    int icurindex = -1;
};
