#include "host/window_controls.h"

#include "host/host_window.h"
#include "ui/icons.h"

#include <QHBoxLayout>
#include <QToolButton>

namespace tarmelo {

namespace {
const QColor kGlyph(0xcb, 0xd5, 0xe1);

QToolButton* controlButton(const QString& objectName, const QString& tip, const QString& icon, int glyph) {
    auto* button = new QToolButton;
    button->setObjectName(objectName);
    button->setToolTip(tip);
    button->setFixedSize(36, 32);
    // Like a system title bar's buttons, out of the Tab chain: Space meant for a control in the
    // window never minimises or closes it.
    button->setFocusPolicy(Qt::NoFocus);
    // Raised buttons draw their icon's Active form under the pointer: the glyph turns white.
    button->setAutoRaise(true);
    button->setIconSize(QSize(glyph, glyph));
    QIcon states = outlineIcon(icon, kGlyph, glyph);
    states.addPixmap(outlinePixmap(icon, Qt::white, glyph, button->devicePixelRatioF()), QIcon::Active);
    button->setIcon(states);
    return button;
}
}  // namespace

WindowControls::WindowControls(HostWindow& window, QWidget* parent)
    : QWidget(parent), m_window(window),
      m_minimize(controlButton(QStringLiteral("windowButton"), QStringLiteral("最小化"), QStringLiteral("minus"), 15)),
      m_maximize(controlButton(QStringLiteral("windowButton"), QString(), QStringLiteral("window-maximize"), 12)),
      m_close(controlButton(QStringLiteral("closeButton"), QStringLiteral("关闭"), QStringLiteral("x"), 15)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(m_minimize);
    row->addWidget(m_maximize);
    row->addWidget(m_close);
    connect(m_minimize, &QToolButton::clicked, &m_window, &HostWindow::minimize);
    connect(m_maximize, &QToolButton::clicked, &m_window, &HostWindow::toggleMaximize);
    connect(m_close, &QToolButton::clicked, &m_window, &QWidget::close);
    // The glyph follows the window's state, also when the system maximises it.
    connect(&m_window, &HostWindow::resized, this, [this] { showMaximized(m_window.isMaximized()); });
    showMaximized(m_window.isMaximized());
}

void WindowControls::showMaximized(bool maximized) {
    m_maximize->setToolTip(maximized ? QStringLiteral("还原") : QStringLiteral("最大化"));
    const QString icon = maximized ? QStringLiteral("window-restore") : QStringLiteral("window-maximize");
    const int glyph = maximized ? 13 : 12;
    m_maximize->setIconSize(QSize(glyph, glyph));
    QIcon states = outlineIcon(icon, kGlyph, glyph);
    states.addPixmap(outlinePixmap(icon, Qt::white, glyph, devicePixelRatioF()), QIcon::Active);
    m_maximize->setIcon(states);
}

}  // namespace tarmelo
