/*
 * Builds a heading row with a title label on the left and a badge starting at "0" on the right,
 * handing the badge back through the reference.
 */
#include "workspace/panels/panel_heading.h"

#include <QHBoxLayout>
#include <QLabel>

namespace tarmelo {

QHBoxLayout* panelHeading(const QString& title, QLabel*& badge) {
    auto* heading = new QHBoxLayout;
    auto* label = new QLabel(title);
    label->setObjectName(QStringLiteral("panelTitle"));
    badge = new QLabel(QStringLiteral("0"));
    badge->setObjectName(QStringLiteral("badge"));
    heading->addWidget(label);
    heading->addStretch(1);
    heading->addWidget(badge);
    return heading;
}

}  // namespace tarmelo
