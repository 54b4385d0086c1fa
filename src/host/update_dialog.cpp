/*
 * Shows an update offer on the window's modal layer and drives download-and-install through
 * HostServices. offer fills in the heading, versions and notes, then opens the dialog. startUpdate
 * asks the host to download. showEvent subscribes to progress events and hideEvent drops that
 * subscription. refresh derives every widget's visibility and the button state from m_offer,
 * m_downloading and m_error, and each change of those calls it. A close by the user sets a flag
 * that keeps later offers from reopening the dialog.
 */
#include "host/update_dialog.h"

#include "core/app_version.h"
#include "host/host_services.h"
#include "host/update_progress_bar.h"
#include "ui/icons.h"

#include <algorithm>

#include <QEvent>
#include <QFontDatabase>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace tarmelo {

namespace {

// This is the widest the panel gets; resizeEvent narrows it on small windows.
constexpr int kPanelWidth = 448;
// The cap on the notes box height in pixels, padding and border included; fitNotes derives the
// scroll area's limit from it.
constexpr int kNotesMaxHeight = 192;
// Inner padding on each side of the notes box, which fitNotes subtracts twice.
constexpr int kNotesPadding = 12;

// Our own look wins over the application's dialog panel, so it is set on the dialog itself.
QString dialogStyle(const QString& mono) {
    // %1 receives the system fixed-width family, which is used for the percentage figure.
    return QStringLiteral(R"(
#dialogPanel { background: #0f172a; border: 1px solid rgba(255,255,255,0.1); border-radius: 16px; }
#updateHead { background: transparent; border: none; border-bottom: 1px solid rgba(255,255,255,0.05); }
#updateHeading { font-size: 16px; font-weight: bold; color: #ffffff; background: transparent; }
#updateClose { background: transparent; border: none; padding: 0; }
#updateVersions { font-size: 12px; color: #94a3b8; background: transparent; }
#updateNotes { background: rgba(0,0,0,0.3); border: 1px solid rgba(255,255,255,0.05); border-radius: 12px; }
#updateNotesScroll, #updateNotesScroll > QWidget > QWidget { background: transparent; border: none; }
#updateNotesText { font-size: 14px; color: #cbd5e1; background: transparent; }
#updateForced { background: rgba(239,68,68,0.1); border: 1px solid rgba(239,68,68,0.2); border-radius: 12px; }
#updateForcedText { font-size: 12px; color: #fca5a5; background: transparent; border: none; }
#updateProgressCaption { font-size: 12px; color: #94a3b8; }
#updateProgressValue { font-size: 12px; color: #fbbf24; font-family: "%1"; }
#updateProgressHint { font-size: 11px; color: #64748b; }
#updateError { font-size: 12px; color: #fca5a5; background: rgba(239,68,68,0.1);
               border: 1px solid rgba(239,68,68,0.2); border-radius: 8px; padding: 8px 12px; }
#updateFoot { background: transparent; border: none; border-top: 1px solid rgba(255,255,255,0.05); }
#updateLater { background: transparent; border: none; border-radius: 12px; padding: 8px 16px;
               font-size: 14px; font-weight: 600; color: #94a3b8; }
#updateLater:hover { color: #ffffff; }
#updateButton { background: #dc2626; border: none; border-radius: 12px; padding: 0; }
#updateButton:hover { background: #ef4444; }
#updateButton QLabel { color: #ffffff; font-size: 14px; font-weight: 600; background: transparent; }
)")
        .arg(mono);
}

QString fixedFamily() { return QFontDatabase::systemFont(QFontDatabase::FixedFont).family(); }

// A fixed-size label holding an outline icon drawn at the label's device pixel ratio, so it stays
// sharp on high-density screens.
QLabel* glyph(const QString& icon, const QColor& color, int size) {
    auto* label = new QLabel;
    label->setFixedSize(size, size);
    label->setPixmap(outlinePixmap(icon, color, size, label->devicePixelRatioF()));
    return label;
}

