#pragma once

#include <QHash>
#include <QPixmap>
#include <QWidget>

class QLabel;
class QListWidget;
class QStackedWidget;

namespace tarmelo {

class WorkspaceController;

// The image queue: import button, one entry per screenshot, a click makes it active.
class ImageQueuePanel : public QWidget {
    Q_OBJECT
public:
    explicit ImageQueuePanel(WorkspaceController& controller, QWidget* parent = nullptr);

    QListWidget* list() const { return m_list; }

Q_SIGNALS:
    void importRequested();

private:
    void rebuild();
    void refreshEntry(const QString& imageId);

    WorkspaceController& m_controller;
    QLabel* m_badge = nullptr;
    QStackedWidget* m_body = nullptr;
    QListWidget* m_list = nullptr;
    QHash<QString, QPixmap> m_thumbnails;  // by image id
};

}  // namespace tarmelo
