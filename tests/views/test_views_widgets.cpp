// The curve view, the curve tab and the data table as widgets, offscreen.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QElapsedTimer>
#include <QImage>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <functional>

#include "core/DateFormatter.h"
#include "core/localtime.h"
#include "core/mytamsel.h"
#include "logger/SampleSummary.h"
#include "logger/status_response.h"
#include "logger/tamseldevice.h"
#include "settings/SettingsKeys.h"
#include "tests/DataSetOf.h"
#include "views/DataTableModel.h"
#include "views/LogTableModel.h"
#include "views/MyTableController.h"
#include "views/myLogTabController.h"
#include "views/myTamselplotView.h"

#include "ViewsFixture.h"
#include "tests/reports/PopplerTools.h"

namespace {
// Points to a temporary directory that is a local of main(), so the path is valid for as long as
// tests run. Pictures and PDF reports are written there.
QTemporaryDir *g_home = nullptr;

// A day of readings every minute that crosses both limits, with a few failed readings.
void realistic(tamseldevice &d, int n = 1440) {
    std::vector<int> t(n), h(n);
    for (int i = 0; i < n; ++i) {
        // Values are tenths of a degree, and the casts cut towards zero. Sample 0 gives 220 + 0 +
        // 0 - 3 = 217, the 21.7 the PDF test looks for. The sine carries the curve from about 130
        // to 310, past the limits 150 and 300 that CurveTab sets.
        t[i] = 220 + static_cast<int>(90 * std::sin(i / 150.0)) + (i % 7) - 3;
        // Sample 0 gives 550 + 200 + 0 - 2 = 748, and sample 298 gives 550 + 16 + 3 - 2 = 567,
        // shown as 56.7.
        h[i] = 550 + static_cast<int>(200 * std::cos(i / 200.0)) + (i % 5) - 2;
    }
    // The upper bound is cut to n, so sets of 300 samples or fewer get no failed block here and
    // nothing is written past the end.
    for (int i = 300; i < std::min(n, 320); ++i)
        t[i] = kSensorFailure;
    for (int i = 900; i < std::min(n, 905); ++i)
        h[i] = kSensorFailure;
    // The last temperature is a failed reading at whatever length, which gives the report test its
    // failed row. It needs n to be at least 1.
    t[n - 1] = kSensorFailure;
    fillDevice(d, t, h);
}

// Member order matters: view is initialised from tab, and fmt, whose address goes to the view, is
// declared before tab and so is destroyed after it.
struct CurveTab {
    tamseldevice dev;
    status_response st = limitsRecord(300, 150, 700, 400);
    DateFormatter fmt{QStringLiteral("yyyy-MM-dd HH:mm:ss")};
    myLogTabController tab;
    myTamselplotView *view = tab.plotView();
    QString picture;

    explicit CurveTab(int n = 1440) {
        realistic(dev, n);
        updateSummary(dev); // as a completed download brings it
        const auto set = dataSetOf(st, dev);
        tab.setDataSet(set);
        view->setDateformter(&fmt);
        // The file name is the same in each CurveTab, so a picture must be loaded before a second
        // fixture draws its own.
        picture = g_home->filePath(QStringLiteral("tmpplot.png"));
        view->setTmpplotFile(picture);
        view->resize(1240, 440);
        tab.UpdateTemp(0, 0); // the log table, as on a new data set
        view->setDataSet(set);
    }
};
} // namespace

