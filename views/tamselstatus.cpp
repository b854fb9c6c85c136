/*
 * Builds and runs the report tab: the report picture, the data set list, the search fields and two
 * copies of the summary. The page is built once in the constructor, and its value labels are found
 * again later by object name. Choosing a data set, searching and the buttons only call hooks set
 * from outside; UpdateGUI then shows the set held in m_set. The list box and the name and id lists
 * run in parallel, so one index must mean the same entry in all three.
 */
#include "views/tamselstatus.h"

#include "core/DateFormatter.h"
#include "core/mytamsel.h"
#include "core/tlog.h"
#include "proof/ProofText.h"
#include "store/ReportSummary.h"
#include "store/SqliteDatabase.h"
#include "widgets/Localize.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPixmap>
#include <QPushButton>

#include "analysis/AnalysisText.h"
#include "analysis/MeanKinetic.h"
#include <QRadioButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>

namespace {
// Caption key and the names of the label in the first and the second set (nullptr: first set only).
struct SummaryRow {
    const char *caption, *first, *second;
};
// The order here is the order of the rows on the page. The names become the labels' object names
// and must match the ones UpdateGUI passes to setPair, where a name that is not found is skipped
// without notice.
constexpr SummaryRow kSummaryRows[] = {
    {"ui_store_model", "my00", nullptr},
    {"ui_store_number", "my01", "myDataReportGernalNumber"},
    {"ui_store_user", "my03", "myDataReportGernaluserInf"},
    {"ui_store_delay", "my11", "myDataReportGernalStartDelay"},
    {"ui_store_interval", "my13", "myDataReportGernalInterval"},
    {"ui_store_count", "my21", "myDataReportGernalRecordCount"},
    {"ui_store_unit", "my23", nullptr},
    {"ui_store_start", "my31", "myDataReportGernalStartTime"},
    {"ui_store_end", "my33", "myDataReportGernalEndTime"},
    {"ui_store_tempmax", "my41", "myDataReportGernalTempMax"},
    {"ui_store_tempmin", "my43", "myDataReportGernalTempMin"},
    {"ui_store_tempup", "my51", "myDataReportGernalTempUp"},
    {"ui_store_tempdown", "my53", "myDataReportGernalTempDown"},
    {"ui_store_humimax", "my61", "myDataReportGernalHumiMax"},
    {"ui_store_humimin", "my63", "myDataReportGernalHumiMin"},
    {"ui_store_humiup", "my71", "myDataReportGernalHumiUp"},
    {"ui_store_humidown", "my73", "myDataReportGernalHumiDown"},
    {"ui_store_tempavg", "my81", "myDataReportGernalTempPjValue"},
    {"ui_store_humiavg", "my83", "myDataReportGernalHumiPjValue"},
};

// Created without a parent; the layout it is added to gives it one. Its text can be selected with
// the mouse and copied.
QLabel *valueLabel(const char *name) {
    auto *l = new QLabel;
    l->setObjectName(QString::fromLatin1(name));
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

QDateTime toDateTime(time_t t) {
    return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(t));
}
} // namespace

// The page has to exist first, since the steps after it look up labels and use its controls. The
// captions are built as message keys, which localizeTree replaces once the whole page stands.
tamselstatus::tamselstatus(QObject *parent) : QObject(parent) {
    buildPage();
    localizeTree(m_page);

    // Set-up as the tab comes up: the resource picture, empty summary, temperature search.
    setReportPicture(QPixmap(QStringLiteral(":/icons/reportimg.png")));
    // The lookups need no null check here, because buildSummaries made a label for each name in
    // this same table.
    for (const SummaryRow &r : kSummaryRows) {
        label(r.first)->clear();
        if (r.second)
            label(r.second)->clear();
    }
    setSearchFields(true);
    bSelectTemp = true;
    m_combo->setEditable(false);
    // Nothing chosen yet: the first filled list then selects its last entry.
    icurindex = -1;
    const QLocale locale(mytamsel::isChinese() ? QStringLiteral("zh_CN") : QStringLiteral("en_US"));
    m_startTime->setLocale(locale);
    m_endTime->setLocale(locale);
}

tamselstatus::~tamselstatus() {
    // The page belongs to the tab widget once it is in one.
    if (m_page && !m_page->parent())
        delete m_page;
}

