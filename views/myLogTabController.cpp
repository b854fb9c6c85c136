/*
 * Builds the curve page and keeps the curve view, the log table and the analysis text in step with
 * one data set. setDataSet() only stores the set and passes its status to the table model;
 * UpdateUI() and UpdateAnalysis() then have to be called to show its values. UpdateTemp()
 * remembers which samples are under the pointer and refreshes the table with them. The two date
 * and time formatters come from the settings and serve both the table and the analysis lines.
 */
#include "views/myLogTabController.h"

#include "dataset/DataSet.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>
#include <QWidget>

#include "analysis/AnalysisText.h"
#include "core/mytamsel.h"
#include "core/tlog.h"
#include "display/LogSummary.h"
#include "logger/status_response.h"
#include "logger/tamseldevice.h"
#include "settings/SettingsKeys.h"
#include "views/LogTableModel.h"
#include "views/myTamselplotView.h"
#include "widgets/Localize.h"

// The page is created without a parent, so its ownership stays open until a tab widget takes it.
// The other widgets are children of the page and go with it.
myLogTabController::myLogTabController(QObject *parent)
    : QObject(parent), dateformter1(QStringLiteral("yyyy-MM-dd")), timeformter1(QStringLiteral("HH:mm:ss")) {
    m_page = new QWidget;
    m_page->setObjectName(QStringLiteral("curveTab"));
    m_page->setWindowTitle(QStringLiteral("ui_tab_curve"));
    auto *outer = new QVBoxLayout(m_page);

    auto *controls = new QHBoxLayout;
    m_radio = new QButtonGroup(m_page);
    const char *radioKeys[3] = {"ui_curve_both", "ui_curve_temp", "ui_curve_humi"};
    // The loop index becomes the button id, and idClicked delivers that id to radio1() as its tag.
    // Reordering the keys therefore changes what each button does.
    for (int id = 0; id < 3; ++id) {
        auto *b = new QRadioButton(QString::fromLatin1(radioKeys[id]), m_page);
        m_radio->addButton(b, id);
        controls->addWidget(b);
    }
    m_radio->button(0)->setChecked(true);
    controls->addStretch(1);

    myTamselView = new myTamselplotView(m_page);
    myTamselView->setLogctrl(this);
    const char *zoomKeys[5] = {"ui_zoom_in", "ui_zoom_out", "ui_zoom_restore", "ui_time_longer",
                               "ui_time_shorter"};
    for (int i = 0; i < 5; ++i) {
        m_zoom[i] = new QPushButton(QString::fromLatin1(zoomKeys[i]), m_page);
        // A click on a zoom button leaves the keyboard focus where it was.
        m_zoom[i]->setFocusPolicy(Qt::NoFocus);
        controls->addWidget(m_zoom[i]);
    }
    myTamselplotView *v = myTamselView;
    connect(m_zoom[0], &QPushButton::clicked, v, &myTamselplotView::MakeLarge);
    connect(m_zoom[1], &QPushButton::clicked, v, &myTamselplotView::MakeSmall);
    connect(m_zoom[2], &QPushButton::clicked, v, &myTamselplotView::MakeRestore);
    connect(m_zoom[3], &QPushButton::clicked, v, &myTamselplotView::MakebtHLong);
    connect(m_zoom[4], &QPushButton::clicked, v, &myTamselplotView::MakebtHShort);
    connect(m_radio, &QButtonGroup::idClicked, this, &myLogTabController::radio1);

    m_model = new LogTableModel(this);
    m_table = new QTableView(m_page);
    m_table->setObjectName(QStringLiteral("myLogTable"));
    m_table->setModel(m_model);
    m_table->verticalHeader()->setVisible(false);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    // Fixed room for the header and two rows plus 4 pixels: a header of 25 and rows of 30 give 25
    // + 60 + 4 = 89.
    m_table->setFixedHeight(m_table->horizontalHeader()->sizeHint().height() +
                            2 * m_table->verticalHeader()->defaultSectionSize() + 4);

    outer->addLayout(controls);
    outer->addWidget(myTamselView);
    outer->addWidget(m_table);
    m_analysis = new QLabel(m_page);
    m_analysis->setObjectName(QStringLiteral("myAnalysisSummary"));
    m_analysis->setWordWrap(true);
    m_analysis->setTextInteractionFlags(Qt::TextSelectableByMouse);
    outer->addWidget(m_analysis);
    outer->addStretch(1);
    // The buttons above were given text keys such as "ui_zoom_in" as their captions, so this has
    // to run after they are all created.
    localizeTree(m_page);

    // Replaces the two fixed patterns of the initialiser list with those from the settings.
    UpdateDateTimeFormat();
}