TEST(CurveView, PictureIsTheDefaultViewWhateverTheZoom) {
    CurveTab c;
    c.view->drawLabel1();
    // Loading the file into memory keeps the first picture for comparison, since the later
    // drawLabel1() writes to the same path.
    const QImage plain(c.picture);
    ASSERT_FALSE(plain.isNull());
    // The picture has a size of its own, not the 1240 by 440 the view was resized to.
    EXPECT_EQ(plain.size(), QSize(1204, 428));

    c.view->MakeLarge();
    c.view->MakeLarge();
    c.view->MakebtHLong();
    c.view->mouseDownAt(500, 200);
    c.view->mouseDraggedAt(560, 170);
    c.view->setupmouse();
    c.view->mouseMovedAt(700, 200);
    // Zoom, shift and pointer line all differ from their defaults by now. This copy shows later
    // whether drawing the picture left the view's own state as it was.
    const CurveViewState before = c.view->viewState();
    c.view->drawLabel1();
    const QImage zoomed(c.picture);
    // Bringing both images to RGB32 leaves just the colours to compare, so a difference in stored
    // format cannot fail the test.
    EXPECT_EQ(zoomed.convertToFormat(QImage::Format_RGB32), plain.convertToFormat(QImage::Format_RGB32));

    const CurveViewState after = c.view->viewState();
    EXPECT_EQ(after.myfactor, before.myfactor);
    EXPECT_EQ(after.offsetx, before.offsetx);
    EXPECT_EQ(after.offsety, before.offsety);
    EXPECT_EQ(after.deltafactor, 1);
    EXPECT_EQ(after.mousex, 700);
    // The view itself shows its zoom: its own rendering differs from the default one.
    EXPECT_NE(c.view->render(false), [&] {
        CurveTab d;
        return d.view->render(false);
    }());
    EXPECT_TRUE(QFile::exists(c.picture));
    EXPECT_FALSE(QFile::exists(c.picture + QStringLiteral(".tmp")));
}

// A pointer move draws only the strips the line leaves and enters, from the chart's layers as the last
// whole redraw drew them: what is on screen is what a whole redraw draws, also when the data changed
// since (any change but the pointer's draws the chart whole again).
TEST(CurveView, APointerMoveShowsWhatAWholeRedrawDraws) {
    CurveTab c;
    c.view->show();
    c.view->setupmouse();
    // Lets the first paint happen, so the moves below start from a chart that has already been
    // drawn whole.
    QCoreApplication::processEvents();
    // Returns the largest difference in any colour channel between the pixels on screen and a
    // whole redraw, from 0 to 255.
    const auto worst = [&](const QRect &r) {
        const QImage shown = c.view->grab(r).toImage().convertToFormat(QImage::Format_RGB32);
        const QImage whole = c.view->render(false).copy(r);
        // A size mismatch counts as the worst result, 255. That also skips the loop, which would
        // otherwise read pixels outside the smaller image.
        int d = shown.size() == whole.size() ? 0 : 255;
        for (int y = 0; y < shown.height() && d < 255; ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const QRgb a = shown.pixel(x, y), b = whole.pixel(x, y);
                d = std::max({d, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b))});
            }
        return d;
    };
    // Seven pixels centred on the line: x = 300 covers columns 297 to 303, enough for the line and
    // its soft edges.
    const auto strip = [&](int x) { return QRect(x - 3, 0, 7, c.view->height()); };
    const struct {
        const char *what;
        std::function<void()> change;
        // A from of -1 means no line was drawn before, so there is no old strip to check.
        int from, to;
    } moves[] = {
        {"first line", [] {}, -1, 300},
        {"line moved on", [] {}, 300, 750},
        {"data changed, no paint between",
         [&] {
             // Works on a copy, so the device's readings stay as they were while the view gets
             // different ones.
             std::vector<int16_t> other(c.dev.temp.begin(), c.dev.temp.begin() + c.dev.iDowntempCount);
             for (int16_t &v : other)
                 v = static_cast<int16_t>(v == kSensorFailure ? v : v - 60);
             // The readings are now 60 tenths lower. Failed ones kept their marker, because
             // shifting it would turn them into ordinary values.
             c.view->put_temp(other.data(), static_cast<int>(other.size()));
         },
         750, 420},
    };
    for (const auto &m : moves) {
        // No events are processed between the change and the move, so in the third case the move
        // meets data that no paint has drawn.
        m.change();
        c.view->mouseMovedAt(m.to, 200);
        EXPECT_EQ(c.view->mousex(), m.to) << m.what;
        // Antialiased edges may round one step apart between the layers and a redraw in one go.
        EXPECT_LE(worst(strip(m.to)), 2) << m.what;
        if (m.from >= 0) {
            EXPECT_LE(worst(strip(m.from)), 2) << m.what << ": the old line is gone";
        }
        // Delivers pending paints, so the next move starts from a settled picture.
        QCoreApplication::processEvents();
    }
}

