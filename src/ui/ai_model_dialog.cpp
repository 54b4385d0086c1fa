/*
 * Builds the "AI 模型" panel and keeps it in step with an AiSetup. refresh reads the setup's status,
 * imported folder and cache size into the labels, and it enables every control unless a task is
 * running. Import and address saving are asynchronous: each sets busy, shows a progress message
 * and hands AiSetup a callback. That callback, guarded by a QPointer, clears busy, shows the
 * outcome and emits actionFinished. Remove and clear cache return at once and only report. The
 * setup's changed signal also calls refresh, so the panel follows changes made elsewhere.
 */
#include "ui/ai_model_dialog.h"

#include "core/service_address.h"
#include "engines/ai_model_files.h"
#include "engines/ai_model_source.h"
#include "workspace/ai_setup.h"

#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace tarmelo {

namespace {

// Fixed panel width in pixels, so the word-wrapped labels break within it.
constexpr int kPanelWidth = 448;

// Our own parts; the panel, head, heading and buttons take the window's dialog look.
const char kStyle[] = R"(
#aiStatusLine { font-size: 14px; font-weight: 600; color: #f1f5f9; }
#aiDetail, #aiFieldCaption { font-size: 12px; color: #94a3b8; }
#aiFiles { font-size: 11px; color: #64748b; }
#aiSection { border-top: 1px solid rgba(255,255,255,0.05); background: transparent; }
#aiMessage { font-size: 12px; border-radius: 8px; padding: 8px 12px; }
#aiMessage[error="true"] { color: #fca5a5; background: rgba(239,68,68,0.1); border: 1px solid rgba(239,68,68,0.2); }
#aiMessage[error="false"] { color: #86efac; background: rgba(34,197,94,0.1); border: 1px solid rgba(34,197,94,0.2); }
#aiAction { background: rgba(255,255,255,0.05); color: #e2e8f0; border: 1px solid rgba(255,255,255,0.1);
            border-radius: 10px; padding: 6px 12px; font-size: 13px; }
#aiAction:hover { background: rgba(255,255,255,0.1); }
#aiAction:disabled { color: rgba(226,232,240,0.35); }
#aiPrimary { background: #dc2626; color: #ffffff; border: none; border-radius: 10px; padding: 6px 12px;
             font-size: 13px; font-weight: 600; }
#aiPrimary:hover { background: #ef4444; }
#aiPrimary:disabled { background: rgba(220,38,38,0.4); color: rgba(255,255,255,0.6); }
)";

// Returns a parentless label; the layout it is added to takes it over. Its object name picks its
// rule in kStyle, and word wrap lets long paths and messages break inside the fixed width.
QLabel* label(const QString& text, const QString& name) {
    auto* l = new QLabel(text);
    l->setObjectName(name);
    l->setWordWrap(true);
    return l;
}

// The object name chooses between the "aiPrimary" and "aiAction" rules in kStyle.
QPushButton* button(const QString& text, const QString& name) {
    auto* b = new QPushButton(text);
    b->setObjectName(name);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// The default folder chooser. It returns an empty string on cancel, which importFolder treats as
// doing nothing.
QString chooseFolderWithDialog(QWidget* parent) {
    return QFileDialog::getExistingDirectory(parent, QStringLiteral("选择模型文件夹"));
}

}  // namespace

// Uses 1024-based steps with one decimal. For example, 512 gives "512 B", 3500 gives 3500/1024 =
// 3.418, shown as "3.4 KB", and 26214400 gives "25.0 MB". Anything from 1 MB up stays in MB,
// however large.
QString readableBytes(qint64 bytes) {
    if (bytes < 1024)
        return QStringLiteral("%1 B").arg(bytes);
    if (bytes < 1024 * 1024)
        return QStringLiteral("%1 KB").arg(bytes / 1024.0, 0, 'f', 1);
    return QStringLiteral("%1 MB").arg(bytes / (1024.0 * 1024.0), 0, 'f', 1);
}

