#pragma once
// A stepper: two small arrow buttons that move a real value by a fixed increment within limits.
// Setting the value from code stores it as given; only a click clamps to the limits.
#include <QWidget>

class QToolButton;

class Stepper : public QWidget {
    Q_OBJECT
    Q_PROPERTY(double minimum READ minimum WRITE setMinimum)
    Q_PROPERTY(double maximum READ maximum WRITE setMaximum)
    Q_PROPERTY(double increment READ increment WRITE setIncrement)
    Q_PROPERTY(double value READ value WRITE setValue)

public:
    explicit Stepper(QWidget *parent = nullptr);

    double value() const { return m_value; }
    int intValue() const;
    void setValue(double v) { m_value = v; }

    double minimum() const { return m_min; }
    double maximum() const { return m_max; }
    double increment() const { return m_increment; }
    void setMinimum(double v) { m_min = v; }
    void setMaximum(double v) { m_max = v; }
    void setIncrement(double v) { m_increment = v; }

    // One click up (steps > 0) or down.
    void stepBy(int steps);

signals:
    // The user moved the value.
    void stepped();

private:
    QToolButton *m_up;
    QToolButton *m_down;
    double m_value = 0, m_min = 0, m_max = 100, m_increment = 1;
};