TEST(CurveView, PdfReportOfTheDataOnShow) {
    CurveTab c(300);
    c.view->drawLabel1();
    const QString pdf = g_home->filePath(QStringLiteral("Text1.pdf"));
    c.view->MyCreatePDFFile(pdf);
    // 300 samples: the first page, then 120 samples a page. Readings from realistic(): the first is
    // 21.7 °C and 74.8 %RH at 10:00; 298 minutes later 30.3 °C and 56.7 %RH; the last a failed
    // temperature reading with 56.7 %RH.
    EXPECT_EQ(pdfPageCount(pdf), 4);
    // Page 2 is the first page of the table, so numbering starts there at 1.
    EXPECT_TRUE(
        pdfPageText(pdf, 2).contains(QRegularExpression(R"(\b1\s+2026-03-01 10:00:00\s+21\.7\s+74\.8)")));
    // Page 4 is the third table page and starts after 2 × 120 = 240 samples, so it holds numbers
    // 241 to 300.
    const QString last = pdfPageText(pdf, 4);
    EXPECT_TRUE(last.contains(QRegularExpression(R"(\b299\s+2026-03-01 14:58:00\s+30\.3\s+56\.7)")));
    EXPECT_TRUE(last.contains(
        QRegularExpression(R"(\b300\s+2026-03-01 14:59:00\s+)" + msg("msg187") + R"(\s+56\.7)")));
}

TEST(CurveView, PointerReadOutReachesTheLogTable) {
    CurveTab c(1000);
    c.view->mouseMovedAt(615, 200);
    // tempcurrent() counts from 0, while column 10 of the log row counts from 1. The same sample
    // is therefore 500 here and 501 in the table.
    EXPECT_EQ(c.tab.tempcurrent(), 500);
    EXPECT_EQ(c.tab.humicurrent(), 500);
    EXPECT_EQ(c.view->mousex(), 615);
    const auto &rows = c.tab.logModel()->rows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].column(10), QStringLiteral("501"));
    EXPECT_EQ(rows[0].column(2), QStringLiteral("18:20:00")); // 500 minutes after 10:00
    c.view->mouseMovedAt(1200, 200);
    // The right end of the plot area gives the last of the 1000 samples, index 999, and not one
    // past it.
    EXPECT_EQ(c.tab.tempcurrent(), 999);
    // Outside the plot area nothing changes.
    c.view->mouseMovedAt(1210, 200);
    EXPECT_EQ(c.tab.tempcurrent(), 999);
    EXPECT_EQ(c.view->mousex(), 1200);
    // A new data set drops the pointer line.
    c.view->put_humi(c.dev.humi.data(), 10);
    EXPECT_EQ(c.view->mousex(), -1);
}

TEST(CurveTab, SummaryRadioAndZoomButtons) {
    CurveTab c(1000);
    EXPECT_GT(c.dev.imaxtemp, 300);
    EXPECT_LT(c.dev.imintemp, 150);
    // A failed reading must not count as the maximum, although the set contains 21 of them.
    EXPECT_NE(c.dev.imaxtemp, kSensorFailure);
    EXPECT_GT(c.dev.imaxhumi, 700);

    struct Case {
        int id, plotaction;
    };
    // Button ids and plotaction values are not the same: 1 and 2 are swapped. The order ends on 0,
    // so the zoom checks start with that choice.
    for (const Case &k : {Case{1, 2}, Case{2, 1}, Case{0, 0}}) {
        c.tab.mytempHumiRadio()->button(k.id)->click();
        EXPECT_EQ(c.view->plotaction(), k.plotaction) << k.id;
    }
    // The clicks build on one another: button 0 leaves the factor at about 1.111 and button 1
    // brings it to 1.0, while button 3 sets deltafactor to 1 and button 4 takes it back to 0.
    c.tab.zoomButton(0)->click();
    EXPECT_NEAR(c.view->myfactor(), 1.111, 0.001);
    c.tab.zoomButton(3)->click();
    EXPECT_EQ(c.view->deltafactor(), 1);
    c.tab.zoomButton(4)->click();
    EXPECT_EQ(c.view->deltafactor(), 0);
    c.tab.zoomButton(1)->click();
    EXPECT_FLOAT_EQ(c.view->myfactor(), 1.0f);
    c.tab.zoomButton(2)->click();
    EXPECT_EQ(c.view->offsety(), 18);
}

