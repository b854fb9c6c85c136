// Figures for the data views: a full redraw, one pointer move over the curve and a full data table,
// each with the costs the application pays: its developer log (on standard error, as in the
// application) and the data table's beeps for a data set beyond its limits.
// Usage: bench_views [--picture FILE]   (with --picture it also writes the curve picture of the data)
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>
#include <QTableView>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "core/DateFormatter.h"
#include "dataset/DataSet.h"
#include "logger/status_response.h"
#include "logger/tamseldevice.h"
#include "views/MyTableController.h"
#include "views/myLogTabController.h"
#include "views/myTamselplotView.h"

namespace {
void makeData(tamseldevice &d, int n) {
    d.year = 2026;
    d.mon = 3;
    d.day = 28;
    d.hour = 8;
    d.min = 0;
    d.sec = 0;
    d.recordinterval = 30;
    for (int i = 0; i < n; ++i) {
        d.temp[i] =
            static_cast<int16_t>(220 + 90 * std::sin(i / (n / 9.0)) + static_cast<int>(i * 7919LL % 13) - 6);
        d.humi[i] = static_cast<int16_t>(550 + 220 * std::cos(i / (n / 7.0)) +
                                         static_cast<int>(i * 104729LL % 11) - 5);
    }
    for (int i = n / 5; i < n / 5 + n / 60; ++i)
        d.temp[i] = kSensorFailure;
    for (int i = n / 2; i < n / 2 + n / 100; ++i)
        d.humi[i] = kSensorFailure;
    d.temp[n - 1] = kSensorFailure;
    d.iDowntempCount = n;
    d.iDownhumiCount = n;
    d.havehumi = 1;
}

template <typename F> double msPer(int runs, F f) {
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < runs; ++i)
        f(i);
    return t.nsecsElapsed() / 1e6 / runs;
}
} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QString picture;
    for (int i = 1; i + 1 < argc; ++i)
        if (QString::fromLatin1(argv[i]) == QLatin1String("--picture"))
            picture = QString::fromLocal8Bit(argv[i + 1]);

    const int n = picture.isEmpty() ? tamseldevice::kCapacity : 2880;
    tamseldevice dev;
    makeData(dev, n);
    status_response st{};
    st.product_type[1] = 42;
    setBe16(st.iUptemp, 300);
    setBe16(st.iDowntemp, 150);
    setBe16(st.iupshidu, 700);
    setBe16(st.idownshidu, 400);
    DateFormatter fmt(QStringLiteral("yyyy-MM-dd HH:mm:ss"));

    auto set = std::make_shared<DataSet>();
    set->status = st;
    set->samples = dev;
    myLogTabController tab;
    tab.setDataSet(set);
    myTamselplotView *view = tab.plotView();
    view->setDateformter(&fmt);
    tab.UpdateTemp(0, 0);
    view->setDataSet(set);
    tab.curveTab()->resize(1280, 600);
    tab.curveTab()->show();
    QApplication::processEvents();

    if (!picture.isEmpty()) {
        view->setTmpplotFile(picture);
        view->drawLabel1();
        view->render(false).save(picture + QStringLiteral(".view.png"));
        std::printf("picture written: %s\n", qPrintable(picture));
        return 0;
    }

    const double redraw = msPer(50, [&](int) { view->repaint(); });
    std::printf("redraw, %d T + %d H samples: %.2f ms\n", n, n, redraw);
    const double pictureMs = msPer(20, [&](int) { (void)view->render(true); });
    std::printf("curve picture (1204 x 428), same data: %.2f ms\n", pictureMs);
    const double move = msPer(50, [&](int i) {
        view->mouseMovedAt(40 + (i * 23) % 1150, 200);
        view->repaint();
    });
    std::printf("pointer move (read-out, summary pass, redraw): %.2f ms (target < 16 ms)\n", move);
    // As the window handles a user's pointer: the move event through the widget, then the repaint it
    // asked for, as the event loop does it.
    view->setupmouse(); // as the window does once the data set is on show
    const double handled = msPer(100, [&](int i) {
        const QPointF at(40 + (i * 37) % 1150, 200);
        QMouseEvent e(QEvent::MouseMove, at, view->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
        QApplication::sendEvent(view, &e);
        QApplication::processEvents();
    });
    std::printf("pointer move handled in the window (event and its repaint), %d T + %d H samples: %.2f ms "
                "(goal < 8 ms)\n",
                n, n, handled);

    // The table as the application fills it, with its own beeper: the data set crosses its limits, so
    // every fill plays the three-beep pattern. The event loop runs meanwhile; its longest gap is the
    // longest time the window could not respond.
    MyTableController table;
    table.setDataSet(set);
    table.setDateformter(&fmt);
    table.tableTab()->resize(800, 600);
    table.tableTab()->show();
    QApplication::processEvents();
    QElapsedTimer tick;
    qint64 longest = 0;
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] { longest = std::max(longest, tick.restart()); });
    tick.start();
    ticker.start();
    const double fill = msPer(5, [&](int) {
        table.UpdateUI();
        table.idTableView()->repaint();
        QApplication::processEvents();
    });
    QElapsedTimer settle; // the last fill's beep pattern plays out
    settle.start();
    while (settle.elapsed() < 1500)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    ticker.stop();
    std::printf("data table fill, %d rows shown, with its beeps: %.2f ms (target < 200 ms); longest "
                "event-loop gap %lld ms\n",
                n, fill, static_cast<long long>(longest));
    const double filtered = msPer(10, [&](int) {
        table.UpdateUITempMax(250, 200, 100001, -100001, 0, 4102444800);
        table.idTableView()->repaint();
    });
    std::printf("filtered data table over %d samples: %.2f ms\n", n, filtered);
    return 0;
}