// m_chooseFolder starts as the system dialog until setFolderChooser replaces it.
AiModelDialog::AiModelDialog(AiSetup& setup, QWidget* window)
    : ModalLayer(window), m_setup(setup), m_chooseFolder(chooseFolderWithDialog) {
    setObjectName(QStringLiteral("aiModelDialog"));
    setStyleSheet(QString::fromUtf8(kStyle));
    panel()->setFixedWidth(kPanelWidth);

    auto* column = new QVBoxLayout(panel());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    const Head head = makeHead(QStringLiteral("AI 模型"));
    m_close = head.close;
    // Closing is ignored while an import or address check runs. setBusy also turns off the layer's
    // other ways of being dismissed.
    connect(m_close, &QToolButton::clicked, this, [this] {
        if (!m_busy)
            hide();
    });
    column->addWidget(head.row);

    // Where the model comes from, and the local copy's actions.
    auto* model = new QVBoxLayout;
    model->setContentsMargins(20, 16, 20, 16);
    model->setSpacing(8);
    m_status = label(QString(), QStringLiteral("aiStatusLine"));
    m_source = label(QString(), QStringLiteral("aiDetail"));
    m_source->setTextInteractionFlags(Qt::TextSelectableByMouse);
    model->addWidget(m_status);
    model->addWidget(m_source);
    // The hint lists every file name the import expects, joined by "、".
    model->addWidget(label(QStringLiteral("模型文件夹需含 Xenova/slimsam-77-uniform 的 ") + ai_files::all().join(u'、'),
                           QStringLiteral("aiFiles")));
    auto* modelButtons = new QHBoxLayout;
    modelButtons->setSpacing(8);
    m_import = button(QStringLiteral("导入模型文件夹…"), QStringLiteral("aiPrimary"));
    m_remove = button(QStringLiteral("移除"), QStringLiteral("aiAction"));
    modelButtons->addWidget(m_import);
    modelButtons->addWidget(m_remove);
    modelButtons->addStretch(1);
    model->addLayout(modelButtons);
    auto* cacheRow = new QHBoxLayout;
    m_cache = label(QString(), QStringLiteral("aiDetail"));
    m_clearCache = button(QStringLiteral("清除缓存"), QStringLiteral("aiAction"));
    cacheRow->addWidget(m_cache, 1);
    cacheRow->addWidget(m_clearCache);
    model->addLayout(cacheRow);
    column->addLayout(model);

    // The service address.
    auto* section = new QWidget;
    section->setObjectName(QStringLiteral("aiSection"));
    // Without WA_StyledBackground a plain QWidget would not paint the border and background that
    // kStyle gives #aiSection.
    section->setAttribute(Qt::WA_StyledBackground);
    auto* service = new QVBoxLayout(section);
    service->setContentsMargins(20, 16, 20, 16);
    service->setSpacing(8);
    service->addWidget(label(QStringLiteral("模型服务地址（api_base_url）：没有本地模型时从这里下载，也用于检查更新。"
                                            "须为 https，http 只用于本机"),
                             QStringLiteral("aiFieldCaption")));
    auto* addressRow = new QHBoxLayout;
    addressRow->setSpacing(8);
    m_address = new QLineEdit;
    m_address->setProperty("textField", true);
    m_address->setPlaceholderText(QStringLiteral("https://…（留空则用内置地址）"));
    m_address->setClearButtonEnabled(true);
    m_saveAddress = button(QStringLiteral("检查并保存"), QStringLiteral("aiAction"));
    addressRow->addWidget(m_address, 1);
    addressRow->addWidget(m_saveAddress);
    service->addLayout(addressRow);
    m_message = label(QString(), QStringLiteral("aiMessage"));
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_message->hide();
    service->addWidget(m_message);
    column->addWidget(section);

    connect(m_import, &QPushButton::clicked, this, &AiModelDialog::importFolder);
    // Removing and clearing finish synchronously. The optional holds an error text, which turns
    // the message red, and refresh then shows the new state.
    connect(m_remove, &QPushButton::clicked, this, [this] {
        const std::optional<QString> fault = m_setup.removeImported();
        showMessage(fault.value_or(QStringLiteral("已移除导入的模型")), fault.has_value());
        refresh();
    });
    connect(m_clearCache, &QPushButton::clicked, this, [this] {
        const std::optional<QString> fault = m_setup.clearCache();
        showMessage(fault.value_or(QStringLiteral("已清除下载缓存")), fault.has_value());
        refresh();
    });
    connect(m_saveAddress, &QPushButton::clicked, this, &AiModelDialog::saveAddress);
    // Pressing Enter in the field does the same as the button. saveAddress ignores it while busy.
    connect(m_address, &QLineEdit::returnPressed, this, &AiModelDialog::saveAddress);
    // Changes made to the setup from outside this dialog also update the labels.
    connect(&m_setup, &AiSetup::changed, this, &AiModelDialog::refresh);
}