TEST(CurveTab, DateAndTimePatternsFollowTheSettings) {
    setSetting(keys::mydateformat, QStringLiteral("1"));
    // Letter case in the setting does not matter, the field does: mm is the month in the date
    // pattern, and MM is the minute in the time pattern.
    setSetting(keys::mydateformatstr, QStringLiteral("YYYY/mm/DD"));
    setSetting(keys::mytimeformat, QStringLiteral("1"));
    setSetting(keys::mytimeformatstr, QStringLiteral("hh.MM.SS"));
    CurveTab c(10);
    c.tab.UpdateDateTimeFormat();
    EXPECT_EQ(c.tab.datePattern(), QStringLiteral("yyyy/MM/dd"));
    EXPECT_EQ(c.tab.timePattern(), QStringLiteral("HH.mm.ss"));
    // Rows are built with the patterns in force at that moment, so the table is refreshed after
    // the change. Sample 2 lies two minutes after 10:00.
    c.tab.UpdateTemp(2, 2);
    EXPECT_EQ(c.tab.logModel()->rows()[0].column(1), QStringLiteral("2026/03/01"));
    EXPECT_EQ(c.tab.logModel()->rows()[0].column(2), QStringLiteral("10.02.00"));
    // With 0 the stored custom string is ignored, though it is still there. Resetting also keeps
    // later tests in this process from seeing the custom patterns.
    setSetting(keys::mydateformat, QStringLiteral("0"));
    setSetting(keys::mytimeformat, QStringLiteral("0"));
    c.tab.UpdateDateTimeFormat();
    EXPECT_EQ(c.tab.datePattern(), QStringLiteral("yyyy-MM-dd"));
}

namespace {
// Holds a table controller with its data. Call fill() before UpdateUI(), which builds the rows the
// tests read.
struct Table {
    tamseldevice dev;
    status_response st;
    DateFormatter fmt{QStringLiteral("yyyy-MM-dd HH:mm:ss")};
    MyTableController ctl;
    int beeps = 0;

    explicit Table(const status_response &s) : st(s) {
        ctl.setDateformter(&fmt);
        // Beeps are counted instead of sounded, and with a pause of 0 all three are counted when
        // UpdateUI() returns. The lambda keeps this, so a Table must not be copied or moved.
        ctl.setBeeper([this] { ++beeps; }, 0);
    }
    // The readings as the data set on show.
    void fill(const std::vector<int> &t, const std::vector<int> &h) {
        fillDevice(dev, t, h);
        set = dataSetOf(st, dev);
        ctl.setDataSet(set);
    }
    // Keeps a share in the data set, so a test can compare the samples with the rows after
    // editing.
    std::shared_ptr<const DataSet> set;
    QString cell(int r, int c) const { return ctl.model()->rowObject(r).column(c); }
    QColor colour(int r, int c) const {
        // A cell without a colour of its own gives an invalid QColor here. To check for that, a
        // test asks the model's variant directly.
        return ctl.model()->data(ctl.model()->index(r, c), Qt::ForegroundRole).value<QColor>();
    }
};
} // namespace

