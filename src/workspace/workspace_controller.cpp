#include "workspace/workspace_controller.h"

#include "core/background.h"
#include "core/service_address.h"
#include "core/sources.h"
#include "engines/ai_client.h"
#include "engines/vision_client.h"
#include "render/export_flow.h"
#include "workspace/ai_setup.h"
#include "workspace/icon_presets.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcWorkspace, "tarmelo.workspace")

namespace tarmelo {

namespace {

struct DecodedFile {
    QString fileName;
    QByteArray bytes;
    QImage picture;
};

struct DecodedBatch {
    QList<DecodedFile> pictures;
    QStringList skipped;  // names of the files that gave no picture, in order
};

// How long reports stay: a written export as long as a failed one, skipped files a little longer
// since the report lists names.
constexpr int kExportedMessageMs = 3000;
constexpr int kSkippedMessageMs = 4000;

// Reads and decodes the files of one import in order, off the UI thread. A file that cannot be
// read, is no picture, is damaged or is too large is skipped; the others are kept.
DecodedBatch decodeFiles(const QStringList& paths) {
    DecodedBatch batch;
    for (const QString& path : paths) {
        const QString name = QFileInfo(path).fileName();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            qCWarning(lcWorkspace) << "cannot read" << path << file.errorString();
            batch.skipped.append(name);
            continue;
        }
        QByteArray bytes = file.readAll();
        QImage picture = decodeImage(bytes);
        if (picture.isNull()) {
            qCWarning(lcWorkspace) << "no usable picture in" << path;
            batch.skipped.append(name);
            continue;
        }
        batch.pictures.append({name, std::move(bytes), std::move(picture)});
    }
    return batch;
}

// "2 个文件无法读取，已跳过：a.png、b.png"; past three names the rest is "等".
QString skippedMessage(const QStringList& names) {
    constexpr qsizetype kNamesShown = 3;
    QString text = QStringLiteral("%1 个文件无法读取，已跳过：").arg(names.size());
    text += names.mid(0, kNamesShown).join(QStringLiteral("、"));
    if (names.size() > kNamesShown)
        text += QStringLiteral("等");
    return text;
}

}  // namespace

WorkspaceController::WorkspaceController(QObject* parent)
    : QObject(parent),
      m_schedule([this](int ms, std::function<void()> action) { QTimer::singleShot(ms, this, std::move(action)); }),
      m_export(new ExportFlow(this)), m_vision(new VisionClient(this)),
      // The stored service address is read again for every engine started; nothing starts yet.
      m_ai(new AiClient(
          *m_vision, [] { return apiBaseUrl(); }, programAiSetup(), this)) {
    connect(m_export, &ExportFlow::batchProgress, this, [this](int done, int total) {
        m_batchProgress = BatchProgress{done, total};
        Q_EMIT batchProgressChanged();
    });
    connect(m_export, &ExportFlow::batchFinished, this, [this] {
        m_batchProgress.reset();
        Q_EMIT batchProgressChanged();
    });
    connect(m_export, &ExportFlow::currentFinished, this, [this] { setBusy(std::nullopt); });
    connect(m_export, &ExportFlow::failed, this, [this](const QString& message) { showTimedMessage(message, 3000); });
    connect(m_export, &ExportFlow::saveFailed, this,
            [this](const QString& message) { Q_EMIT alertRequested(QStringLiteral("保存文件出错: ") + message); });
    // The file's own name, so the user knows which file the work went to.
    connect(m_export, &ExportFlow::currentSaved, this, [this](const QString& path) {
        showTimedMessage(QStringLiteral("已导出 ") + QFileInfo(path).fileName(), kExportedMessageMs);
    });
    connect(m_export, &ExportFlow::batchSaved, this, [this](const QString& path, int maps) {
        showTimedMessage(QStringLiteral("已导出 %1（%2 张图）").arg(QFileInfo(path).fileName()).arg(maps),
                         kExportedMessageMs);
    });
}

WorkspaceController::~WorkspaceController() = default;

const ImageDocument* WorkspaceController::image(const QString& id) const { return findById(m_images, id); }

ImageDocument* WorkspaceController::mutableImage(const QString& id) {
    const qsizetype i = indexOfId(m_images, id);
    return i < 0 ? nullptr : &m_images[i];
}

const MapSettings& WorkspaceController::effectiveSettings() const {
    const ImageDocument* active = activeImage();
    return active ? active->settings : m_defaultSettings;
}

const Shape* WorkspaceController::selectedShape() const {
    const ImageDocument* active = activeImage();
    return active ? findById(active->shapes, m_selectedShapeId) : nullptr;
}

int WorkspaceController::annotatedCount() const {
    return static_cast<int>(
        std::count_if(m_images.cbegin(), m_images.cend(), [](const ImageDocument& d) { return !d.slots.isEmpty(); }));
}

