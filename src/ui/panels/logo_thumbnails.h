#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QSize>

namespace tarmelo {

// Small pictures of logos for the logo picker's tiles and button, made on the thread pool: a
// logo is decoded (a 512-pixel WebP) and reduced away from the UI thread, which only ever draws
// the reduced copy. UI thread only; kept for the life of the program.
class LogoThumbnails : public QObject {
    Q_OBJECT
public:
    // Every thumbnail fits this box (device-independent pixels), at the screen's pixel ratio.
    static constexpr QSize kBox{160, 48};

    static LogoThumbnails& instance();

    // The thumbnail of the picture `ref` (an asset path or a blob), or a null image while it is
    // being made (asking starts it) or when the picture cannot be read.
    QImage thumbnail(const QString& ref);
    bool isReady(const QString& ref) const { return m_images.contains(ref); }
    // How many pictures have been sent off to be read, over the program's life.
    int loadsStarted() const { return m_started; }
    // Forgets every thumbnail; loads still running are thrown away when they end (tests and
    // benchmarks start from nothing with it).
    void clear();

Q_SIGNALS:
    void ready(const QString& ref);

private:
    explicit LogoThumbnails(QObject* parent);

    QHash<QString, QImage> m_images;
    QSet<QString> m_pending;
    QSet<QString> m_failed;  // not read again: a missing picture would be asked for on every repaint
    int m_started = 0;
    int m_generation = 0;
};

}  // namespace tarmelo