TEST(DataTable, WholeDataSetBeepsOnlyBeyondALimit) {
    struct Case {
        int up, down; // tenths of °C, as the logger holds them
        std::vector<int> t, h;
        int beeps;
    };
    // Fahrenheit logger. 30.0 °C = 86.0 °F exactly; 25.6 °C = 78.08 °F and -10.3 °C = 13.46 °F, whose
    // tenths (780.8 and 134.6) are cut to 780 and 134, not rounded up.
    for (const Case &k : {Case{300, 100, {700, 860}, {}, 0}, Case{300, 100, {700, 861}, {}, 3},
                          Case{300, 100, {700, 8888}, {}, 3}, Case{300, 100, {700, 700}, {500, 900}, 3},
                          Case{300, 100, {700, 700}, {500, 700}, 0}, Case{256, -103, {700, 780}, {}, 0},
                          Case{256, -103, {700, 781}, {}, 3}, Case{256, -103, {700, 134}, {}, 0},
                          Case{256, -103, {700, 133}, {}, 3}}) {
        // The limits are in Celsius but the readings in tenths of Fahrenheit. With 860 as the
        // upper limit, 860 is silent and 861 gives three beeps; a failed reading also beeps.
        // Humidity 700 equals its limit and is silent, 900 beeps.
        Table tb(limitsRecord(k.up, k.down, 700, 200, true));
        tb.fill(k.t, k.h);
        tb.ctl.UpdateUI();
        EXPECT_EQ(tb.beeps, k.beeps) << k.up << " " << k.t[1];
        ASSERT_EQ(tb.ctl.model()->rowCount(), 2);
        EXPECT_EQ(tb.cell(1, 0), QStringLiteral("2"));
        EXPECT_EQ(tb.cell(1, 1), QStringLiteral("2026-03-01 10:01:00"));
    }
    struct Colour {
        int t;
        QColor colour;
    };
    // Colouring includes the limit where beeping does not, so each pair holds the limit itself in
    // red and the value one tenth inside it in green.
    for (const Colour &c : {Colour{780, Qt::red}, Colour{779, QColor(0, 160, 0)}, Colour{134, Qt::red},
                            Colour{135, QColor(0, 160, 0)}}) {
        Table tb(limitsRecord(256, -103, 700, 200, true));
        tb.fill({c.t}, {});
        tb.ctl.UpdateUI();
        EXPECT_EQ(tb.colour(0, 2), c.colour) << c.t;
    }
    Table tb(limitsRecord(300, 100, 700, 200, true));
    tb.fill({700, 860, 8888}, {});
    tb.ctl.UpdateUI();
    EXPECT_EQ(tb.cell(1, 2), QStringLiteral("86.0"));
    EXPECT_EQ(tb.colour(1, 2), QColor(Qt::red)); // at the limit: red, though no beep for it
    EXPECT_EQ(tb.cell(2, 2), msg("msg187"));
    // Without humidity readings the cell holds a single space, not an empty text or a zero.
    EXPECT_EQ(tb.cell(0, 3), QStringLiteral(" "));
    EXPECT_EQ(tb.colour(0, 3), QColor(Qt::black));
    EXPECT_FALSE(tb.ctl.model()->data(tb.ctl.model()->index(0, 1), Qt::ForegroundRole).isValid());
}