void WorkspaceController::setScheduler(Scheduler scheduler) { m_schedule = std::move(scheduler); }

// --- queue ---------------------------------------------------------------------------------------

void WorkspaceController::importImages(const QStringList& files) {
    runInBackground(
        this, [files] { return decodeFiles(files); },
        [this](const DecodedBatch& batch) {
            if (!batch.skipped.isEmpty())
                showTimedMessage(skippedMessage(batch.skipped), kSkippedMessageMs);
            if (batch.pictures.isEmpty()) {
                Q_EMIT importFinished(0);
                return;
            }
            const bool hadActive = !m_activeId.isEmpty();
            QString firstId;
            for (const DecodedFile& file : batch.pictures) {
                ImageDocument doc;
                doc.id = newId();
                doc.fileName = file.fileName;
                doc.src = makeBlob(file.bytes);
                doc.width = file.picture.width();
                doc.height = file.picture.height();
                doc.settings = m_defaultSettings;
                doc.bitmap = file.picture;
                if (firstId.isEmpty())
                    firstId = doc.id;
                m_images.append(std::move(doc));
            }
            Q_EMIT imagesChanged();
            if (!hadActive)
                setActiveId(firstId);
            Q_EMIT importFinished(static_cast<int>(batch.pictures.size()));
        });
}

void WorkspaceController::setActiveImage(const QString& id) {
    if (id == m_activeId || !image(id))
        return;
    setActiveId(id);
}

void WorkspaceController::setActiveId(const QString& id) {
    m_activeId = id;
    clearSelections();
    Q_EMIT activeImageChanged();
    Q_EMIT settingsChanged();
    Q_EMIT selectionChanged();
}

void WorkspaceController::clearSelections() {
    m_selectedSlotId.clear();
    m_selectedLayerId.clear();
    m_selectedShapeId.clear();
}

void WorkspaceController::removeImage(const QString& id) {
    const qsizetype i = indexOfId(m_images, id);
    if (i < 0)
        return;
    const ImageDocument removed = m_images.takeAt(i);
    releaseBlob(removed.src);
    for (const Layer& layer : removed.overlays)
        if (isBlob(layer.src))
            releaseBlob(layer.src);
    Q_EMIT imagesChanged();
    if (id == m_activeId)
        setActiveId(m_images.isEmpty() ? QString() : m_images.first().id);
}

// --- settings ------------------------------------------------------------------------------------

void WorkspaceController::updateSettings(const MapSettingsPatch& patch) {
    mergeSettings(m_defaultSettings, patch);
    if (ImageDocument* active = mutableImage(m_activeId)) {
        mergeSettings(active->settings, patch);
        Q_EMIT documentChanged(active->id);
    }
    Q_EMIT settingsChanged();
}

// --- lists ---------------------------------------------------------------------------------------

void WorkspaceController::changeSlots(const QString& imageId, const SlotListFn& change) {
    if (ImageDocument* doc = mutableImage(imageId)) {
        doc->slots = change(doc->slots);
        Q_EMIT documentChanged(imageId);
    }
}

void WorkspaceController::changeOverlays(const QString& imageId, const LayerListFn& change) {
    if (ImageDocument* doc = mutableImage(imageId)) {
        doc->overlays = change(doc->overlays);
        Q_EMIT documentChanged(imageId);
    }
}

void WorkspaceController::changeShapes(const QString& imageId, const ShapeListFn& change) {
    if (ImageDocument* doc = mutableImage(imageId)) {
        doc->shapes = change(doc->shapes);
        Q_EMIT documentChanged(imageId);
    }
}

void WorkspaceController::deleteSelection() {
    // A shape goes before a slot: the slot list's row click leaves a selected shape selected.
    if (!m_selectedShapeId.isEmpty())
        removeShape(m_selectedShapeId);
    else if (!m_selectedLayerId.isEmpty())
        removeLayer(m_selectedLayerId);
    else if (!m_selectedSlotId.isEmpty())
        removeSlot(m_selectedSlotId);
}

// --- selection and tools -------------------------------------------------------------------------

void WorkspaceController::selectSlot(const QString& id) {
    m_selectedSlotId = id;
    if (!id.isEmpty()) {
        m_selectedLayerId.clear();
        m_selectedShapeId.clear();
    }
    Q_EMIT selectionChanged();
}

void WorkspaceController::selectLayer(const QString& id) {
    m_selectedLayerId = id;
    if (!id.isEmpty()) {
        m_selectedSlotId.clear();
        m_selectedShapeId.clear();
    }
    Q_EMIT selectionChanged();
}

void WorkspaceController::selectShape(const QString& id) {
    m_selectedShapeId = id;
    if (!id.isEmpty()) {
        m_selectedSlotId.clear();
        m_selectedLayerId.clear();
    }
    Q_EMIT selectionChanged();
}

