#pragma once

#include <QList>
#include <QString>

class QFrame;
class QLabel;
class QPushButton;
class QWidget;

namespace tarmelo {

// Small building blocks shared by the side panels, so that every panel's captions, dividers and
// segmented bars look alike.

// A field label: small, grey, upper case, slightly spaced.
QLabel* fieldCaption(const QString& text, QWidget* parent = nullptr);

// `control` under its field label.
QWidget* captioned(const QString& caption, QWidget* control);

// A box made inside `parent` with a field label (named `captionName`) on top, for a control made
// inside the box and added to its layout: built in place, nothing is restyled when it joins the
// window.
QWidget* captionBox(const QString& caption, QWidget* parent, const QString& captionName = QStringLiteral("caption"));

// A thin horizontal rule between sections.
QFrame* divider(QWidget* parent = nullptr);

// A checkable button for a segmented bar; its checked state is the panel's to set.
QPushButton* segmentButton(const QString& text);

// The buttons side by side in equal widths, on one rounded bar.
QFrame* segmentBar(const QList<QPushButton*>& buttons, QWidget* parent = nullptr);

}  // namespace tarmelo
