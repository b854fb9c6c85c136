/*
 * Shows the logger's status record in a form and keeps the form consistent while the user edits
 * it. A status request stamps a tick through UpdateTime, UpdateUI then fills the controls from the
 * attached record and takes over that stamp, and handleTimer advances the displayed clock from it
 * once a second. Typing, stepper clicks and unit changes go through their own handlers, which
 * update the dependent fields on the panel but leave the record alone. settingsInput gathers what
 * the controls hold, and the four buttons are passed on as signals.
 */
#include "views/status/MyStatusArrayController.h"

#include "core/localtime.h"
#include "core/mytamsel.h"
#include "core/tlog.h"
#include "display/StatusDisplay.h"
#include "display/TickCount.h"
#include "settings/SettingsKeys.h"
#include "views/status/Stepper.h"
#include "widgets/Localize.h"

#include "ui_statuspanel.h"

#include <QLayout>
#include <QTimer>

// The view starts without a parent, so it belongs to the controller until a window adopts it. The
// connections use textEdited, activated and stepped, which setText, setCurrentIndex and
// Stepper::setValue do not emit. That is why UpdateUI can fill the form, and the handlers can
// rewrite fields, without calling the handlers again.
MyStatusArrayController::MyStatusArrayController(QObject *parent)
    : QObject(parent), m_view(new QWidget), m_ui(new Ui::StatusPanel), timer(new QTimer(this)),
      m_tickSource(&GetTicKCount) {
    m_ui->setupUi(m_view);
    localizeTree(m_view);
    // The panel is placed at its own size: it must never be squeezed below what its texts need.
    m_view->layout()->setSizeConstraint(QLayout::SetMinimumSize);

    connect(m_ui->myRecordInterval, &QLineEdit::textEdited, this, &MyStatusArrayController::intervalEdited);
    for (QLineEdit *f : {m_ui->myTempUp, m_ui->myTempDown, m_ui->mytempfix, m_ui->myhumiUp, m_ui->myhumiDown,
                         m_ui->myhumifix})
        connect(f, &QLineEdit::textEdited, this, [this, f] { limitEdited(f); });
    connect(m_ui->myTempUnit, &QComboBox::activated, this, &MyStatusArrayController::unitChanged);
    // One handler serves the four steppers, so the lambda hands over the stepper that was clicked.
    for (Stepper *s : {m_ui->myDelayStepper, m_ui->myRecordIntervalStepper, m_ui->myshidufixstepper,
                       m_ui->myshiduupstepper})
        connect(s, &Stepper::stepped, this, [this, s] { myDelayAction(s); });
    connect(m_ui->mybtsaveconf, &QPushButton::clicked, this, &MyStatusArrayController::saveSettingsClicked);
    connect(m_ui->mybtsetclock, &QPushButton::clicked, this, &MyStatusArrayController::setClockClicked);
    connect(m_ui->mybtsetnumber, &QPushButton::clicked, this, &MyStatusArrayController::setNumberClicked);
    connect(m_ui->mybtuserinf, &QPushButton::clicked, this, &MyStatusArrayController::setUserInfClicked);

    // Must come before the resize: it sets the minimum label sizes that the size hint is worked
    // out from.
    UpdateDateTimeFormat();
    m_view->resize(m_view->sizeHint());
    connect(timer, &QTimer::timeout, this, &MyStatusArrayController::handleTimer);
    timer->start(1000);
}

// m_view is a QPointer and turns null when a parent window has already deleted the widget, which
// makes the delete do nothing. The form struct holds plain pointers to widgets inside the view, so
// it is deleted separately and frees none of them.
MyStatusArrayController::~MyStatusArrayController() {
    delete m_view; // unless the window that holds it went first
    delete m_ui;
}

QWidget *MyStatusArrayController::statusview() const {
    return m_view;
}

// Keeps only the pointer. The record has to stay alive as long as it is attached, because
// handleTimer reads it every second, not just UpdateUI.
void MyStatusArrayController::attachStatus(status_response *status) {
    status002 = status;
}

// The function is replaced without a lock while tick may be called from the worker's thread, so
// set it before status requests start.
void MyStatusArrayController::setTickSource(std::function<uint32_t()> source) {
    m_tickSource = std::move(source);
}