// The pauses of the beep pattern must not stop the window: the fill returns after the first beep and
// the event loop plays the other two.
TEST(DataTable, BeepPatternPlaysWhileTheWindowKeepsResponding) {
    Table tb(limitsRecord(300, 100, 700, 200));
    // Replaces the beeper set in the constructor with one that pauses 500 ms between beeps.
    tb.ctl.setBeeper([&tb] { ++tb.beeps; }, 500);
    tb.fill({200, 301}, {});
    tb.ctl.UpdateUI();
    EXPECT_EQ(tb.beeps, 1);
    EXPECT_EQ(tb.ctl.model()->rowCount(), 2);
    QElapsedTimer deadline;
    deadline.start();
    // Two pauses take about a second. The 20 second limit makes a pattern that stops early fail
    // the test rather than hang it.
    while (tb.beeps < 3 && deadline.elapsed() < 20000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(tb.beeps, 3);
}

TEST(DataTable, FilteredDisplayNumbersItsOwnRowsAndNeverBeeps) {
    Table tb(limitsRecord(300, 100, 700, 200));
    tb.fill({100, 200, 300, 250, 400, 500, 600, 260, 9000}, {500, 500, 500, 500, 500, 500, 500, 500, 500});
    const time_t t0 = tamselLocalTime(2026, 3, 1, 10, 0, 0);
    // Bounds this wide let all nine samples through, even 9000, and the window opens a minute
    // before the first one. Several readings exceed the limit of 300, yet no beep may follow.
    tb.ctl.UpdateUITempMax(100001, -100001, 100001, -100001, t0 - 60, t0 + 100000);
    ASSERT_EQ(tb.ctl.model()->rowCount(), 9);
    for (int r = 0; r < 9; ++r)
        EXPECT_EQ(tb.cell(r, 0), QString::number(r + 1));
    EXPECT_EQ(tb.beeps, 0);

    // Both bounds count as inside: samples 3 (250) and 7 (260) remain. Sample 7 becomes row 2, so
    // numbers follow the display and not the data set.
    tb.ctl.UpdateUITempMax(260, 250, 100001, -100001, t0, t0 + 100000);
    ASSERT_EQ(tb.ctl.model()->rowCount(), 2);
    EXPECT_EQ(tb.cell(0, 0), QStringLiteral("1"));
    EXPECT_EQ(tb.cell(0, 1), QStringLiteral("2026-03-01 10:03:00"));
    EXPECT_EQ(tb.cell(1, 0), QStringLiteral("2"));
    EXPECT_EQ(tb.cell(1, 2), QStringLiteral("26.0"));

    // The window's ends are instants of samples 2 and 4: both are shown.
    tb.ctl.UpdateUITempMax(100001, -100001, 100001, -100001, t0 + 120, t0 + 240);
    ASSERT_EQ(tb.ctl.model()->rowCount(), 3);
    EXPECT_EQ(tb.cell(0, 2), QStringLiteral("30.0"));
    EXPECT_EQ(tb.cell(2, 2), QStringLiteral("40.0"));
    EXPECT_EQ(tb.beeps, 0);
}

TEST(DataTable, RowEditingChangesOnlyTheShownRows) {
    Table tb(limitsRecord(300, 100, 700, 200));
    tb.fill({200, 210, 220}, {});
    tb.ctl.UpdateUI();
    tb.ctl.addAtSelectedRow(); // no selection: nothing
    tb.ctl.deleteSelectedRow();
    ASSERT_EQ(tb.ctl.model()->rowCount(), 3);

    QTableView *v = tb.ctl.idTableView();
    v->selectionModel()->select(tb.ctl.model()->index(1, 0),
                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // The new row goes in before the selected one, so the 21.0 that was at row 1 is found at row
    // 2.
    tb.ctl.addAtSelectedRow();
    ASSERT_EQ(tb.ctl.model()->rowCount(), 4);
    EXPECT_EQ(tb.cell(1, 0), QStringLiteral("Text Cell 1"));
    EXPECT_EQ(tb.cell(1, 3), QStringLiteral("Text Cell 4"));
    EXPECT_EQ(tb.cell(2, 2), QStringLiteral("21.0"));

    v->selectionModel()->select(tb.ctl.model()->index(3, 0),
                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Removes the last row, 22.0, which the insertion had moved to index 3. The 21.0 at row 2 is
    // now last.
    tb.ctl.deleteSelectedRow();
    ASSERT_EQ(tb.ctl.model()->rowCount(), 3);
    EXPECT_EQ(tb.cell(2, 2), QStringLiteral("21.0"));

    // The colour follows the edited text: 99.9 is above the limit of 30.0 and turns red. The
    // sample in the data set stays 200.
    EXPECT_TRUE(tb.ctl.model()->setData(tb.ctl.model()->index(0, 2), QStringLiteral("99.9"), Qt::EditRole));
    EXPECT_EQ(tb.cell(0, 2), QStringLiteral("99.9"));
    EXPECT_EQ(tb.colour(0, 2), QColor(Qt::red));
    EXPECT_EQ(tb.cell(0, 1), QStringLiteral("2026-03-01 10:00:00"));
    EXPECT_EQ(tb.set->samples.temp[0], 200);

    tb.ctl.addRow(
        MyDataObject(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")));
    EXPECT_EQ(tb.cell(3, 3), QStringLiteral("d"));
}

int main(int argc, char **argv) {
    QTemporaryDir home;
    g_home = &home;
    // Both variables are set before QApplication exists and before a setting is read, so the tests
    // work on the temporary directory and not on the user's own configuration.
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
    QApplication app(argc, argv);
    mytamsel::setLanguage(QStringLiteral("en"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
