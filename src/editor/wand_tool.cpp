#include "editor/wand_tool.h"

#include "editor/editor_log.h"
#include "editor/editor_session.h"

namespace tarmelo {

namespace {
const char kNothingFound[] = "未选中合适区域：请调整右上角「魔棒容差」（选区过大就调小，选不全就调大）后再点";
constexpr int kNothingFoundMs = 2800;
}  // namespace

void WandTool::press(const PointerEvent& event) {
    const QString imageId = m_session.imageId();
    if (imageId.isEmpty() || m_session.picture.isNull() || !m_wand)
        return;  // nothing to search until the picture is decoded
    EditorContext* ctx = &m_session.context;
    ctx->setBusy(QStringLiteral("正在识别区域…"));

    QPointer<QObject> view = m_view;
    std::function<void()> repaint = m_session.repaint;
    m_wand(m_session.picture, event.image, ctx->wandTolerance(),
           [ctx, imageId, view, repaint](EngineReply<Polygon> reply) {
               if (!reply.ok()) {
                   qCWarning(lcEditor) << "wand failed:" << *reply.error;
                   ctx->setBusy(std::nullopt);
               } else if (reply.value.size() >= 3) {
                   Slot slot{newId(), ctx->makeLabel(), std::move(reply.value), std::nullopt};
                   const QString id = slot.id;
                   ctx->changeSlots(imageId, [slot = std::move(slot)](QList<Slot> slots) {
                       slots.append(slot);
                       return slots;
                   });
                   // Selecting a slot of an image that is no longer shown would leave a selection
                   // nothing can display or delete.
                   const ImageDocument* active = ctx->activeImage();
                   if (active && active->id == imageId)
                       ctx->selectSlot(id);
                   ctx->setBusy(std::nullopt);
               } else {
                   ctx->showTimedMessage(QString::fromUtf8(kNothingFound), kNothingFoundMs);
               }
               if (view && repaint)
                   repaint();
           });
}

QString WandTool::hint() const {
    if (m_session.context.aiWand())
        return QStringLiteral("AI 模式：点击车位/货场内部，自动精准抠出轮廓");
    return QStringLiteral("点击货场区域自动勾勒轮廓");
}

}  // namespace tarmelo
