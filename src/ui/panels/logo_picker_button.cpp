/*
 * Draws the settings panel's logo button by hand. showLogo copies the logo fields out of the
 * settings and asks for a repaint, and paintEvent lays out a framed card: the logo box at the
 * left, a name line over a hint line in the middle, and a building icon at the right. The picture
 * in the box comes from the shared LogoThumbnails cache. While the picture is still being made the
 * box stays white, and the cache's ready signal repaints the button once the thumbnail it shows
 * arrives.
 */
#include "ui/panels/logo_picker_button.h"

#include "model/document.h"
#include "ui/icons.h"
#include "ui/panels/logo_thumbnails.h"
#include "workspace/company_logos.h"

#include <QPainter>
#include <QStyleOption>

namespace tarmelo {

namespace {
// sizeHint reports this height to match the fixed vertical size policy. logoBox and the text block
// centre themselves in whatever height the button actually gets.
constexpr int kHeight = 60;
constexpr int kPadding = 10;
}  // namespace

LogoPickerButton::LogoPickerButton(QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("logoPickerButton"));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Only the thumbnail this button shows triggers a repaint; logos finishing for the grid's
    // tiles are ignored here.
    connect(&LogoThumbnails::instance(), &LogoThumbnails::ready, this, [this](const QString& ref) {
        if (m_image && *m_image == ref)
            update();
    });
}

void LogoPickerButton::showLogo(const MapSettings& settings) {
    // An empty reference is no picture, as for the banner.
    m_image = settings.logoImage && !settings.logoImage->isEmpty() ? settings.logoImage : std::nullopt;
    m_name = settings.logoName;
    m_text = settings.logoText;
    update();
}

QString LogoPickerButton::nameText() const {
    if (m_name && !m_name->isEmpty())
        return *m_name;
    // With no stored name, the fallback tells apart a chosen picture from the text logo.
    return m_image ? QStringLiteral("自定义图标") : QStringLiteral("文字徽标");
}

QString LogoPickerButton::hintText() const {
    return QStringLiteral("点击从 %1 个公司中选择").arg(companyLogos().size());
}

QString LogoPickerButton::boxText() const { return m_text.isEmpty() ? QStringLiteral("LOGO") : m_text; }

QRect LogoPickerButton::logoBox() const {
    // The box sits at the left padding, centred vertically: with the 60-pixel height and the 48×36
    // box, y = (60 − 36) / 2 = 12.
    return {kPadding, (height() - kLogoBox.height()) / 2, kLogoBox.width(), kLogoBox.height()};
}

QSize LogoPickerButton::sizeHint() const { return {240, kHeight}; }

void LogoPickerButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const bool hovered = underMouse();
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(hasFocus() ? QColor(225, 29, 42, 178) : QColor(255, 255, 255, hovered ? 38 : 26), 1));
    p.setBrush(hovered ? QColor(255, 255, 255, 13) : QColor(11, 15, 23, 153));
    p.drawRoundedRect(frame, 12, 12);

    const QRect box = logoBox();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(box, 6, 6);
    // Asking the cache may start a background load. Until ready arrives, paints get a null image
    // and the box stays plain white.
    const QImage logo = m_image ? LogoThumbnails::instance().thumbnail(*m_image) : QImage();
    if (!logo.isNull()) {
        const QRectF room = QRectF(box).adjusted(2, 2, -2, -2);
        // Works in device-independent pixels and fits the 2-pixel inset: a 160×48 thumbnail in a
        // 44×32 room becomes about 44×13.
        const QSizeF size = (QSizeF(logo.size()) / logo.devicePixelRatio()).scaled(room.size(), Qt::KeepAspectRatio);
        p.drawImage(QRectF(room.center() - QPointF(size.width() / 2, size.height() / 2), size), logo);
    } else if (!m_image) {
        QFont bold = font();
        bold.setPixelSize(12);
        bold.setWeight(QFont::Bold);
        p.setFont(bold);
        p.setPen(QColor(0xa4, 0x0e, 0x1a));
        const QString text = QFontMetrics(bold).elidedText(boxText(), Qt::ElideRight, box.width() - 4);
        p.drawText(box, Qt::AlignCenter, text);
    }

    const int iconSize = 16;
    const QRect icon(width() - kPadding - iconSize, (height() - iconSize) / 2, iconSize, iconSize);
    p.drawPixmap(icon,
                 outlinePixmap(QStringLiteral("building"), QColor(0x94, 0xa3, 0xb8), iconSize, devicePixelRatioF()));

    // The text column runs from 12 pixels right of the box to 8 pixels left of the icon.
    const int textLeft = box.right() + 12;
    const int textWidth = icon.left() - 8 - textLeft;
    QFont nameFont = font();
    nameFont.setPixelSize(14);
    nameFont.setWeight(QFont::Medium);
    QFont hintFont = font();
    hintFont.setPixelSize(11);
    const QFontMetrics nameMetrics(nameFont);
    const QFontMetrics hintMetrics(hintFont);
    // Centres the name and hint lines as one block, with 2 pixels between them.
    const int top = (height() - nameMetrics.height() - 2 - hintMetrics.height()) / 2;
    p.setFont(nameFont);
    p.setPen(QColor(0xf1, 0xf5, 0xf9));
    p.drawText(QRect(textLeft, top, textWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
               nameMetrics.elidedText(nameText(), Qt::ElideRight, textWidth));
    p.setFont(hintFont);
    p.setPen(QColor(0x94, 0xa3, 0xb8));
    p.drawText(QRect(textLeft, top + nameMetrics.height() + 2, textWidth, hintMetrics.height()),
               Qt::AlignLeft | Qt::AlignVCenter, hintMetrics.elidedText(hintText(), Qt::ElideRight, textWidth));
}

}  // namespace tarmelo