// Plain text, so a server-supplied version or error text shows literally and is not read as
// markup.
QLabel* plainLabel(const QString& text, const QString& name) {
    auto* label = new QLabel(text);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// WA_StyledBackground lets the style sheet paint the background and border of a plain QWidget,
// which it otherwise skips.
QWidget* styledBox(const QString& name) {
    auto* box = new QWidget;
    box->setObjectName(name);
    box->setAttribute(Qt::WA_StyledBackground);
    return box;
}

// Line breaks start new lines; runs of spaces and tabs shrink to one, and none open or end a line.
// Lines are 1.625 times the 14 px text apart, as a fixed height: Qt's proportional line height
// counts from the font's own line spacing, which the CJK faces make much taller.
QString notesHtml(QString notes) {
    // Both other line-end forms become "\n" first, so "\r\n" yields one break, not two.
    notes.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    notes.replace(u'\r', u'\n');
    QStringList lines;
    for (QString line : notes.split(u'\n')) {
        QString collapsed;
        collapsed.reserve(line.size());
        for (QChar c : line) {
            const bool blank = c == u' ' || c == u'\t';
            // A blank is skipped at a line's start and after another blank. For example, "  a \t b
            // " builds "a b ", and the chop below gives "a b".
            if (blank && (collapsed.isEmpty() || collapsed.endsWith(u' ')))
                continue;
            collapsed.append(blank ? QChar(u' ') : c);
        }
        if (collapsed.endsWith(u' '))
            collapsed.chop(1);
        // Each line is escaped after collapsing, so markup in the notes shows as text and only the
        // <br> joins act as HTML.
        lines << collapsed.toHtmlEscaped();
    }
    // 22.75 px is 14 × 1.625.
    return QStringLiteral("<div style=\"line-height: 22.75px;\">%1</div>").arg(lines.join(QLatin1String("<br>")));
}

}  // namespace

UpdateDialog::UpdateDialog(QWidget* window, HostServices& services) : ModalLayer(window), m_services(&services) {
    setObjectName(QStringLiteral("updateDialog"));
    setStyleSheet(dialogStyle(fixedFamily()));
    // Nothing beside the panel closes an update offer, and a forced one not even the panel does.
    setDismissible(false);
    // The panel starts at full width, and resizeEvent later fits it to the window.
    panel()->setFixedWidth(kPanelWidth);
    auto* shadow = new QGraphicsDropShadowEffect;
    shadow->setBlurRadius(50);
    shadow->setOffset(0, 24);
    shadow->setColor(QColor(0, 0, 0, 140));
    // The panel takes ownership of the effect once it is set.
    panel()->setGraphicsEffect(shadow);

    auto* column = new QVBoxLayout(panel());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeHead());
    column->addWidget(makeBody());
    column->addWidget(makeProgressBlock());
    column->addWidget(makeErrorBlock());
    column->addWidget(makeFoot());
    // Applies the state before any offer: notes, forced note, progress and error hidden, and the
    // update button disabled and dimmed.
    refresh();
}

// Drops a progress subscription that is still held when the dialog is destroyed while shown.
UpdateDialog::~UpdateDialog() {
    if (m_unsubscribe)
        m_unsubscribe();
}

QWidget* UpdateDialog::makeHead() {
    QWidget* head = styledBox(QStringLiteral("updateHead"));
    auto* row = new QHBoxLayout(head);
    row->setContentsMargins(20, 16, 20, 16);
    row->setSpacing(8);
    row->addWidget(glyph(QStringLiteral("sparkles"), QColor(0xfb, 0xbf, 0x24), 18));
    m_heading = plainLabel(QString(), QStringLiteral("updateHeading"));
    m_heading->setWordWrap(true);
    row->addWidget(m_heading, 1);
    m_close = new QToolButton;
    m_close->setObjectName(QStringLiteral("updateClose"));
    m_close->setAccessibleName(QStringLiteral("关闭"));
    m_close->setAutoRaise(true);
    m_close->setFixedSize(24, 24);
    m_close->setIconSize(QSize(18, 18));
    QIcon cross = outlineIcon(QStringLiteral("x"), QColor(0x94, 0xa3, 0xb8), 18);
    // The white pixmap is used in the Active mode, which an auto-raised button shows under the
    // mouse.
    cross.addPixmap(outlinePixmap(QStringLiteral("x"), Qt::white, 18, devicePixelRatioF()), QIcon::Active);
    m_close->setIcon(cross);
    // Both the cross and "稍后再说" go through closeByUser, so either one blocks later offers.
    connect(m_close, &QToolButton::clicked, this, &UpdateDialog::closeByUser);
    row->addWidget(m_close);
    return head;
}

