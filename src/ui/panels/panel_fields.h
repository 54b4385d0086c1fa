#pragma once

#include <QList>

class QFrame;
class QLabel;
class QPushButton;
class QString;
class QWidget;

namespace tarmelo {

// Small building blocks shared by the side panels, so that every panel's captions, dividers and
// segmented bars look alike.

// A field label: small, grey, upper case, slightly spaced.
QLabel* fieldCaption(const QString& text);

// `control` under its field label.
QWidget* captioned(const QString& caption, QWidget* control);

// A thin horizontal rule between sections.
QFrame* divider();

// A checkable button for a segmented bar; its checked state is the panel's to set.
QPushButton* segmentButton(const QString& text);

// The buttons side by side in equal widths, on one rounded bar.
QFrame* segmentBar(const QList<QPushButton*>& buttons);

}  // namespace tarmelo