void tamselstatus::buildPage() {
    m_page = new QWidget;
    m_page->setObjectName(QStringLiteral("reportTab"));
    auto *top = new QHBoxLayout(m_page);

    auto *left = new QVBoxLayout;
    m_image = new QLabel;
    m_image->setObjectName(QStringLiteral("myReportImageView"));
    m_image->setMinimumSize(602, 214);
    m_image->setAlignment(Qt::AlignCenter);
    // Ignored keeps the picture's size out of the layout. Otherwise the scaled pixmap would ask
    // for room of its own and could stop the label from shrinking again. The event filter rescales
    // the picture whenever the label's size changes.
    m_image->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    m_image->installEventFilter(this);
    left->addWidget(m_image, 1);
    left->addWidget(buildSearch());
    top->addLayout(left, 3);
    top->addWidget(buildSummaries(), 2);
}

// Lays out the list, the two kinds of search with their bounds, the time range and the row of
// buttons, and connects them. The group box is returned without a parent, for the caller's layout
// to take.
QWidget *tamselstatus::buildSearch() {
    auto *search = new QGroupBox(QStringLiteral("ui_store_search"));
    auto *sg = new QGridLayout(search);
    m_combo = new QComboBox;
    m_combo->setObjectName(QStringLiteral("myDataNameComboxBox"));
    m_combo->setMinimumContentsLength(24);
    sg->addWidget(new QLabel(QStringLiteral("ui_store_dataset")), 0, 0);
    sg->addWidget(m_combo, 0, 1, 1, 3);

    m_searchMatrix = new QButtonGroup(this);
    auto *tempKind = new QRadioButton(QStringLiteral("ui_store_kind_temp"));
    auto *humiKind = new QRadioButton(QStringLiteral("ui_store_kind_humi"));
    // The ids 1 and 2 are the tags that myClickSearchRadio tells the kinds apart by, and UpdateGUI
    // fetches the temperature button by its id 1.
    m_searchMatrix->addButton(tempKind, 1);
    m_searchMatrix->addButton(humiKind, 2);
    tempKind->setChecked(true);

    auto field = [](const char *name) {
        auto *e = new QLineEdit;
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    m_tempDown = field("mySearchTempDown");
    m_tempUp = field("mySearchTempUp");
    m_humiDown = field("mySearchHumiDown");
    m_humiUp = field("mySearchHumiUp");
    sg->addWidget(tempKind, 1, 0);
    sg->addWidget(m_tempDown, 1, 1);
    sg->addWidget(new QLabel(QStringLiteral("ui_store_to")), 1, 2);
    sg->addWidget(m_tempUp, 1, 3);
    sg->addWidget(humiKind, 2, 0);
    sg->addWidget(m_humiDown, 2, 1);
    sg->addWidget(new QLabel(QStringLiteral("ui_store_to")), 2, 2);
    sg->addWidget(m_humiUp, 2, 3);

    auto picker = [](const char *name) {
        auto *d = new QDateTimeEdit;
        d->setObjectName(QString::fromLatin1(name));
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        d->setCalendarPopup(true);
        return d;
    };
    m_startTime = picker("myStartTime");
    m_endTime = picker("myEndTime");
    sg->addWidget(new QLabel(QStringLiteral("ui_store_timefrom")), 3, 0);
    sg->addWidget(m_startTime, 3, 1);
    sg->addWidget(new QLabel(QStringLiteral("ui_store_to")), 3, 2);
    sg->addWidget(m_endTime, 3, 3);

    // Only the user's own actions count: values set from code never load or search.
    connect(m_combo, &QComboBox::activated, this, &tamselstatus::comboBoxSelectionDidChange);
    connect(m_searchMatrix, &QButtonGroup::idClicked, this, &tamselstatus::myClickSearchRadio);
    for (QLineEdit *e : {m_tempDown, m_tempUp, m_humiDown, m_humiUp})
        connect(e, &QLineEdit::textEdited, this, [this] { myDateSpickerAction(); });
    // Unlike textEdited and activated, dateTimeChanged is also emitted when code sets the value.
    // Code that fills the pickers must block their signals, as UpdateGUI does, or it starts a
    // search.
    for (QDateTimeEdit *d : {m_startTime, m_endTime})
        connect(d, &QDateTimeEdit::dateTimeChanged, this, [this] { myDateSpickerAction(); });

    // The database's backup and restore, the CSV export and signing, each through the hook the window sets.
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    // Takes a pointer to the hook member instead of the hook itself, so the member is read at the
    // click. A hook may therefore be set or replaced after the page is built, and a button whose
    // hook is empty does nothing.
    const auto button = [&](const char *text, const char *name, std::function<void()> tamselstatus::*hook) {
        auto *b = new QPushButton(QString::fromLatin1(text));
        b->setObjectName(QString::fromLatin1(name));
        buttons->addWidget(b);
        connect(b, &QPushButton::clicked, this, [this, hook] {
            if (this->*hook)
                (this->*hook)();
        });
    };
    button("ui_store_backup", "myCopyDatabase", &tamselstatus::onBackup);
    button("ui_store_restore", "myRestoreDatabase", &tamselstatus::onRestore);
    button("msg261", "myExportCsv", &tamselstatus::onExportCsv);
    button("msg569", "mySaveXlsx", &tamselstatus::onSaveXlsx);
    button("msg618", "myApprove", &tamselstatus::onApprove);
    sg->addLayout(buttons, 4, 0, 1, 4);
    return search;
}

QWidget *tamselstatus::buildSummaries() {
    // Two copies of the summary: the tab's own and the one laid out as the printed report reads.
    auto *right = new QVBoxLayout;
    auto *summary = new QGroupBox(QStringLiteral("ui_store_summary"));
    auto *g1 = new QGridLayout(summary);
    auto *report = new QGroupBox(QStringLiteral("ui_store_report"));
    auto *g2 = new QGridLayout(report);
    // Two counters, because rows without a second name are left out of the second grid: the number
    // is in row 1 of the first and in row 0 of the second.
    int row1 = 0, row2 = 0;
    for (const SummaryRow &r : kSummaryRows) {
        g1->addWidget(new QLabel(QString::fromLatin1(r.caption)), row1, 0);
        g1->addWidget(valueLabel(r.first), row1++, 1);
        if (r.second) {
            g2->addWidget(new QLabel(QString::fromLatin1(r.caption)), row2, 0);
            g2->addWidget(valueLabel(r.second), row2++, 1);
        }
    }
    g1->addWidget(new QLabel(QStringLiteral("ui_store_reporttime")), row1, 0);
    g1->addWidget(valueLabel("myReportTime"), row1++, 1);
    g1->addWidget(valueLabel("myReportTitle"), row1++, 0, 1, 2);
    g1->setColumnStretch(1, 1);
    g2->setColumnStretch(1, 1);
    right->addWidget(summary);
    // Stays empty until UpdateAnalysis fills it with several lines, which wrap to the width of the
    // column.
    auto *figures = valueLabel("myAnalysisSummary");
    figures->setWordWrap(true);
    right->addWidget(figures);
    right->addWidget(report);
    right->addStretch(1);
    // On a small screen the two summaries scroll rather than squeeze their rows together.
    auto *rightPage = new QWidget;
    rightPage->setLayout(right);
    auto *scroll = new QScrollArea;
    scroll->setWidget(rightPage);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setMinimumWidth(rightPage->sizeHint().width() + 20);
    return scroll;
}

// Searches the whole page, nested group boxes included. The result is null when there is no page
// or no label of that name.
QLabel *tamselstatus::label(const char *name) const {
    return m_page ? m_page->findChild<QLabel *>(QString::fromLatin1(name)) : nullptr;
}

// Writes the same text to both copies of a summary value. A null second name marks a value that
// only the first copy has.
void tamselstatus::setPair(const char *first, const char *second, const QString &text) {
    if (QLabel *l = label(first))
        l->setText(text);
    if (second)
        if (QLabel *l = label(second))
            l->setText(text);
}

void tamselstatus::inittime() {
    const DateFormatter fallback;
    label("myReportTime")->setText((dateformter ? *dateformter : fallback).format(time(nullptr)));
}

// The list hook is asked only when the list is to be enabled. If it is not set or reports failure,
// a null list is passed on, which is different from an empty one.
void tamselstatus::EnableDatasource(bool flag) {
    std::vector<DataSetEntry> entries;
    const bool listed = flag && listDataSets && listDataSets(&entries);
    fillDataSets(flag, listed ? &entries : nullptr);
}

void tamselstatus::showDataSets(const std::vector<DataSetEntry> *entries) {
    fillDataSets(true, entries);
}

// Rebuilds the list box and the two lists beside it. Switched off, they hold a single blank entry
// with id -1, and the remembered choice is dropped. Switched on with a null list, the box stays
// empty but enabled. No data set is loaded from here, because setCurrentIndex does not emit
// activated.
void tamselstatus::fillDataSets(bool flag, const std::vector<DataSetEntry> *entries) {
    tlog("[myDataNameComboxBox setEnabled:%d]", {flag ? 1 : 0});
    nsMutaryOfDataObject.clear();
    dataidlist.clear();
    m_combo->clear();
    m_combo->setEnabled(true);
    if (!flag) {
        icurindex = -1;
        nsMutaryOfDataObject.emplace_back(QByteArray(" "));
        dataidlist.push_back(-1);
        m_combo->addItem(QStringLiteral(" "));
        m_combo->setCurrentIndex(0);
    } else {
        if (!entries)
            return;
        for (const DataSetEntry &e : *entries) {
            nsMutaryOfDataObject.emplace_back(e.name);
            dataidlist.push_back(e.id);
            m_combo->addItem(QString::fromUtf8(e.name));
        }
        // Without a remembered choice the last entry is taken: with four entries that is index 3.
        // An empty list gives -1, which selects nothing.
        if (icurindex < 0)
            icurindex = static_cast<int>(entries->size()) - 1;
        m_combo->setCurrentIndex(icurindex);
    }
    m_combo->setEnabled(flag);
}

// Runs on the user's choice, also when the same entry is picked again, which loads it anew. The
// blank entry of the switched-off list is ignored.
void tamselstatus::comboBoxSelectionDidChange(int index) {
    if (index < 0 || index >= static_cast<int>(nsMutaryOfDataObject.size()))
        return;
    const QByteArray name = nsMutaryOfDataObject[index].nsStrName1;
    if (name == " ")
        return;
    // Remembered before the hook runs, so that a refill of the list started from there keeps this
    // choice.
    icurindex = index;
    if (onChooseDataSet)
        onChooseDataSet(name);
}

// The position in the list decides, so entries of equal name still give their own ids. Only
// without a valid position is the name looked up, and then the first match counts. The result is
// -1 when nothing is selected, and also for the blank entry.
int tamselstatus::curtabledataid() const {
    const int index = m_combo->currentIndex();
    if (index >= 0 && index < static_cast<int>(dataidlist.size()))
        return dataidlist[index];
    const QByteArray name = curtabledataname();
    if (name.isEmpty())
        return -1;
    for (std::size_t i = 0; i < nsMutaryOfDataObject.size(); ++i)
        if (nsMutaryOfDataObject[i].nsStrName1 == name)
            return dataidlist[i];
    return -1;
}

QByteArray tamselstatus::curtabledataname() const {
    const int index = m_combo->currentIndex();
    if (index >= 0 && index < static_cast<int>(nsMutaryOfDataObject.size()))
        return nsMutaryOfDataObject[index].nsStrName1;
    return m_combo->currentText().toUtf8();
}

// Shows the data set in m_set and resets the search for it. Without a set the page keeps what it
// shows.
void tamselstatus::UpdateGUI() {
    if (!m_set)
        return;
    const ReportSummary s(m_set->status, m_set->samples, dateformter);
    // An unknown model gives an empty text, and the label then keeps its previous one.
    if (!s.model.isEmpty())
        label("my00")->setText(s.model);
    inittime();
    setPair("my01", "myDataReportGernalNumber", s.number);
    setPair("my03", "myDataReportGernaluserInf", s.user);
    setPair("my11", "myDataReportGernalStartDelay", s.delay);
    setPair("my13", "myDataReportGernalInterval", s.interval);
    setPair("my21", "myDataReportGernalRecordCount", s.count);
    setPair("my23", nullptr, s.unit);
    setPair("my31", "myDataReportGernalStartTime", s.start);
    setPair("my33", "myDataReportGernalEndTime", s.end);
    setPair("my41", "myDataReportGernalTempMax", s.tempMax);
    setPair("my43", "myDataReportGernalTempMin", s.tempMin);
    setPair("my51", "myDataReportGernalTempUp", s.tempUp);
    setPair("my53", "myDataReportGernalTempDown", s.tempDown);
    setPair("my61", "myDataReportGernalHumiMax", s.humiMax);
    setPair("my63", "myDataReportGernalHumiMin", s.humiMin);
    setPair("my71", "myDataReportGernalHumiUp", s.humiUp);
    setPair("my73", "myDataReportGernalHumiDown", s.humiDown);
    setPair("my81", "myDataReportGernalTempPjValue", s.tempAvg);
    setPair("my83", "myDataReportGernalHumiPjValue", s.humiAvg);
    UpdateAnalysis();
    {
        // Without the blockers each setDateTime would start a search, the first of them with the
        // new start and the old end. They are lifted at the end of this block.
        const QSignalBlocker b1(m_startTime), b2(m_endTime);
        m_startTime->setDateTime(toDateTime(s.startTime));
        m_endTime->setDateTime(toDateTime(s.endTime));
    }

    // A new data set starts with a temperature search and empty fields.
    m_searchMatrix->button(1)->setChecked(true);
    // setChecked does not emit idClicked, so the flag and the fields are set by hand to match the
    // button, and onSearchKindChanged is not called.
    bSelectTemp = true;
    setSearchFields(true);
    for (QLineEdit *e : {m_tempDown, m_tempUp, m_humiDown, m_humiUp})
        e->clear();
}

// Builds the text below the summary: the analysis lines, then the digest line, then the proof
// lines if the set has any. It depends only on m_set and the hooks, so it can be run again without
// resetting the search fields as UpdateGUI does.
void tamselstatus::UpdateAnalysis() {
    if (!m_set)
        return;
    const DateFormatter fallback;
    const DateFormatter &times = dateformter ? *dateformter : fallback;
    QStringList lines =
        analysisLines(m_set->status, m_set->samples, activation ? activation() : kDefaultActivation, times);
    lines << digestLine(m_set->status, m_set->samples, m_set->check, false);
    if (m_set->proof) // a stored set: what its signature and approvals hold to
        lines << proof::proofLines(*m_set->proof);
    label("myAnalysisSummary")->setText(lines.join(QLatin1Char('\n')));
}

// Refills the list and then moves the selection to the entry with this id. If the id is not in the
// list, the selection made by the refill stands. The set itself is not loaded here.
void tamselstatus::showDataSetsChoosing(const std::vector<DataSetEntry> *entries, int id) {
    showDataSets(entries);
    const auto at = std::find(dataidlist.begin(), dataidlist.end(), id);
    if (at == dataidlist.end())
        return;
    icurindex = static_cast<int>(at - dataidlist.begin());
    m_combo->setCurrentIndex(icurindex);
}

// Enables the bounds of one kind and empties those of the other, so that no leftover bound stays
// in a disabled field. Humidity fields open only if the model of the shown set supports that
// search; with no set shown they open as well. Emptying a field from code does not start a search.
void tamselstatus::setSearchFields(bool temperature) {
    m_tempDown->setEnabled(temperature);
    m_tempUp->setEnabled(temperature);
    const bool humidity =
        !temperature && (!m_set || loggerModel(status::modelCode(m_set->status)).humiditySearch);
    m_humiDown->setEnabled(humidity);
    m_humiUp->setEnabled(humidity);
    if (temperature) {
        m_humiDown->clear();
        m_humiUp->clear();
    } else {
        m_tempDown->clear();
        m_tempUp->clear();
    }
}

// A click on the kind already selected ends here without calling the hook, so typed bounds are
// kept. On a real change the flag and the fields are switched before the hook runs, which can
// therefore rely on both.
void tamselstatus::myClickSearchRadio(int tag) {
    if (tag == 1 && !bSelectTemp) {
        bSelectTemp = true;
        setSearchFields(true);
    } else if (tag == 2 && bSelectTemp) {
        bSelectTemp = false;
        setSearchFields(false);
    } else {
        return;
    }
    if (onSearchKindChanged)
        onSearchKindChanged();
}

// Runs at each edit of a bound or a time and passes the complete search on. The kind not searched
// for keeps its open bounds: a temperature search sends kOpenBound and -kOpenBound for humidity.
void tamselstatus::myDateSpickerAction() {
    int tempMax = kOpenBound, tempMin = -kOpenBound, humiMax = kOpenBound, humiMin = -kOpenBound;
    if (bSelectTemp) {
        // The flag tells searchbound whether the text is an upper or a lower bound.
        tempMax = searchbound(m_tempUp->text(), true);
        tempMin = searchbound(m_tempDown->text(), false);
    } else {
        humiMax = searchbound(m_humiUp->text(), true);
        humiMin = searchbound(m_humiDown->text(), false);
    }
    // The order of the arguments is maximum before minimum for both kinds, then start and end in
    // seconds since the epoch.
    if (onSearch)
        onSearch(tempMax, tempMin, humiMax, humiMin,
                 static_cast<time_t>(m_startTime->dateTime().toSecsSinceEpoch()),
                 static_cast<time_t>(m_endTime->dateTime().toSecsSinceEpoch()));
}

// Keeps the picture at full size and scales from that each time, so repeated resizing does not
// blur it further. The proportions are kept: a 1204 × 428 picture in a label of 602 × 300 is shown
// at 602 × 214. A null picture leaves the label's content unchanged.
void tamselstatus::setReportPicture(const QPixmap &picture) {
    m_picture = picture;
    if (m_image && !m_picture.isNull())
        m_image->setPixmap(m_picture.scaled(m_image->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

// The label already has its new size when the resize event arrives, so the stored picture can be
// fitted to it here. The event is not consumed and still reaches the label.
bool tamselstatus::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_image && event->type() == QEvent::Resize)
        setReportPicture(m_picture);
    return QObject::eventFilter(watched, event);
}
