#include "editor/region_tool.h"

#include "editor/batch_labels.h"
#include "editor/editing_marks.h"
#include "editor/editor_log.h"
#include "editor/editor_session.h"

namespace tarmelo {

namespace {

constexpr double kMinBoxSide = 12;
const char kTooSmall[] = "框选区域太小：请拖出一个包含多个车位的矩形";
constexpr int kTooSmallMs = 2200;
const char kAiBusy[] = "AI 批量识别中…（首次需加载模型，区域越大越慢）";
const char kNothing[] = "未识别到车位：请框选车位更集中的区域，或改用「AI 点选」逐个识别";
constexpr int kNothingMs = 3000;
constexpr int kAddedMs = 2000;
const char kFailed[] = "AI 批量识别失败（可能需联网加载模型），请重试或改用点选识别";
constexpr int kFailedMs = 3200;

// Adds the found slots to the image the box was drawn on, with one list change.
void addSlots(EditorContext* ctx, const QString& imageId, const QList<Polygon>& polygons) {
    if (polygons.isEmpty()) {
        ctx->showTimedMessage(QString::fromUtf8(kNothing), kNothingMs);
        return;
    }
    const QStringList labels = batchLabels(ctx->makeLabel(), int(polygons.size()));
    QList<Slot> added;
    added.reserve(polygons.size());
    for (qsizetype i = 0; i < polygons.size(); ++i)
        added.append(Slot{newId(), labels[i], polygons[i], std::nullopt});
    ctx->changeSlots(imageId, [added](QList<Slot> slots) {
        slots.append(added);
        return slots;
    });
    ctx->showTimedMessage(QStringLiteral("已识别并添加 %1 个车位").arg(polygons.size()), kAddedMs);
}

}  // namespace

void RegionTool::press(const PointerEvent& event) {
    m_session.drag = drag::RegionSelect{event.image, event.image};
    m_session.repaint();
}

void RegionTool::dragMove(const PointerEvent& event) {
    if (auto* d = m_session.dragAs<drag::RegionSelect>()) {
        d->current = event.image;
        m_session.repaint();
    }
}

void RegionTool::release(const PointerEvent& event) {
    const auto* d = m_session.dragAs<drag::RegionSelect>();
    if (!d)
        return;
    const Box box = boxFromCorners(d->start, event.image);
    const QString imageId = m_session.imageId();
    if (imageId.isEmpty() || m_session.picture.isNull())
        return;
    EditorContext* ctx = &m_session.context;
    if (box.width < kMinBoxSide || box.height < kMinBoxSide) {
        ctx->showTimedMessage(QString::fromUtf8(kTooSmall), kTooSmallMs);
        return;
    }
    ctx->setBusy(QString::fromUtf8(kAiBusy));
    const auto failed = [ctx](const QString& why) {
        qCWarning(lcEditor) << "box recognition failed:" << why;
        ctx->showTimedMessage(QString::fromUtf8(kFailed), kFailedMs);
    };
    if (!m_recognition.segmentInBox) {
        failed(QStringLiteral("no AI engine"));
        return;
    }
    m_recognition.segmentInBox(m_session.picture, imageId, QRectF(box.x, box.y, box.width, box.height),
                               [ctx, imageId, failed](EngineReply<QList<Polygon>> reply) {
                                   if (!reply.ok())
                                       failed(*reply.error);
                                   else
                                       addSlots(ctx, imageId, reply.value);
                               });
}

QString RegionTool::hint() const {
    return QStringLiteral("按住拖出一个矩形框住多个车位，松手后 AI 自动批量识别（需加载模型）");
}

void RegionTool::paintOverlay(QPainter& p) const {
    if (const auto* d = m_session.dragAs<drag::RegionSelect>())
        paintDragBox(p, m_session.view, d->start, d->current);
}

}  // namespace tarmelo
