#pragma once

#include <QHash>
#include <QPixmap>
#include <QSet>
#include <QWidget>

class QLabel;
class QListWidget;
class QStackedWidget;
class QToolButton;

namespace tarmelo {

class ImageQueueDelegate;
class WorkspaceController;

// The image queue: import button, one entry per screenshot; a click makes it active, the close
// button over the entry under the pointer removes it.
class ImageQueuePanel : public QWidget {
    Q_OBJECT
public:
    explicit ImageQueuePanel(WorkspaceController& controller, QWidget* parent = nullptr);

    QListWidget* list() const { return m_list; }
    QToolButton* closeButton() const { return m_close; }  // shown over the entry under the pointer

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

Q_SIGNALS:
    void importRequested();

private:
    void rebuild();
    void refreshEntry(const QString& imageId);
    void requestThumbnail(const QString& imageId, const QImage& picture);
    void placeCloseButton(const QPoint& viewportPos);

    WorkspaceController& m_controller;
    QLabel* m_badge = nullptr;
    QStackedWidget* m_body = nullptr;
    QListWidget* m_list = nullptr;
    QToolButton* m_close = nullptr;
    QString m_hoveredId;                   // the entry the close button belongs to
    QHash<QString, QPixmap> m_thumbnails;  // by image id
    ImageQueueDelegate* m_delegate = nullptr;
    int m_spinTimer = 0;
    qreal m_spinAngle = 0;
    QSet<QString> m_pendingThumbnails;  // being made on the pool
};

}  // namespace tarmelo