QWidget* UpdateDialog::makeBody() {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(12);

    m_versions = new QLabel;
    m_versions->setObjectName(QStringLiteral("updateVersions"));
    // Rich text, because offer wraps the two version numbers in styled spans.
    m_versions->setTextFormat(Qt::RichText);
    m_versions->setWordWrap(true);
    column->addWidget(m_versions);

    m_notesBox = styledBox(QStringLiteral("updateNotes"));
    auto* notesLayout = new QVBoxLayout(m_notesBox);
    notesLayout->setContentsMargins(kNotesPadding, kNotesPadding, kNotesPadding, kNotesPadding);
    m_notesScroll = new QScrollArea;
    m_notesScroll->setObjectName(QStringLiteral("updateNotesScroll"));
    m_notesScroll->setFrameShape(QFrame::NoFrame);
    // Resizable, so the label follows the viewport width and wraps; with the horizontal bar off,
    // long notes scroll only vertically.
    m_notesScroll->setWidgetResizable(true);
    m_notesScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_notes = new QLabel;
    m_notes->setObjectName(QStringLiteral("updateNotesText"));
    m_notes->setTextFormat(Qt::RichText);
    m_notes->setWordWrap(true);
    m_notes->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_notesScroll->setWidget(m_notes);
    // The dialog watches the scroll area's resizes so it can refit the box height to the new wrap
    // width.
    m_notesScroll->installEventFilter(this);
    notesLayout->addWidget(m_notesScroll);
    column->addWidget(m_notesBox);

    m_forced = styledBox(QStringLiteral("updateForced"));
    auto* forcedRow = new QHBoxLayout(m_forced);
    forcedRow->setContentsMargins(12, 12, 12, 12);
    forcedRow->setSpacing(8);
    forcedRow->addWidget(glyph(QStringLiteral("alert-triangle"), QColor(0xf8, 0x71, 0x71), 16), 0, Qt::AlignTop);
    QLabel* forcedText = plainLabel(QStringLiteral("本次为强制更新，请下载并安装最新版本后继续使用。"),
                                    QStringLiteral("updateForcedText"));
    forcedText->setWordWrap(true);
    forcedRow->addWidget(forcedText, 1);
    column->addWidget(m_forced);
    return body;
}

QWidget* UpdateDialog::makeProgressBlock() {
    m_progressBlock = new QWidget;
    auto* column = new QVBoxLayout(m_progressBlock);
    column->setContentsMargins(20, 0, 20, 4);
    column->setSpacing(8);
    auto* row = new QHBoxLayout;
    row->addWidget(plainLabel(QStringLiteral("正在下载更新..."), QStringLiteral("updateProgressCaption")));
    row->addStretch(1);
    m_progressValue = plainLabel(QString(), QStringLiteral("updateProgressValue"));
    row->addWidget(m_progressValue);
    column->addLayout(row);
    m_bar = new UpdateProgressBar;
    column->addWidget(m_bar);
    QLabel* hint = plainLabel(QStringLiteral("下载完成后将自动启动安装程序，请按提示完成安装。"),
                              QStringLiteral("updateProgressHint"));
    hint->setWordWrap(true);
    column->addWidget(hint);
    return m_progressBlock;
}

QWidget* UpdateDialog::makeErrorBlock() {
    m_errorBlock = new QWidget;
    auto* column = new QVBoxLayout(m_errorBlock);
    column->setContentsMargins(20, 0, 20, 0);
    m_errorText = plainLabel(QString(), QStringLiteral("updateError"));
    m_errorText->setWordWrap(true);
    column->addWidget(m_errorText);
    return m_errorBlock;
}

