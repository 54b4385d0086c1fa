#include "host/about_dialog.h"

#include "core/app_version.h"
#include "ui/glow_effect.h"
#include "ui/icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace tarmelo {

namespace {

QPixmap roundedIcon(int size, int radius, qreal dpr) {
    const QPixmap icon = QIcon(QStringLiteral(":/assets/icon.png")).pixmap(QSize(size, size), dpr);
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

QLabel* label(const QString& text, const QString& name) {
    auto* l = new QLabel(text);
    l->setObjectName(name);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

}  // namespace

AboutDialog::AboutDialog(QWidget* window) : ModalLayer(window), m_close(new QToolButton) {
    setObjectName(QStringLiteral("aboutBackdrop"));
    panel()->setMaximumWidth(384);

    auto* column = new QVBoxLayout(panel());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* head = new QWidget;
    head->setObjectName(QStringLiteral("dialogHead"));
    head->setAttribute(Qt::WA_StyledBackground);
    auto* headRow = new QHBoxLayout(head);
    headRow->setContentsMargins(16, 12, 16, 12);
    auto* heading = new QLabel(QStringLiteral("关于"));
    heading->setObjectName(QStringLiteral("dialogHeading"));
    m_close->setObjectName(QStringLiteral("dialogClose"));
    m_close->setFixedSize(32, 32);
    m_close->setIconSize(QSize(16, 16));
    m_close->setIcon(outlineIcon(QStringLiteral("x"), QColor(0xcb, 0xd5, 0xe1), 16));
    connect(m_close, &QToolButton::clicked, this, &QWidget::hide);
    headRow->addWidget(heading);
    headRow->addStretch(1);
    headRow->addWidget(m_close);
    column->addWidget(head);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(24, 24, 24, 24);
    body->setSpacing(12);
    auto* icon = new QLabel;
    icon->setFixedSize(64, 64);
    icon->setPixmap(roundedIcon(64, 16, devicePixelRatioF()));
    icon->setGraphicsEffect(new GlowEffect(16, icon));
    body->addWidget(icon, 0, Qt::AlignHCenter);
    body->addWidget(label(QStringLiteral("Tarmelo"), QStringLiteral("aboutName")));
    body->addWidget(label(QStringLiteral("Tarmelo"), QStringLiteral("aboutProduct")));
    body->addWidget(label(QStringLiteral("版本 v") + QLatin1String(appVersion), QStringLiteral("versionPill")), 0,
                    Qt::AlignHCenter);
    column->addLayout(body);
    panel()->setMinimumWidth(320);
}

}  // namespace tarmelo