// m_page is a QPointer: if the tab widget has already deleted the page, it reads as null here and
// nothing is deleted twice.
myLogTabController::~myLogTabController() {
    // The page belongs to a tab widget once it is placed there; otherwise it is ours.
    if (m_page && !m_page->parent())
        delete m_page.data();
}

QPushButton *myLogTabController::zoomButton(int i) const {
    return i >= 0 && i < 5 ? m_zoom[i] : nullptr;
}

// The model is handed the address of the status inside the set, which is valid only as long as
// m_set holds that set. A null set passes a null status.
void myLogTabController::setDataSet(std::shared_ptr<const DataSet> set) {
    m_set = std::move(set);
    m_model->setStatus(m_set ? &m_set->status : nullptr);
}

void myLogTabController::UpdateDateTimeFormat() {
    dateformter1.setPattern(
        logtable::datePattern(settingValue(keys::mydateformat), settingValue(keys::mydateformatstr)));
    timeformter1.setPattern(
        logtable::timePattern(settingValue(keys::mytimeformat), settingValue(keys::mytimeformatstr)));
}

void myLogTabController::UpdateAnalysis() {
    if (!m_set) {
        m_analysis->clear();
        return;
    }
    // The two patterns are joined with a blank, for example "yyyy-MM-dd HH:mm:ss".
    const DateFormatter times(dateformter1.pattern() + QLatin1Char(' ') + timeformter1.pattern());
    const RecordCheck &check = m_set->check;
    QStringList lines = analysisLines(m_set->status, m_set->samples, mktActivation(), times);
    lines << digestLine(m_set->status, m_set->samples, check, false);
    // A shortfall goes above the other lines; when the text is empty, no blank line is added.
    if (const QString shortfall = shortfallLine(m_set->samples, check); !shortfall.isEmpty())
        lines.prepend(shortfall);
    m_analysis->setText(lines.join(QLatin1Char('\n')));
}

// The indexes are kept so that a later UpdateUI(), for instance after a change of format, shows
// the same samples again.
void myLogTabController::UpdateTemp(int tempIndex, int humiIndex) {
    m_tempcurrent = tempIndex;
    m_humicurrent = humiIndex;
    tlog("tempcurrent=%d,humicurrent=%d", {tempIndex, humiIndex});
    UpdateUI();
}

void myLogTabController::UpdateUI() {
    if (!m_set) {
        // Without a data set the model gets its own rows back, so what the table showed stays.
        m_model->setRows(m_model->rows());
        return;
    }
    m_model->setRows(logtable::rows(m_set->samples, m_set->status, m_tempcurrent, m_humicurrent, dateformter1,
                                    timeformter1));
}

void myLogTabController::saveNSView2Img() {
    myTamselView->drawLabel1();
}

// The button ids and the plot actions are numbered differently: 0 is both curves in either, but
// temperature is tag 1 and action 2, humidity is tag 2 and action 1. An unknown tag leaves the
// curve as it is.
void myLogTabController::radio1(int tag) {
    switch (tag) {
    case 0:
        myTamselView->setPlotaction(0);
        break;
    case 1:
        myTamselView->setPlotaction(2);
        break;
    case 2:
        myTamselView->setPlotaction(1);
        break;
    default:
        break;
    }
}

void myLogTabController::addRow(const MyLogDataObject &row) {
    m_model->addRow(row);
}