QWidget* UpdateDialog::makeFoot() {
    QWidget* foot = styledBox(QStringLiteral("updateFoot"));
    auto* row = new QHBoxLayout(foot);
    row->setContentsMargins(20, 16, 20, 16);
    row->setSpacing(8);
    row->addStretch(1);
    m_later = new QPushButton(QStringLiteral("稍后再说"));
    m_later->setObjectName(QStringLiteral("updateLater"));
    connect(m_later, &QPushButton::clicked, this, &UpdateDialog::closeByUser);
    row->addWidget(m_later);

    // Glyph and text as children, so the 8 px between them is ours rather than the style's.
    m_update = new QPushButton;
    m_update->setObjectName(QStringLiteral("updateButton"));
    auto* inside = new QHBoxLayout(m_update);
    // SetMinimumSize makes the button's minimum size follow the glyph and text, so "下载中..." and
    // "立即更新" each get room.
    inside->setSizeConstraint(QLayout::SetMinimumSize);
    inside->setContentsMargins(16, 8, 16, 8);
    inside->setSpacing(8);
    m_updateGlyph = new QLabel;
    m_updateGlyph->setFixedSize(16, 16);
    m_updateText = plainLabel(QString(), QStringLiteral("updateButtonText"));
    for (QLabel* part : {m_updateGlyph, m_updateText}) {
        // Clicks pass through the labels to the button underneath.
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
        inside->addWidget(part);
    }
    connect(m_update, &QPushButton::clicked, this, &UpdateDialog::startUpdate);
    row->addWidget(m_update);

    // One full turn per second, repeated until refresh stops it; each value redraws the glyph at
    // that angle.
    m_spinner = new QVariantAnimation(this);
    m_spinner->setStartValue(0.0);
    m_spinner->setEndValue(360.0);
    m_spinner->setDuration(1000);
    m_spinner->setLoopCount(-1);
    connect(m_spinner, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& angle) { turnSpinner(angle.toReal()); });
    return foot;
}

void UpdateDialog::offer(const VersionInfo& info) {
    // Once the user has closed the dialog, later offers do not reopen it.
    if (m_closedByUser)
        return;
    m_offer = info;
    // A new offer clears the error from an earlier attempt.
    m_error.reset();
    m_heading->setText(QStringLiteral("发现新版本 v") + info.latestVersion);
    // Escaped because the family name lands inside a quoted style attribute.
    const QString mono = fixedFamily().toHtmlEscaped();
    m_versions->setText(
        QStringLiteral("当前版本 <span style=\"font-family: '%1'; color: #cbd5e1;\">v%2</span>，最新版本 "
                       "<span style=\"font-family: '%1'; color: #fbbf24;\">v%3</span>")
            .arg(mono, QLatin1String(appVersion), info.latestVersion.toHtmlEscaped()));
    m_notes->setText(notesHtml(info.updateNotes));
    refresh();
    // The viewport may have no width yet, which gives an empty box; the scroll area's later Resize
    // event refits it.
    fitNotes();
    open();
}

void UpdateDialog::closeByUser() {
    m_closedByUser = true;
    hide();
}

void UpdateDialog::startUpdate() {
    // Needs an offer with a download address, no download in progress, and services, so a second
    // click during a download does nothing.
    if (!m_offer || !m_offer->updateUrl || m_downloading || !m_services)
        return;
    m_error.reset();
    m_downloading = true;
    // Resets the shown percentage to 0 before the first progress event arrives.
    setProgress(0, true);
    refresh();
    QVariantMap args{{QStringLiteral("url"), *m_offer->updateUrl}};
    // The checksum is passed only when the offer carries one.
    if (m_offer->updateSha256)
        args.insert(QStringLiteral("sha256"), *m_offer->updateSha256);
    // The reply may arrive after the dialog is gone; the QPointer is null then, and the callback
    // returns without touching it.
    QPointer<UpdateDialog> self(this);
    // On success the host is already ending the program; only a failure comes back to us.
    m_services->call(services::downloadAndInstallUpdate, args, [self](const ServiceReply& reply) {
        if (!self || !reply.error)
            return;
        self->m_downloading = false;
        // An empty error text is replaced by a generic retry message.
        self->m_error = reply.error->isEmpty() ? QStringLiteral("更新失败，请稍后重试") : *reply.error;
        self->refresh();
    });
}

// Called with 0 when a download starts and with each progress event; the value is shown as given,
// without clamping.
void UpdateDialog::setProgress(quint32 percent, bool jump) {
    m_progress = percent;
    m_progressValue->setText(QString::number(percent) + u'%');
    m_bar->setPercent(percent, jump);
}

