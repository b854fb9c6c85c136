/*
 * Builds the two arrow buttons of the stepper and turns their clicks into bounded steps.
 */
#include "views/status/Stepper.h"

#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

Stepper::Stepper(QWidget *parent)
    : QWidget(parent), m_up(new QToolButton(this)), m_down(new QToolButton(this)) {
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    // A button held down keeps stepping, and NoFocus leaves the keyboard focus in the field being
    // edited.
    for (QToolButton *b : {m_up, m_down}) {
        b->setAutoRepeat(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setFixedSize(18, 12);
        box->addWidget(b);
    }
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    connect(m_up, &QToolButton::clicked, this, [this] { stepBy(1); });
    connect(m_down, &QToolButton::clicked, this, [this] { stepBy(-1); });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

int Stepper::intValue() const {
    return static_cast<int>(std::lround(m_value));
}

// With limits 0 to 100 and increment 1, a step up from 99.5 gives 100. stepped is emitted even
// when the limit leaves the value unchanged.
void Stepper::stepBy(int steps) {
    m_value = qBound(m_min, m_value + steps * m_increment, m_max);
    emit stepped();
}