uint32_t MyStatusArrayController::tick() const {
    return m_tickSource ? m_tickSource() : 0;
}

// Stores the tick in an atomic because the main thread reads it later in UpdateUI. Relaxed order
// is enough, as the number stands alone and no other data is handed over through it.
void MyStatusArrayController::UpdateTime() {
    myaskCurTime.store(tick(), std::memory_order_relaxed);
}

// The label widths depend on the length of a formatted date, so they are measured again after the
// pattern changes.
void MyStatusArrayController::UpdateDateTimeFormat() {
    const QString pattern = currentDateTimePattern();
    m_dateformter.setPattern(pattern);
    tlog("dateformter %@", {pattern});
    reserveTextWidths();
}

void MyStatusArrayController::reserveTextWidths() {
    // Room for the longest text each label can show, so that the panel keeps one size whatever record
    // it shows. Measured with the texts themselves: Chinese glyphs may come from a taller font.
    auto reserve = [](QLabel *l, const QStringList &samples) {
        // The label itself does the measuring, with its own font and margins, so its current text
        // is put aside and restored afterwards. Width and height grow independently to the largest
        // of the samples.
        const QString shown = l->text();
        QSize room;
        for (const QString &t : samples) {
            l->setText(t);
            room = room.expandedTo(l->sizeHint());
        }
        l->setText(shown);
        l->setMinimumSize(room);
    };
    reserve(m_ui->myType, {msg("msg025"), msg("msg026"), msg("msg027"), msg("msg185")});
    // A date with wide digits in every place, in the current pattern.
    const QStringList times{m_dateformter.format(tamselLocalTime(2088, 12, 28, 20, 58, 58)), msg("msg117"),
                            msg("msg118"), msg("msg119"), msg("msg120")};
    for (QLabel *l : {m_ui->myWorkingStatus, m_ui->myStartupTime, m_ui->myStopTime, m_ui->myStopTimeFuture,
                      m_ui->myRecordClock, m_ui->myLastConnectionTime})
        reserve(l, times);
    for (QLabel *l : {m_ui->myTotalSpace, m_ui->myRecordItems})
        reserve(l, {QStringLiteral("88888")});
    reserve(m_ui->myRecordTimeLength, {QStringLiteral("8888888:88:88")});
}

// Fills the form from one converted copy of the record. Without a record the form stays as it is.
// Optional texts that are not set and negative indexes mean that the record gives nothing to show
// there, and the control keeps its previous content.
void MyStatusArrayController::UpdateUI() {
    if (!status002)
        return;
    const panel::StatusDisplay d = panel::showStatus(*status002, m_dateformter);
    Ui::StatusPanel &u = *m_ui;
    u.myType->setText(d.type);
    u.myTotalSpace->setText(d.totalSpace);
    u.myStatusID->setText(d.statusID);
    u.myRecordItems->setNum(d.recordItems);
    u.myRecordInterval->setText(d.recordInterval);
    // The last accepted interval text, which intervalEdited puts back when it refuses what was
    // typed.
    sTempInterval = d.recordInterval;
    u.myRecordIntervalStepper->setValue(d.intervalStepper);
    u.myLastConnectionTime->setText(d.lastConnectionTime);
    u.myStartupTime->setText(d.startupTime);
    u.myhumiUp->setText(d.humiUp);
    u.myshiduupstepper->setValue(d.humiUpStepper);
    u.myhumiDown->setText(d.humiDown);
    u.myhumifix->setText(d.humiFix);
    u.myshidufixstepper->setValue(d.humiFixStepper);
    u.myRecordTimeLength->setText(d.recordTimeLength);
    u.myStopTimeFuture->setText(d.stopTimeFuture);
    u.myProductinf->setText(d.productinf);
    if (d.stopTime)
        u.myStopTime->setText(*d.stopTime);
    u.myUserInf->setText(d.userinf);
    u.myRecordClock->setText(d.recordClock);
    // From here on handleTimer counts from the moment the request went out, not from the moment
    // the answer is shown, so the time the answer took is included in the clock.
    myCurTime = myaskCurTime.load(std::memory_order_relaxed);
    u.myStartDelay->setText(d.startDelay);
    u.myDelayStepper->setValue(d.delayStepper);
    if (d.stopIndex >= 0)
        u.myButtonStop->setCurrentIndex(d.stopIndex);
    u.myAlarmSettings->setCurrentIndex(d.alarmIndex);
    u.myTempUnit->setCurrentIndex(d.unitIndex);
    if (d.soundIndex >= 0)
        u.myVolumSettings->setCurrentIndex(d.soundIndex);
    for (QLabel *l : {u.myuptmplable, u.mydowntmplable, u.myfixtmplabel})
        l->setText(d.temperature.unit);
    u.myTempUp->setText(d.temperature.up);
    u.myTempDown->setText(d.temperature.down);
    u.mytempfix->setText(d.temperature.fix);
    if (d.workingStatus)
        u.myWorkingStatus->setText(*d.workingStatus);
}

