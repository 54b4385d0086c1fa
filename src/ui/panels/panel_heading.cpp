/*
 * Makes panel headings as a title label named panelTitle, or as an unparented row with a badge;
 * the caller must add the returned layout or label to its panel.
 */
#include "ui/panels/panel_heading.h"

#include <QHBoxLayout>
#include <QLabel>

namespace tarmelo {

QLabel* panelHeading(const QString& title) {
    auto* label = new QLabel(title);
    label->setObjectName(QStringLiteral("panelTitle"));
    return label;
}

QHBoxLayout* panelHeading(const QString& title, QLabel*& badge) {
    auto* heading = new QHBoxLayout;
    QLabel* label = panelHeading(title);
    badge = new QLabel(QStringLiteral("0"));
    badge->setObjectName(QStringLiteral("badge"));
    heading->addWidget(label);
    heading->addStretch(1);
    heading->addWidget(badge);
    return heading;
}

}  // namespace tarmelo
