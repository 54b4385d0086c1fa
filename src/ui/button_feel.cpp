#include "ui/button_feel.h"

#include "ui/button_effect.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>

#include <optional>

namespace tarmelo {

namespace {

std::optional<ButtonEffect::Kind> kindOf(const QAbstractButton* button) {
    const QString name = button->objectName();
    if (name == QLatin1String("primaryButton"))
        return ButtonEffect::Kind::Primary;
    if (name == QLatin1String("ghostButton"))
        return ButtonEffect::Kind::Ghost;
    if (name == QLatin1String("toolButton") || name == QLatin1String("dialogClose"))
        return ButtonEffect::Kind::Tool;
    if (name == QLatin1String("windowButton"))
        return ButtonEffect::Kind::Window;
    if (name == QLatin1String("closeButton"))
        return ButtonEffect::Kind::Close;
    return std::nullopt;
}

ButtonEffect* effectOf(QAbstractButton* button) { return qobject_cast<ButtonEffect*>(button->graphicsEffect()); }

// The icon a disabled theme button shows. Its effect fades the whole button to 40 %, so an icon that
// dims its disabled picture as well would end up at 16 %: the button gets its icon again with the
// normal picture in every mode. The property remembers which icon that was, so it happens once.
void keepIconPicture(QAbstractButton* button) {
    static const char* const kSteadyIcon = "tarmeloSteadyIcon";
    const QIcon icon = button->icon();
    if (icon.isNull() || button->property(kSteadyIcon).toLongLong() == icon.cacheKey())
        return;
    const qreal dpr = button->devicePixelRatioF();
    QIcon steady;
    for (const auto state : {QIcon::Off, QIcon::On}) {
        if (state == QIcon::On && !button->isCheckable())
            break;
        const QPixmap picture = icon.pixmap(button->iconSize(), dpr, QIcon::Normal, state);
        for (const auto mode : {QIcon::Normal, QIcon::Active, QIcon::Disabled, QIcon::Selected})
            steady.addPixmap(picture, mode, state);
    }
    button->setIcon(steady);
    button->setProperty(kSteadyIcon, steady.cacheKey());
}

}  // namespace

void ButtonFeel::install(QApplication& app) {
    if (app.findChild<ButtonFeel*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    app.installEventFilter(new ButtonFeel(&app));
}

bool ButtonFeel::eventFilter(QObject* watched, QEvent* event) {
    auto* button = qobject_cast<QAbstractButton*>(watched);
    if (!button)
        return false;
    switch (event->type()) {
    case QEvent::Polish:
        // A button that already carries an effect of its own keeps it.
        if (const auto kind = kindOf(button); kind && !button->graphicsEffect()) {
            button->setAttribute(Qt::WA_Hover);
            button->setGraphicsEffect(new ButtonEffect(button, *kind));
        }
        break;
    case QEvent::Enter:
        if (!button->isEnabled())
            showForbidden(button);
        [[fallthrough]];
    case QEvent::Leave:
        if (event->type() == QEvent::Leave && button == m_forbiddenOver)
            releasePointer();
        [[fallthrough]];
    case QEvent::MouseButtonRelease:
        if (auto* effect = effectOf(button))
            effect->follow();
        break;
    case QEvent::EnabledChange:
        if (button->isEnabled() && button == m_forbiddenOver)
            releasePointer();
        else if (!button->isEnabled() && button->underMouse())
            showForbidden(button);
        if (auto* effect = effectOf(button))
            effect->follow();
        break;
    case QEvent::Paint:
        // Checked on painting, since a button may be given a new icon at any time.
        if (!button->isEnabled() && effectOf(button))
            keepIconPicture(button);
        break;
    case QEvent::Hide:
        if (button == m_forbiddenOver)
            releasePointer();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (!button->isEnabled()) {
            event->accept();
            return true;
        }
        if (auto* effect = effectOf(button))
            effect->follow();
        break;
    default:
        break;
    }
    return false;
}

// Qt shows a disabled widget's parent's pointer, so the not-allowed one is set for the whole
// application while the pointer is over a disabled button.
void ButtonFeel::showForbidden(QAbstractButton* button) {
    if (m_forbiddenOver)
        releasePointer();
    m_forbiddenOver = button;
    QGuiApplication::setOverrideCursor(Qt::ForbiddenCursor);
    connect(button, &QObject::destroyed, this, &ButtonFeel::releasePointer, Qt::UniqueConnection);
}

void ButtonFeel::releasePointer() {
    if (!m_forbiddenOver && !sender())
        return;
    if (m_forbiddenOver)
        disconnect(m_forbiddenOver, &QObject::destroyed, this, &ButtonFeel::releasePointer);
    m_forbiddenOver = nullptr;
    QGuiApplication::restoreOverrideCursor();
}

}  // namespace tarmelo