// Hides the last outcome and reloads the field from the stored address, dropping unsaved edits,
// before the layer opens.
void AiModelDialog::present() {
    m_message->hide();
    m_address->setText(storedApiBaseUrl());
    refresh();
    open();
}

// Returns an empty string while the message is hidden, for example right after present.
QString AiModelDialog::message() const { return m_message->isVisible() ? m_message->text() : QString(); }

// Rebuilds every label from the setup and applies m_busy to the controls. It is called after each
// action, after setBusy, and on AiSetup::changed.
void AiModelDialog::refresh() {
    const AiSetup::Status status = m_setup.status();
    m_status->setText(AiSetup::statusText(status));
    QString source;
    switch (status.source) {
    case AiSetup::Source::Local:
        source = status.imported
                     ? QStringLiteral("使用已导入的模型：") + QDir::toNativeSeparators(m_setup.importedFolder())
                     : QStringLiteral("使用程序目录中的模型");
        break;
    case AiSetup::Source::Online:
        // The online source is shown as the host derived from apiBaseUrl followed by the model id.
        source = QStringLiteral("首次使用时从模型服务下载：") + AiModelSource::remoteHostFor(apiBaseUrl())
                 + AiModelSource::modelId;
        break;
    case AiSetup::Source::Missing:
        source = QStringLiteral("没有本地模型，也未设置服务地址：魔棒和框选使用传统识别");
        break;
    }
    m_source->setText(source);
    m_cache->setText(QStringLiteral("下载缓存：") + readableBytes(m_setup.cacheBytes()));
    // Remove is offered only when the imported folder exists on disk and nothing is running.
    m_remove->setEnabled(!m_busy && QDir(m_setup.importedFolder()).exists());
    m_import->setEnabled(!m_busy);
    m_clearCache->setEnabled(!m_busy);
    m_saveAddress->setEnabled(!m_busy);
    m_address->setEnabled(!m_busy);
}

// Setting m_busy comes before refresh, because refresh reads it to enable or disable the controls.
void AiModelDialog::setBusy(bool busy) {
    m_busy = busy;
    setDismissible(!busy);
    refresh();
}

// Qt does not restyle a widget when a dynamic property changes. Unpolishing and polishing again
// makes the [error="true"] and [error="false"] rules in kStyle apply.
void AiModelDialog::showMessage(const QString& text, bool error) {
    m_messageIsError = error;
    m_message->setText(text);
    m_message->setProperty("error", error);
    m_message->style()->unpolish(m_message);
    m_message->style()->polish(m_message);
    m_message->show();
}

void AiModelDialog::importFolder() {
    // A chooser that has been set to empty counts as a cancel.
    const QString folder = m_chooseFolder ? m_chooseFolder(this) : QString();
    if (folder.isEmpty())
        return;
    setBusy(true);
    showMessage(QStringLiteral("正在检查模型文件…"), false);
    // The callback may arrive after the dialog is destroyed. The QPointer then reads null and
    // nothing is touched.
    m_setup.importFolder(folder, [self = QPointer(this)](const std::optional<QString>& refusal) {
        if (self)
            self->importEnded(refusal);
    });
}

// Busy is cleared first so refresh re-enables the controls. A refusal text is shown after the
// "未导入：" prefix.
void AiModelDialog::importEnded(const std::optional<QString>& refusal) {
    setBusy(false);
    showMessage(refusal ? QStringLiteral("未导入：") + *refusal : QStringLiteral("模型已导入，下次识别时使用"),
                refusal.has_value());
    Q_EMIT actionFinished();
}

void AiModelDialog::saveAddress() {
    // Guards against a second start while a check is still pending, since returnPressed and the
    // button both lead here.
    if (m_busy)
        return;
    setBusy(true);
    showMessage(QStringLiteral("正在连接服务…"), false);
    // The text is passed as typed. The placeholder says an empty field means the built-in address.
    m_setup.setServiceAddress(m_address->text(), [self = QPointer(this)](const std::optional<QString>& refusal) {
        if (self)
            self->addressChecked(refusal);
    });
}

// On success the field is reloaded with what was actually stored, rather than left with the text
// as typed.
void AiModelDialog::addressChecked(const std::optional<QString>& refusal) {
    setBusy(false);
    if (!refusal)
        m_address->setText(storedApiBaseUrl());
    showMessage(refusal ? QStringLiteral("未保存：") + *refusal : QStringLiteral("服务地址已保存"),
                refusal.has_value());
    Q_EMIT actionFinished();
}

}  // namespace tarmelo
