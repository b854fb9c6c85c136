#pragma once
// The status panel: shows the logger's status record as a form whose controls are also the editing
// form of the logger's settings. It never talks to the logger; it keeps dependent fields (recording
// time, unit labels, stepper values) in step while the user types, and runs the logger clock display.
#include "core/DateFormatter.h"
#include "display/SettingsChecks.h"
#include "logger/status_response.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>

class QTimer;
class QWidget;
class QLineEdit;
class Stepper;
namespace Ui {
class StatusPanel;
}

class MyStatusArrayController : public QObject {
    Q_OBJECT

public:
    explicit MyStatusArrayController(QObject *parent = nullptr);
    ~MyStatusArrayController() override;

    // The panel's view; created with the controller, placed by the main controller.
    QWidget *statusview() const;

    // The main controller's status record; not owned. Must be attached before UpdateUI.
    void attachStatus(status_response *status);
    // Shows the whole status record.
    void UpdateUI();
    // Enables or disables the editing controls (the humidity ones only for a model with humidity).
    void EnableGUI(bool enable);
    // Called on the logger worker's thread right after a status request went out.
    void UpdateTime();
    // Rebuilds the date pattern from the date and time preferences.
    void UpdateDateTimeFormat();
    // The formatter of every date on the panel; other views keep this pointer, the object stays the
    // same when the pattern changes.
    const DateFormatter *dateformter() const { return &m_dateformter; }

    // The one-second clock tick.
    void handleTimer();
    // The common action of the four steppers.
    void myDelayAction(QObject *sender);

    // What the settings controls hold, for the checks before saving.
    SettingsInput settingsInput() const;
    // Gives the keyboard focus to a field a refusal names (SettingsField).
    void focusField(int focus);
    QString userInfText() const;
    QString numberText() const;

    // Where ticks come from; the tests put a fake clock here. Called on either thread.
    void setTickSource(std::function<uint32_t()> source);

signals:
    void saveSettingsClicked();
    void setClockClicked();
    void setNumberClicked();
    void setUserInfClicked();

private:
    void intervalEdited(const QString &text);
    void limitEdited(QLineEdit *field);
    void unitChanged(int index);
    void showTemperatures(int index);
    uint32_t tick() const;
    void reserveTextWidths();

    QPointer<QWidget> m_view;
    Ui::StatusPanel *m_ui;
    status_response *status002 = nullptr;
    QTimer *timer;
    uint32_t myCurTime = 0;
    std::atomic<uint32_t> myaskCurTime{0};
    DateFormatter m_dateformter;
    QString sTempInterval;
    std::function<uint32_t()> m_tickSource;
};
