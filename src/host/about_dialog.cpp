/*
 * Builds the About modal layer: a header row whose close button hides the layer, then a centred
 * column with the application icon, two name labels and a version pill made from appVersion. The
 * icon label is created empty and gets its rounded pixmap in showEvent the first time the layer is
 * shown, at the widget's device pixel ratio then. Each text label is centred and carries its own
 * object name.
 */
#include "host/about_dialog.h"

#include "core/app_version.h"
#include "ui/glow_effect.h"
#include "ui/icons.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace tarmelo {

namespace {

// Renders the application icon at size×size logical pixels for ratio dpr and clips it to a rounded
// rectangle on a transparent pixmap. The target takes the icon's device-pixel size but the same
// ratio, so the clip path stays in logical units: at 64 and dpr 2 the pixmap is 128 device pixels
// wide while the path is 64.
QPixmap roundedIcon(int size, int radius, qreal dpr) {
    const QPixmap icon = applicationIcon().pixmap(QSize(size, size), dpr);
    QPixmap rounded(icon.size());
    rounded.setDevicePixelRatio(dpr);
    rounded.fill(Qt::transparent);
    QPainter p(&rounded);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, size, size), radius, radius);
    p.setClipPath(clip);
    p.drawPixmap(0, 0, icon);
    return rounded;
}

// The caller's layout takes ownership of the label when it is added.
QLabel* label(const QString& text, const QString& name) {
    auto* l = new QLabel(text);
    l->setObjectName(name);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

}  // namespace

AboutDialog::AboutDialog(QWidget* window) : ModalLayer(window) {
    setObjectName(QStringLiteral("aboutBackdrop"));
    panel()->setMaximumWidth(384);

    auto* column = new QVBoxLayout(panel());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    const Head head = makeHead(QStringLiteral("关于"));
    m_close = head.close;
    // Hidden rather than deleted, so the same layer and its already drawn icon serve the next
    // show.
    connect(m_close, &QToolButton::clicked, this, &QWidget::hide);
    column->addWidget(head.row);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(24, 24, 24, 24);
    body->setSpacing(12);
    // The icon is drawn when the dialog is first shown: the dialog is made with the window, and
    // the full icon is a large picture to decode before the window's first frame.
    m_icon = new QLabel;
    m_icon->setFixedSize(64, 64);
    m_icon->setGraphicsEffect(new GlowEffect(16, m_icon));
    body->addWidget(m_icon, 0, Qt::AlignHCenter);
    body->addWidget(label(QStringLiteral("Tarmelo"), QStringLiteral("aboutName")));
    body->addWidget(label(QStringLiteral("Tarmelo"), QStringLiteral("aboutProduct")));
    body->addWidget(label(QStringLiteral("版本 v") + QLatin1String(appVersion), QStringLiteral("versionPill")), 0,
                    Qt::AlignHCenter);
    column->addLayout(body);
    // Together with the maximum of 384 set above, the panel's width stays between 320 and 384.
    panel()->setMinimumWidth(320);
}

void AboutDialog::showEvent(QShowEvent* event) {
    // Only the first show decodes and draws the icon; later shows find a pixmap and keep it.
    if (m_icon->pixmap().isNull())
        m_icon->setPixmap(roundedIcon(64, 16, devicePixelRatioF()));
    ModalLayer::showEvent(event);
}

}  // namespace tarmelo
