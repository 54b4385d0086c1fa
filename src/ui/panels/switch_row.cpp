#include "ui/panels/switch_row.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalBlocker>

namespace tarmelo {

SwitchRow::SwitchRow(const QString& text, QWidget* parent) : QFrame(parent), m_box(new QCheckBox) {
    setObjectName(QStringLiteral("switchRow"));
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    auto* label = new QLabel(text);
    label->setObjectName(QStringLiteral("switchText"));
    // The label lets presses through to the row, which toggles on release.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(label, 1);
    row->addWidget(m_box);
    connect(m_box, &QCheckBox::clicked, this, &SwitchRow::toggledByUser);
}

void SwitchRow::setChecked(bool on) {
    const QSignalBlocker quiet(m_box);
    m_box->setChecked(on);
}

bool SwitchRow::isChecked() const { return m_box->isChecked(); }

// Taken, so that the release comes back here.
void SwitchRow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        event->accept();
    else
        QFrame::mousePressEvent(event);
}

void SwitchRow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return QFrame::mouseReleaseEvent(event);
    // Clicks on the box itself never get here: the box takes them.
    m_box->setChecked(!m_box->isChecked());
    Q_EMIT toggledByUser(m_box->isChecked());
}

}  // namespace tarmelo