void MyStatusArrayController::EnableGUI(bool enable) {
    Ui::StatusPanel &u = *m_ui;
    // Without a record the code is 0, and the model lookups below run with that.
    const int code = status002 ? status::modelCode(*status002) : 0;
    for (QWidget *w : std::initializer_list<QWidget *>{
             u.myProductinf, u.myUserInf, u.myTempDown, u.myTempUp, u.mytempfix, u.myAlarmSettings,
             u.myButtonStop, u.myTempUnit, u.myVolumSettings, u.myStatusID, u.myRecordInterval,
             u.myRecordIntervalStepper, u.myDelayStepper, u.mybtsaveconf, u.mybtsetclock, u.mybtsetnumber,
             u.mybtuserinf})
        w->setEnabled(enable);
    const bool humidity = enable && status::hasHumidityFields(code);
    for (QWidget *w : std::initializer_list<QWidget *>{u.myhumiDown, u.myhumiUp, u.myhumifix,
                                                       u.myshidufixstepper, u.myshiduupstepper})
        w->setEnabled(humidity);
    // Must follow the general loop, which has just set these two controls to the requested state;
    // a model without alarm and volume settings gets them disabled again.
    if (!loggerModel(code).alarmAndVolume) {
        u.myAlarmSettings->setEnabled(false);
        u.myVolumSettings->setEnabled(false);
    }
}

// A zero stamp means that UpdateUI has not yet taken over a request's tick, so there is nothing to
// count from.
void MyStatusArrayController::handleTimer() {
    if (myCurTime == 0 || !status002)
        return;
    // Unsigned subtraction stays right when the tick counter wraps: from 4294967000 to 704 gives
    // 1000, which is one second. The division drops the remainder, so 2999 counts as 2.
    const uint32_t elapsed = tick() - myCurTime;
    m_ui->myRecordClock->setText(m_dateformter.format(panel::clockTime(*status002, elapsed / 1000)));
}

// Turns a stepper's new value into the text of its field. The value is then written back in the
// form the text was made from, so that the next click starts from what is shown.
void MyStatusArrayController::myDelayAction(QObject *sender) {
    Ui::StatusPanel &u = *m_ui;
    const int code = status002 ? status::modelCode(*status002) : 0;
    if (sender == u.myDelayStepper) {
        // delayStepperText returns the text and, through v, the value that the stepper is to hold
        // with it.
        float v = 0;
        u.myStartDelay->setText(panel::delayStepperText(u.myDelayStepper->value(), &v));
        u.myDelayStepper->setValue(v);
    } else if (sender == u.myRecordIntervalStepper) {
        const int n = u.myRecordIntervalStepper->intValue();
        const QString text = panel::intervalStepperText(n);
        u.myRecordInterval->setText(text);
        u.myRecordIntervalStepper->setValue(n);
        // A stepped interval counts as accepted too, so a later refused entry falls back to it.
        sTempInterval = text;
        u.myRecordTimeLength->setText(panel::totalRecordTimeText(n, code));
    } else if (sender == u.myshidufixstepper) {
        const double f = u.myshidufixstepper->value();
        u.myhumifix->setText(panel::humidityStepperText(f));
        u.myshidufixstepper->setValue(f);
    } else if (sender == u.myshiduupstepper) {
        const double f = u.myshiduupstepper->value();
        u.myhumiUp->setText(panel::humidityStepperText(f));
        u.myshiduupstepper->setValue(f);
    }
}