void WorkspaceController::selectSlotOnly(const QString& id) {
    m_selectedSlotId = id;
    Q_EMIT selectionChanged();
}

void WorkspaceController::setTool(const QString& tool) {
    if (tool == m_tool)
        return;
    m_tool = tool;
    Q_EMIT toolChanged();
}

void WorkspaceController::setWandTolerance(int tolerance) {
    tolerance = std::clamp(tolerance, 4, 60);
    if (tolerance == m_wandTolerance)
        return;
    m_wandTolerance = tolerance;
    Q_EMIT wandOptionsChanged();
}

void WorkspaceController::setAiWand(bool on) {
    if (on == m_aiWand)
        return;
    m_aiWand = on;
    Q_EMIT wandOptionsChanged();
}

QString WorkspaceController::makeLabel() const {
    const ImageDocument* active = activeImage();
    return slotLabel(effectiveSettings().slotPrefix, active ? static_cast<int>(active->slots.size()) + 1 : 1);
}

// --- status --------------------------------------------------------------------------------------

void WorkspaceController::setBusy(const std::optional<QString>& text) {
    m_statusMessage = text;
    Q_EMIT statusMessageChanged();
}

void WorkspaceController::showTimedMessage(const QString& text, int ms) {
    setBusy(text);
    // Clears whatever is shown when the time is up, also a newer message.
    m_schedule(ms, [this] { setBusy(std::nullopt); });
}

// --- layers --------------------------------------------------------------------------------------

void WorkspaceController::addLayersFromFiles(const QStringList& files) {
    const QString imageId = m_activeId;
    if (imageId.isEmpty())
        return;
    runInBackground(
        this, [files] { return decodeFiles(files); },
        [this, imageId](const DecodedBatch& batch) {
            if (!batch.skipped.isEmpty())
                showTimedMessage(skippedMessage(batch.skipped), kSkippedMessageMs);
            const ImageDocument* doc = image(imageId);
            if (!doc || batch.pictures.isEmpty()) {
                Q_EMIT layersAdded(0);
                return;
            }
            const double W = doc->width;
            const double H = doc->height;
            QList<Layer> added;
            for (const DecodedFile& file : batch.pictures) {
                const double natW = file.picture.width();
                const double natH = file.picture.height();
                double aspect = natH > 0 ? natW / natH : 0;
                if (!(aspect > 0) || !std::isfinite(aspect))
                    aspect = 1;
                Layer layer;
                layer.id = newId();
                layer.name = QFileInfo(file.fileName).completeBaseName();
                layer.src = makeBlob(file.bytes);
                layer.width = std::min(0.4 * W, natW);
                layer.height = layer.width / aspect;
                layer.x = (W - layer.width) / 2;
                layer.y = (H - layer.height) / 2;
                layer.opacity = 1;
                layer.visible = true;
                layer.bitmap = file.picture;
                added.append(std::move(layer));
            }
            const QString lastId = added.last().id;
            changeOverlays(imageId, [&added](const QList<Layer>& layers) { return layers + added; });
            // The selection belongs to the active image; a batch that lands after a switch selects nothing.
            if (imageId == m_activeId) {
                m_selectedLayerId = lastId;
                m_selectedSlotId.clear();
                Q_EMIT selectionChanged();
            }
            Q_EMIT layersAdded(static_cast<int>(added.size()));
        });
}

void WorkspaceController::addPresetLayer(const QString& presetId) {
    const ImageDocument* doc = activeImage();
    const IconPreset* preset = findIconPreset(presetId);
    if (!doc || !preset)
        return;
    const QString path = QLatin1Char('/') + preset->file;
    const QImage picture = decodeImage(readSource(path).value_or(QByteArray()));
    if (picture.isNull()) {
        qCWarning(lcWorkspace) << "icon preset picture missing:" << path;
        return;
    }
    Layer layer;
    layer.id = newId();
    layer.name = preset->name;
    layer.src = path;
    layer.width = layer.height = 0.08 * doc->width;
    layer.x = (doc->width - layer.width) / 2;
    layer.y = (doc->height - layer.height) / 2;
    layer.opacity = 1;
    layer.visible = true;
    layer.bitmap = picture;
    changeOverlays(doc->id, [&layer](QList<Layer> layers) {
        layers.append(layer);
        return layers;
    });
    selectLayer(layer.id);
}

void WorkspaceController::removeLayer(QString layerId) {
    const ImageDocument* doc = activeImage();
    if (!doc)
        return;
    const qsizetype i = indexOfId(doc->overlays, layerId);
    if (i < 0)
        return;
    const QString src = doc->overlays[i].src;
    changeOverlays(doc->id, [i](QList<Layer> layers) {
        layers.removeAt(i);
        return layers;
    });
    if (isBlob(src))
        releaseBlob(src);
    if (m_selectedLayerId == layerId)
        selectLayer(QString());
}