void UpdateDialog::refresh() {
    // A forced offer hides both ways out, the cross and "稍后再说"; "稍后再说" also hides during a
    // download.
    const bool forced = m_offer && m_offer->forceUpdate;
    m_close->setVisible(!forced);
    m_later->setVisible(!forced && !m_downloading);
    m_notesBox->setVisible(m_offer && !m_offer->updateNotes.isEmpty());
    m_forced->setVisible(forced);
    m_progressBlock->setVisible(m_downloading);
    m_errorBlock->setVisible(m_error.has_value());
    m_errorText->setText(m_error.value_or(QString()));

    // An offer without a download address still shows, but the update button stays disabled.
    const bool enabled = m_offer && m_offer->updateUrl && !m_downloading;
    m_update->setEnabled(enabled);
    // Dimmed as a whole, glyph and text alike.
    if (enabled) {
        m_update->setGraphicsEffect(nullptr);
        m_update->unsetCursor();
    } else {
        // An existing opacity effect is reused across refreshes; setting nullptr when enabled
        // removes and deletes it.
        if (!m_update->graphicsEffect()) {
            auto* dim = new QGraphicsOpacityEffect;
            dim->setOpacity(0.5);
            m_update->setGraphicsEffect(dim);
        }
        m_update->setCursor(Qt::ForbiddenCursor);
    }
    m_updateText->setText(m_downloading ? QStringLiteral("下载中...") : QStringLiteral("立即更新"));
    // The button takes its size from its content now, so the foot lays out around the right size.
    m_update->layout()->activate();
    if (m_downloading) {
        // Angle 0 is drawn at once, so the glyph switches to the spinner as soon as the download
        // starts.
        turnSpinner(0);
        m_spinner->start();
    } else {
        m_spinner->stop();
        // Stopping the animation leaves its last frame on the glyph, so the download icon is put
        // back.
        m_updateGlyph->setPixmap(outlinePixmap(QStringLiteral("download"), Qt::white, 16, devicePixelRatioF()));
    }
}

void UpdateDialog::turnSpinner(qreal angle) {
    m_updateGlyph->setPixmap(spinnerFrame(Qt::white, 16, devicePixelRatioF(), angle));
}

// The notes box is as high as its text, up to its limit, and scrolls beyond that.
void UpdateDialog::fitNotes() {
    // With the current numbers, 192 − 2 × 12 padding − 2 for the box's 1 px border on each side
    // gives 166 px.
    const int limit = kNotesMaxHeight - 2 * kNotesPadding - 2;
    const int width = m_notesScroll->viewport()->width();
    // Before the first layout (no width yet) the label knows no height: keep the box empty then.
    m_notesScroll->setFixedHeight(std::clamp(m_notes->heightForWidth(width), 0, limit));
}

void UpdateDialog::showEvent(QShowEvent* event) {
    ModalLayer::showEvent(event);
    // Spontaneous shows come from the window system, such as a restore after minimising. They add
    // nothing, and an existing subscription is kept.
    if (event->spontaneous() || m_unsubscribe || !m_services)
        return;
    QPointer<UpdateDialog> self(this);
    m_unsubscribe = m_services->subscribe(events::updateProgress, [self](const QVariant& payload) {
        if (!self)
            return;
        bool ok = false;
        const uint percent = payload.toMap().value(QStringLiteral("percent")).toUInt(&ok);
        // A payload without a readable percent shows 0%.
        self->setProgress(ok ? percent : 0, false);
    });
}

void UpdateDialog::hideEvent(QHideEvent* event) {
    ModalLayer::hideEvent(event);
    // Only a hide by the program ends the subscription; a spontaneous one, such as minimising,
    // keeps progress coming.
    if (event->spontaneous() || !m_unsubscribe)
        return;
    m_unsubscribe();
    m_unsubscribe = nullptr;
}

void UpdateDialog::resizeEvent(QResizeEvent* event) {
    ModalLayer::resizeEvent(event);
    // Leaves 16 px on each side. For example, a 400 px layer gives a 368 px panel, while 600 px is
    // held to 448.
    panel()->setFixedWidth(qBound(0, width() - 32, kPanelWidth));
}

bool UpdateDialog::eventFilter(QObject* watched, QEvent* event) {
    // Only resizes of the notes scroll area refit the box; every event still goes on to the base
    // filter.
    if (watched == m_notesScroll && event->type() == QEvent::Resize)
        fitNotes();
    return ModalLayer::eventFilter(watched, event);
}

}  // namespace tarmelo
