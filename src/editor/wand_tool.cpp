#include "editor/wand_tool.h"

#include "editor/editor_log.h"
#include "editor/editor_session.h"

#include <memory>

namespace tarmelo {

namespace {

const char kAiBusy[] = "AI 识别中…（首次使用需加载模型，请稍候）";
const char kClassicBusy[] = "正在识别区域…";
const char kFallingBack[] = "AI 不可用，已回退传统魔棒…";
const char kAiNothing[] = "未识别到合适区域：请点在车位/货场内部，或关闭 AI 改用传统魔棒";
const char kClassicNothing[] = "未选中合适区域：请调整右上角「魔棒容差」（选区过大就调小，选不全就调大）后再点";
constexpr int kNothingFoundMs = 2800;
// The first fallback of a run explains itself; it stays long enough to be read.
constexpr int kNoticeMs = 7000;

// One click's flow, shared by its callbacks: they may run after the editor has gone, so it holds
// nothing of the editor but a guarded pointer.
struct WandClick {
    EditorContext* ctx = nullptr;
    QString imageId;
    QImage picture;
    Point point;
    bool aiMode = false;
    WandSelectFn wand;
    QPointer<QObject> view;
    std::function<void()> repaint;
    // The explanation shown after the AI failed; the flow's later steps leave it on screen.
    std::optional<QString> notice;

    void done() const {
        if (view && repaint)
            repaint();
    }

    void addSlot(Polygon polygon) const {
        Slot slot{newId(), ctx->makeLabel(), std::move(polygon), std::nullopt};
        const QString id = slot.id;
        ctx->changeSlots(imageId, [slot = std::move(slot)](QList<Slot> slots) {
            slots.append(slot);
            return slots;
        });
        // Selecting a slot of an image that is no longer shown would leave a selection nothing
        // can display or delete.
        const ImageDocument* active = ctx->activeImage();
        if (active && active->id == imageId)
            ctx->selectSlot(id);
        hideStatus();
    }

    void hideStatus() const {
        if (!notice)
            ctx->setBusy(std::nullopt);
    }

    // The last step of every path that got an answer.
    void finish(Polygon polygon) const {
        if (polygon.size() >= 3)
            addSlot(std::move(polygon));
        else if (notice)  // goes with the notice, for the notice's time (it may have run out)
            ctx->showTimedMessage(*notice + u'\n' + QString::fromUtf8(kAiNothing), kNoticeMs);
        else
            ctx->showTimedMessage(QString::fromUtf8(aiMode ? kAiNothing : kClassicNothing), kNothingFoundMs);
        done();
    }

    void classic(const std::shared_ptr<const WandClick>& self) const {
        if (!wand) {
            hideStatus();
            done();
            return;
        }
        // The tolerance as it is now: the user may have moved the slider while the AI ran.
        wand(picture, point, ctx->wandTolerance(), [self](EngineReply<Polygon> reply) {
            if (!reply.ok()) {
                qCWarning(lcEditor) << "wand failed:" << *reply.error;
                self->hideStatus();
                self->done();
                return;
            }
            self->finish(std::move(reply.value));
        });
    }
};

}  // namespace

void WandTool::press(const PointerEvent& event) {
    const QString imageId = m_session.imageId();
    if (imageId.isEmpty() || m_session.picture.isNull())
        return;  // nothing to search until the picture is decoded
    auto click = std::make_shared<WandClick>();
    click->ctx = &m_session.context;
    click->imageId = imageId;
    click->picture = m_session.picture;
    click->point = event.image;
    click->aiMode = m_session.context.aiWand();
    click->wand = m_recognition.wandSelect;
    click->view = m_view;
    click->repaint = m_session.repaint;
    const std::shared_ptr<const WandClick> self = click;
    const auto explain = m_recognition.aiFallbackNotice;

    click->ctx->setBusy(QString::fromUtf8(click->aiMode ? kAiBusy : kClassicBusy));
    if (!click->aiMode) {
        self->classic(self);
        return;
    }
    const auto fallBack = [click, self, explain](const QString& why) {
        qCWarning(lcEditor) << "AI segmentation failed:" << why;
        click->notice = explain ? explain(why) : std::nullopt;
        if (click->notice)
            self->ctx->showTimedMessage(*click->notice, kNoticeMs);
        else
            self->ctx->setBusy(QString::fromUtf8(kFallingBack));
        self->classic(self);
    };
    if (!m_recognition.segmentAtPoint) {
        fallBack(QStringLiteral("no AI engine"));
        return;
    }
    m_recognition.segmentAtPoint(click->picture, imageId, click->point, [self, fallBack](EngineReply<Polygon> reply) {
        if (!reply.ok())
            fallBack(*reply.error);
        else if (reply.value.size() >= 3)
            self->finish(std::move(reply.value));
        else
            self->classic(self);  // found nothing: the classic wand tries, without a word
    });
}

QString WandTool::hint() const {
    // Like the box tool's: the AI is promised only when a model can answer.
    if (!m_session.context.aiWand())
        return QStringLiteral("点击货场区域自动勾勒轮廓");
    if (m_recognition.aiAvailable && !m_recognition.aiAvailable())
        return QStringLiteral("点击货场区域自动勾勒轮廓（未加载 AI 模型）");
    return QStringLiteral("AI 模式：点击车位/货场内部，自动精准抠出轮廓");
}

}  // namespace tarmelo
