#include "editor/region_tool.h"

#include "editor/batch_labels.h"
#include "editor/editor_log.h"
#include "editor/editor_session.h"

#include <algorithm>
#include <memory>

namespace tarmelo {

namespace {

constexpr double kMinBoxSide = 12;
const char kTooSmall[] = "框选区域太小：请拖出一个包含多个车位的矩形";
constexpr int kTooSmallMs = 2200;
const char kAiBusy[] = "AI 批量识别中…（首次需加载模型，区域越大越慢）";
const char kClassicBusy[] = "正在识别区域…";
const char kFallingBack[] = "AI 不可用，已改用传统魔棒批量识别…";
const char kNothing[] = "未识别到车位：请框选车位更集中的区域，或改用「AI 点选」逐个识别";
// The classic grid found nothing: its one setting is the wand tolerance.
const char kClassicNothing[] = "框内未识别到车位，可调整魔棒容差后重试";
constexpr int kNothingMs = 3000;
constexpr int kAddedMs = 2000;
const char kFailed[] = "AI 批量识别失败（可能需联网加载模型），请重试或改用点选识别";
constexpr int kFailedMs = 3200;
constexpr int kNoticeMs = 7000;

// One box's flow, shared by its callbacks, which may run after the editor has gone.
struct BoxRecognition {
    EditorContext* ctx = nullptr;
    QString imageId;
    QImage picture;
    QRectF box;
    bool aiMode = false;
    WandGridFn wandGrid;
    // The explanation shown after the AI failed: it stays, with the classic grid's busy line,
    // while the grid works (over a whole yard that takes seconds), and the grid's result joins it.
    std::optional<QString> notice;

    // A message that joins the notice gets the notice's time of its own, so that the notice can
    // still be read once the result is in.
    void show(const QString& text, int ms) const {
        if (notice)
            ctx->showTimedMessage(*notice + u'\n' + text, std::max(ms, kNoticeMs));
        else
            ctx->showTimedMessage(text, ms);
    }

    // Adds the found slots to the image the box was drawn on, with one list change.
    void add(const BoxSlots& found, bool byClassicGrid) const {
        const QList<Polygon>& polygons = found.polygons;
        if (polygons.isEmpty()) {
            show(QString::fromUtf8(byClassicGrid ? kClassicNothing : kNothing), kNothingMs);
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
        QString message = QStringLiteral("已识别并添加 %1 个车位").arg(polygons.size());
        if (found.inferred > 0)
            message += QStringLiteral("（其中 %1 个按行推算）").arg(found.inferred);
        show(message, kAddedMs);
    }

    // The classic wand over the same probe grid, on the vision engine.
    void classic(const std::shared_ptr<const BoxRecognition>& self) const {
        const auto failed = [self](const QString& why) {
            qCWarning(lcEditor) << "classic box recognition failed:" << why;
            // Without AI the classic grid is the user's own choice and fails like the classic
            // wand, quietly; after the AI failed as well, the recognition has failed.
            if (self->aiMode)
                self->show(QString::fromUtf8(kFailed), kFailedMs);
            else
                self->ctx->setBusy(std::nullopt);
        };
        if (!wandGrid) {
            failed(QStringLiteral("no vision engine"));
            return;
        }
        // The tolerance as it is now: the user may have moved the slider while the AI ran.
        wandGrid(picture, box, ctx->wandTolerance(), [self, failed](EngineReply<BoxSlots> reply) {
            if (!reply.ok())
                failed(*reply.error);
            else
                self->add(reply.value, true);
        });
    }
};

}  // namespace

void RegionTool::dropped(Point start, Point end) {
    const Box box = boxFromCorners(start, end);
    const QString imageId = m_session.imageId();
    if (imageId.isEmpty() || m_session.picture.isNull())
        return;
    EditorContext* ctx = &m_session.context;
    if (box.width < kMinBoxSide || box.height < kMinBoxSide) {
        ctx->showTimedMessage(QString::fromUtf8(kTooSmall), kTooSmallMs);
        return;
    }
    auto flow = std::make_shared<BoxRecognition>();
    flow->ctx = ctx;
    flow->imageId = imageId;
    flow->picture = m_session.picture;
    flow->box = QRectF(box.x, box.y, box.width, box.height);
    flow->aiMode = ctx->aiWand();
    flow->wandGrid = m_recognition.wandGrid;
    const std::shared_ptr<const BoxRecognition> self = flow;

    // Without AI the user chose the classic tools: no AI engine is started for the box either.
    if (!flow->aiMode) {
        ctx->setBusy(QString::fromUtf8(kClassicBusy));
        self->classic(self);
        return;
    }
    ctx->setBusy(QString::fromUtf8(kAiBusy));
    const auto fallBack = [flow, self, explain = m_recognition.aiFallbackNotice](const QString& why) {
        qCWarning(lcEditor) << "AI box recognition failed:" << why;
        flow->notice = explain ? explain(why) : std::nullopt;
        if (flow->notice)
            self->ctx->setBusy(*flow->notice + u'\n' + QString::fromUtf8(kClassicBusy));
        else
            self->ctx->setBusy(QString::fromUtf8(kFallingBack));
        self->classic(self);
    };
    if (!m_recognition.segmentInBox) {
        fallBack(QStringLiteral("no AI engine"));
        return;
    }
    m_recognition.segmentInBox(flow->picture, imageId, flow->box, [self, fallBack](EngineReply<BoxSlots> reply) {
        if (!reply.ok())
            fallBack(*reply.error);
        else
            self->add(reply.value, false);
    });
}

QString RegionTool::hint() const {
    // Says which recognition the release will run, rather than promising the AI.
    const QString start = QStringLiteral("按住拖出一个矩形框住多个车位，松手后");
    if (!m_session.context.aiWand())
        return start + QStringLiteral("传统魔棒批量识别（AI 已关闭）");
    if (m_recognition.aiAvailable && !m_recognition.aiAvailable())
        return start + QStringLiteral("传统魔棒批量识别（未加载 AI 模型）");
    return start + QStringLiteral(" AI 自动批量识别");
}

}  // namespace tarmelo