// A refused entry is replaced at once by the last accepted text. An accepted one moves the stepper
// and the total recording time along, and becomes the text to fall back to.
void MyStatusArrayController::intervalEdited(const QString &text) {
    const panel::TypedInterval t = panel::typedInterval(text);
    if (!t.accepted) {
        m_ui->myRecordInterval->setText(sTempInterval);
        return;
    }
    const int code = status002 ? status::modelCode(*status002) : 0;
    m_ui->myRecordIntervalStepper->setValue(t.seconds);
    m_ui->myRecordTimeLength->setText(panel::totalRecordTimeText(t.seconds, code));
    sTempInterval = text;
}

void MyStatusArrayController::limitEdited(QLineEdit *field) {
    const QString limited = typingLimit(field->text());
    // Written back only when the limit changed something, because setText moves the cursor to the
    // end and would disturb typing in the middle of the text.
    if (limited != field->text())
        field->setText(limited);
    if (field == m_ui->myhumifix)
        m_ui->myshidufixstepper->setValue(panel::realValue(limited));
    else if (field == m_ui->myhumiUp)
        m_ui->myshiduupstepper->setValue(panel::realValue(limited));
}

// The temperatures are worked out again from the record, not converted from the texts on show, so
// switching back and forth adds no rounding. Limits typed since the last UpdateUI are replaced by
// the record's.
void MyStatusArrayController::unitChanged(int index) {
    const QString unit = m_ui->myTempUnit->itemText(index);
    for (QLabel *l : {m_ui->myuptmplable, m_ui->mydowntmplable, m_ui->myfixtmplabel})
        l->setText(unit);
    showTemperatures(index);
}

void MyStatusArrayController::showTemperatures(int index) {
    if (!status002)
        return;
    const panel::TemperatureTexts t = panel::temperatureTexts(*status002, index != 0);
    m_ui->myTempUp->setText(t.up);
    m_ui->myTempDown->setText(t.down);
    m_ui->mytempfix->setText(t.fix);
}

// Returns the texts and indexes exactly as they stand; nothing is parsed or checked here.
SettingsInput MyStatusArrayController::settingsInput() const {
    const Ui::StatusPanel &u = *m_ui;
    SettingsInput in;
    in.interval = u.myRecordInterval->text();
    in.station = u.myStatusID->text();
    in.tempUp = u.myTempUp->text();
    in.tempDown = u.myTempDown->text();
    in.tempFix = u.mytempfix->text();
    in.humiUp = u.myhumiUp->text();
    in.humiDown = u.myhumiDown->text();
    in.humiFix = u.myhumifix->text();
    in.startDelay = u.myStartDelay->text();
    in.stopIndex = u.myButtonStop->currentIndex();
    in.soundIndex = u.myVolumSettings->currentIndex();
    in.alarmIndex = u.myAlarmSettings->currentIndex();
    in.unitIndex = u.myTempUnit->currentIndex();
    return in;
}

// A value that names none of these fields leaves the focus where it is.
void MyStatusArrayController::focusField(int focus) {
    const Ui::StatusPanel &u = *m_ui;
    QWidget *w = nullptr;
    switch (focus) {
    case FieldInterval:
        w = u.myRecordInterval;
        break;
    case FieldStation:
        w = u.myStatusID;
        break;
    case FieldTempUp:
        w = u.myTempUp;
        break;
    case FieldTempDown:
        w = u.myTempDown;
        break;
    case FieldTempFix:
        w = u.mytempfix;
        break;
    case FieldHumiUp:
        w = u.myhumiUp;
        break;
    case FieldHumiDown:
        w = u.myhumiDown;
        break;
    case FieldHumiFix:
        w = u.myhumifix;
        break;
    default:
        break;
    }
    if (w)
        w->setFocus(Qt::OtherFocusReason);
}

QString MyStatusArrayController::userInfText() const {
    return m_ui->myUserInf->text();
}

QString MyStatusArrayController::numberText() const {
    return m_ui->myProductinf->text();
}
