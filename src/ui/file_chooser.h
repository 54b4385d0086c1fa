#pragma once

#include <QString>
#include <QStringList>

class QFileDialog;
class QWidget;

namespace tarmelo {

// The program's file choosers: Qt's own dialog where the platform's is not used (Linux), in
// Chinese, and large enough at the window's default size that file names show whole. An empty
// answer means the user cancelled.
QStringList chooseFilesToOpen(QWidget* parent, const QString& title, const QString& filter);
QString chooseFileToOpen(QWidget* parent, const QString& title, const QString& filter);
QString chooseFileToSave(QWidget* parent, const QString& title, const QString& proposed, const QString& filter);

// Sizes a dialog of Qt's own to `parent`'s window and gives the name column the room it needs.
void fitFileDialog(QFileDialog& dialog, QWidget* parent);

}  // namespace tarmelo