void WorkspaceController::reorderLayer(const QString& layerId, int step) {
    const ImageDocument* doc = activeImage();
    if (!doc)
        return;
    const qsizetype i = indexOfId(doc->overlays, layerId);
    const qsizetype target = i + step;
    if (i < 0 || target < 0 || target >= doc->overlays.size())
        return;
    changeOverlays(doc->id, [i, target](QList<Layer> layers) {
        layers.swapItemsAt(i, target);
        return layers;
    });
}

void WorkspaceController::patchLayer(const QString& layerId, const LayerPatch& patch) {
    const ImageDocument* doc = activeImage();
    if (!doc || indexOfId(doc->overlays, layerId) < 0)
        return;
    changeOverlays(doc->id, [&](QList<Layer> layers) {
        applyPatch(layers[indexOfId(layers, layerId)], patch);
        return layers;
    });
}

// --- shapes and slots ----------------------------------------------------------------------------

void WorkspaceController::patchShape(const QString& shapeId, const ShapePatch& patch) {
    const ImageDocument* doc = activeImage();
    if (!doc || indexOfId(doc->shapes, shapeId) < 0)
        return;
    changeShapes(doc->id, [&](QList<Shape> shapes) {
        applyPatch(shapes[indexOfId(shapes, shapeId)], patch);
        return shapes;
    });
}

void WorkspaceController::removeShape(QString shapeId) {
    const ImageDocument* doc = activeImage();
    if (!doc)
        return;
    changeShapes(doc->id, [&](QList<Shape> shapes) {
        shapes.removeIf([&](const Shape& s) { return s.id == shapeId; });
        return shapes;
    });
    if (m_selectedShapeId == shapeId)
        selectShape(QString());
}

void WorkspaceController::renameSlot(const QString& slotId, const QString& label) {
    const ImageDocument* doc = activeImage();
    if (!doc || indexOfId(doc->slots, slotId) < 0)
        return;
    changeSlots(doc->id, [&](QList<Slot> slots) {
        slots[indexOfId(slots, slotId)].label = label;
        return slots;
    });
}

void WorkspaceController::removeSlot(QString slotId) {
    const ImageDocument* doc = activeImage();
    if (!doc)
        return;
    changeSlots(doc->id, [&](QList<Slot> slots) {
        slots.removeIf([&](const Slot& s) { return s.id == slotId; });
        return slots;
    });
    if (m_selectedSlotId == slotId)
        selectSlot(QString());
}

void WorkspaceController::clearSlots() {
    const ImageDocument* doc = activeImage();
    if (!doc)
        return;
    changeSlots(doc->id, [](const QList<Slot>&) { return QList<Slot>(); });
    selectSlot(QString());
}

// --- recognition and export ----------------------------------------------------------------------

void WorkspaceController::autoDetect() {
    const ImageDocument* doc = activeImage();
    if (!doc || doc->bitmap.isNull())
        return;
    const QString imageId = doc->id;
    const QString prefix = doc->settings.slotPrefix;
    setBusy(QStringLiteral("正在加载识别引擎并分析货场轮廓…"));
    m_vision->detectOutlines(doc->bitmap, [this, imageId, prefix](const EngineReply<QList<Polygon>>& reply) {
        if (!reply.ok()) {
            const QString why = reply.error->isEmpty() ? QStringLiteral("未知错误") : *reply.error;
            showTimedMessage(QStringLiteral("识别失败：") + why, 2500);
            return;
        }
        if (reply.value.isEmpty()) {
            showTimedMessage(QStringLiteral("未识别到明显轮廓，请尝试「魔棒」或手动勾勒"), 1800);
            return;
        }
        const QList<Polygon> outlines = reply.value;
        changeSlots(imageId, [&](QList<Slot> slots) {
            const int existing = static_cast<int>(slots.size());
            for (qsizetype i = 0; i < outlines.size(); ++i)
                slots.append(Slot{newId(), slotLabel(prefix, existing + static_cast<int>(i) + 1), outlines[i], {}});
            return slots;
        });
        setBusy(std::nullopt);
    });
}

void WorkspaceController::exportCurrent() {
    const ImageDocument* doc = activeImage();
    if (!doc)
        return;
    setBusy(QStringLiteral("正在导出当前图片…"));
    m_export->exportCurrent(*doc);
}

void WorkspaceController::exportBatch() {
    if (m_batchProgress)
        return;
    // The flow picks the annotated images (slots or layers) and reports the progress.
    m_export->exportBatch(m_images, effectiveSettings().activityName);
}

}  // namespace tarmelo
