/*
 * Wraps QFileDialog for the program's choosers. Each chooser sets the file mode and accept mode,
 * then hands the dialog to run. Outside Windows, run turns off the native dialog and sizes Qt's
 * own dialog with fitFileDialog. run returns the selected files, or an empty list when the dialog
 * is not accepted. The single-file choosers take the first entry, which gives an empty string on
 * cancel.
 */
#include "ui/file_chooser.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QTreeView>

#include <algorithm>

namespace tarmelo {

namespace {

// Upper bound on the dialog size; smaller windows shrink it down to the floors applied in
// fitFileDialog.
constexpr QSize kPreferred(920, 580);

QStringList run(QFileDialog& dialog, QWidget* parent) {
#ifndef Q_OS_WIN
    // The portal's or GTK's dialog would ignore the program's language and look.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
#endif
    // On Windows the native dialog stays in use and is left unsized, since this option is not set
    // there.
    if (dialog.testOption(QFileDialog::DontUseNativeDialog))
        fitFileDialog(dialog, parent);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

}  // namespace

void fitFileDialog(QFileDialog& dialog, QWidget* parent) {
    // If there is no parent, or its window has an empty geometry, the primary screen's free area
    // is used; with no screen either, the floors alone decide the size.
    QRect room = parent ? parent->window()->geometry() : QRect();
    if (room.isEmpty())
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            room = screen->availableGeometry();
    // Example: a 1000 × 500 window gives min(920, max(640, 952)) = 920 by min(580, max(420, 452))
    // = 452; the floors of 640 and 420 hold even when the room is smaller.
    const QSize size(std::min(kPreferred.width(), std::max(640, room.width() - 48)),
                     std::min(kPreferred.height(), std::max(420, room.height() - 48)));
    dialog.resize(size);
    // The name column takes what the size, type and date columns leave, instead of a fixed share.
    if (auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = details->header();
        // Stretching of the last section is turned off so that column 0 alone takes the free
        // width.
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column < header->count(); ++column)
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
    // The detail view shows the columns whose resize modes were set above.
    dialog.setViewMode(QFileDialog::Detail);
}

QStringList chooseFilesToOpen(QWidget* parent, const QString& title, const QString& filter) {
    QFileDialog dialog(parent, title, QString(), filter);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    return run(dialog, parent);
}

QString chooseFileToOpen(QWidget* parent, const QString& title, const QString& filter) {
    QFileDialog dialog(parent, title, QString(), filter);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    return run(dialog, parent).value(0);
}

QString chooseFileToSave(QWidget* parent, const QString& title, const QString& proposed, const QString& filter) {
    QFileDialog dialog(parent, title, QString(), filter);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A name is preselected only if one was proposed.
    if (!proposed.isEmpty())
        dialog.selectFile(proposed);
    return run(dialog, parent).value(0);
}

}  // namespace tarmelo
