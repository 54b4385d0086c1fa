/*
 * Holds the open workspace: the queue of image documents, the active image, the default map
 * settings, selections, tool, wand options and status. Each change opens a StepRecorder, and only
 * the outermost one snapshots state() first. When it leaves scope, finishStep pushes a StateStep
 * carrying that snapshot, the state after and a merge key, unless nothing differs. Undo and redo
 * go through restoreState, which sets m_restoring so nested recorders record nothing, decodes
 * pictures the history let go, and emits only the signals whose data moved. Decoding, PNG
 * encoding, outline detection and export finish asynchronously and land here as ordinary steps.
 */
#include "workspace/workspace_controller.h"

#include "core/background.h"
#include "core/blobs_and_pictures.h"
#include "core/file_error.h"
#include "core/service_address.h"
#include "engines/ai_client.h"
#include "engines/vision_client.h"
#include "model/limits.h"
#include "project/state_step.h"
#include "render/export_flow.h"
#include "workspace/ai_setup.h"
#include "workspace/icon_presets.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QScopedValueRollback>
#include <QTimer>
#include <QUndoStack>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcWorkspace, "tarmelo.workspace")

namespace tarmelo {

// One file read for import or for layers: the name shown, the raw bytes that become the blob, and
// the picture decoded from them.
struct WorkspaceController::Decoded {
    QString fileName;
    QByteArray bytes;
    QImage picture;
};

namespace {

using DecodedFile = WorkspaceController::Decoded;

struct DecodedBatch {
    QList<DecodedFile> pictures;
    QStringList skipped;  // names of the files that gave no picture, in order
};

}  // namespace

// The files of one import, read one after another.
struct WorkspaceController::ImportBatch {
    QStringList files;
    // Index of the next file to read; the batch ends when it reaches files.size().
    qsizetype next = 0;
    // Pictures appended so far, used to name the merged step.
    int added = 0;
    QStringList skipped;
    QString mergeKey;
};

namespace {

// Skipped files stay a little longer than other reports, since the report lists names; an
// applied recognition shows as long as a failed one.
constexpr int kAppliedMessageMs = kFailureMessageMs;
constexpr int kSkippedMessageMs = 4000;

// A new picture layer's width as a share of the screenshot's: a file's at most (never past its
// own size), a preset icon's exactly.
constexpr double kFileLayerWidthShare = 0.4;
constexpr double kPresetLayerWidthShare = 0.08;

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
        // decodeImage gives a null image for anything it cannot use. The kept bytes are the file's
        // own, not re-encoded.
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
    // With five names, the count reads 5, three names are listed and "等" follows. With exactly
    // three, there is no suffix.
    constexpr qsizetype kNamesShown = 3;
    QString text = QStringLiteral("%1 个文件无法读取，已跳过：").arg(names.size());
    text += names.mid(0, kNamesShown).join(QStringLiteral("、"));
    if (names.size() > kNamesShown)
        text += QStringLiteral("等");
    return text;
}

// "添加车位", "添加 3 个车位", "删除车位", "编辑车位": what a list change did, for the undo buttons.
template <typename List>
QString listChangeText(const List& before, const List& after, const QString& noun) {
    // Only the size difference decides. Swapping one record for another reads as an edit, and
    // adding 3 while removing 1 reads as adding 2.
    const qsizetype added = after.size() - before.size();
    if (added == 1)
        return QStringLiteral("添加") + noun;
    if (added > 1)
        return QStringLiteral("添加 %1 个").arg(added) + noun;
    if (added == -1)
        return QStringLiteral("删除") + noun;
    if (added < -1)
        return QStringLiteral("删除 %1 个").arg(-added) + noun;
    return QStringLiteral("编辑") + noun;
}

// A picture of the history is decoded again from its bytes when its pixels were let go.
template <typename Record>
void decodeIfDropped(Record& record, const QString& ref) {
    // A reference that can no longer be read leaves the bitmap null.
    if (record.bitmap.isNull())
        record.bitmap = decodeImage(readSource(ref).value_or(QByteArray()));
}

}  // namespace

// Records the operation it spans as one undo step, unless an enclosing operation does, the
// history itself is being replayed, or nothing changed.
class WorkspaceController::StepRecorder {
public:
    // Every recorder raises m_openSteps. Only the first one opened while not restoring becomes
    // outer, and its snapshot becomes the step's before.
    StepRecorder(WorkspaceController& c, QString text, QString focusId, QString mergeKey = {})
        : m_c(c), m_outer(c.m_openSteps++ == 0 && !c.m_restoring), m_text(std::move(text)), m_focus(std::move(focusId)),
          m_key(std::move(mergeKey)) {
        if (m_outer)
            m_before = c.state();
    }
    // Nested recorders end first, so the outer one finishes after all inner changes are in.
    ~StepRecorder() {
        --m_c.m_openSteps;
        if (m_outer)
            m_c.finishStep(m_text, m_before, m_focus, m_key);
    }
    StepRecorder(const StepRecorder&) = delete;
    StepRecorder& operator=(const StepRecorder&) = delete;

    // Lets the text be chosen after the change, as changeList does. Only the outer recorder's text
    // reaches the step.
    void setText(const QString& text) { m_text = text; }

private:
    WorkspaceController& m_c;
    bool m_outer;
    QString m_text;
    QString m_focus;
    QString m_key;
    WorkspaceState m_before;
};

WorkspaceController::WorkspaceController(QObject* parent)
    : QObject(parent),
      m_schedule([this](int ms, std::function<void()> action) { QTimer::singleShot(ms, this, std::move(action)); }),
      m_export(new ExportFlow(this)), m_vision(new VisionClient(this)), m_aiSetup(new AiSetup(this)),
      // The stored service address is read again for every engine started; nothing starts yet.
      m_ai(new AiClient(
          *m_vision, [] { return apiBaseUrl(); }, m_aiSetup->engineSetup(), this)),
      m_undo(new QUndoStack(this)) {
    m_undo->setUndoLimit(kUndoLimit);
    // New model files or another address: the next AI operation starts an engine that sees them.
    connect(m_aiSetup, &AiSetup::changed, m_ai, &AiClient::restartEngine);
    connect(m_export, &ExportFlow::batchProgress, this, [this](int done, int total) {
        m_batchProgress = BatchProgress{done, total};
        Q_EMIT batchProgressChanged();
    });
    connect(m_export, &ExportFlow::batchFinished, this, [this] {
        m_batchProgress.reset();
        Q_EMIT batchProgressChanged();
    });
    connect(m_export, &ExportFlow::currentFinished, this, [this] { setBusy(std::nullopt); });
    connect(m_export, &ExportFlow::failed, this,
            [this](const QString& message) { showTimedMessage(message, kFailureMessageMs); });
    connect(m_export, &ExportFlow::saveFailed, this, [this](const QString& message) {
        Q_EMIT alertRequested(QStringLiteral("保存文件出错: ") + describeFileError(message));
    });
    // The file's own name, so the user knows which file the work went to.
    connect(m_export, &ExportFlow::currentSaved, this, [this](const QString& path) {
        showTimedMessage(QStringLiteral("已导出 ") + QFileInfo(path).fileName(), kFileMessageMs);
    });
    connect(m_export, &ExportFlow::batchSaved, this, [this](const QString& path, int maps) {
        showTimedMessage(QStringLiteral("已导出 %1（%2 张图）").arg(QFileInfo(path).fileName()).arg(maps),
                         kFileMessageMs);
    });
}

WorkspaceController::~WorkspaceController() = default;

// Builds a fresh Recognition on each call. The lambdas capture the setup and client pointers, not
// this, and read their status only when called.
Recognition WorkspaceController::recognition() {
    Recognition r = recognitionThrough(*m_vision, m_ai);
    r.aiAvailable = [setup = m_aiSetup] { return setup->status().source != AiSetup::Source::Missing; };
    r.aiFallbackNotice = [setup = m_aiSetup, ai = m_ai](const QString& error) {
        return setup->fallbackNotice(error, ai->channel().state() == EngineClient::State::Ready);
    };
    return r;
}

const ImageDocument* WorkspaceController::image(const QString& id) const { return findById(m_images, id); }

// Non-const indexing detaches m_images when a snapshot shares it. A pointer taken before a
// recorder's snapshot is therefore fetched again after it, as changeList does.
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

// Only images with slots count; an image with layers alone does not.
int WorkspaceController::annotatedCount() const {
    return static_cast<int>(
        std::count_if(m_images.cbegin(), m_images.cend(), [](const ImageDocument& d) { return !d.slots.isEmpty(); }));
}

void WorkspaceController::setScheduler(Scheduler scheduler) { m_schedule = std::move(scheduler); }

// --- queue ---------------------------------------------------------------------------------------

void WorkspaceController::importImages(const QStringList& files) {
    // A large picture takes seconds to decode: each file's queue entry says so until that file is
    // read, and each picture joins the queue as soon as it is, so the first can be worked on while
    // the rest load. The whole batch is one undo step unless the user does something in between.
    auto batch = std::make_shared<ImportBatch>();
    batch->files = files;
    // A fresh key per batch: steps of one import share it, and two imports in one run never do.
    batch->mergeKey = QStringLiteral("import-%1").arg(++m_importBatches);
    // Every file is listed as reading at once, and each leaves the list when its own read
    // completes.
    for (const QString& file : files)
        m_reading << QFileInfo(file).fileName();
    Q_EMIT readingChanged();
    readNextImport(batch);
}

void WorkspaceController::readNextImport(const std::shared_ptr<ImportBatch>& batch) {
    // Files are read one at a time: the next read starts only in the completion of the previous
    // one.
    if (batch->next == batch->files.size()) {
        if (!batch->skipped.isEmpty())
            showTimedMessage(skippedMessage(batch->skipped), kSkippedMessageMs);
        Q_EMIT importFinished(batch->added);
        return;
    }
    const QString file = batch->files[batch->next++];
    runInBackground(
        this, [file] { return decodeFiles({file}); },
        [this, batch, name = QFileInfo(file).fileName()](const DecodedBatch& read) {
            // removeOne takes the first entry with this name, so two files with the same name in
            // different folders still leave one entry each.
            m_reading.removeOne(name);
            Q_EMIT readingChanged();
            batch->skipped += read.skipped;
            // Raised before appendImages, so the step text counts this batch's pictures so far,
            // for example 3 after the third.
            batch->added += static_cast<int>(read.pictures.size());
            appendImages(read.pictures, batch->added, batch->mergeKey);
            readNextImport(batch);
        });
}

void WorkspaceController::importPicture(const QImage& picture, const QString& fileName) {
    if (picture.isNull())
        return;
    // Encoded off the UI thread: a 4K picture takes a while as PNG. Decoding the PNG again gives
    // the picture exactly as an import of the same file would.
    runInBackground(
        this,
        [picture, fileName] {
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            picture.save(&buffer, "PNG");
            QImage decoded = decodeImage(bytes);
            QList<DecodedFile> pictures;
            // A picture whose PNG cannot be decoded gives an empty list, so nothing is appended
            // and importFinished reports 0.
            if (!decoded.isNull())
                pictures.append({fileName, std::move(bytes), std::move(decoded)});
            return pictures;
        },
        [this](const QList<DecodedFile>& pictures) {
            // An empty merge key keeps this picture out of any import's step.
            appendImages(pictures, static_cast<int>(pictures.size()), QString());
            Q_EMIT importFinished(static_cast<int>(pictures.size()));
        });
}

void WorkspaceController::appendImages(const QList<Decoded>& pictures, int batchCount, const QString& mergeKey) {
    if (pictures.isEmpty())
        return;
    // Named after the whole batch so far: the steps of one batch merge into one.
    const QString text =
        batchCount == 1 ? QStringLiteral("导入图片") : QStringLiteral("导入 %1 张图片").arg(batchCount);
    StepRecorder step(*this, text, QString(), mergeKey);
    // The first new picture becomes active only when nothing was active; otherwise the active
    // image stays.
    const bool hadActive = !m_activeId.isEmpty();
    QString firstId;
    for (const DecodedFile& file : pictures) {
        ImageDocument doc;
        doc.id = newId();
        doc.fileName = file.fileName;
        // The file's bytes become the blob, and the decoded picture is kept as bitmap so it is not
        // decoded again.
        doc.src = makeBlob(file.bytes);
        doc.width = file.picture.width();
        doc.height = file.picture.height();
        doc.settings = m_defaultSettings;
        doc.bitmap = file.picture;
        if (firstId.isEmpty())
            firstId = doc.id;
        m_images.append(std::move(doc));
    }
    // Emitted while the recorder is still open; the step is pushed when the function returns.
    Q_EMIT imagesChanged();
    if (!hadActive)
        setActiveId(firstId);
}

void WorkspaceController::setActiveImage(const QString& id) {
    if (id == m_activeId || !image(id))
        return;
    setActiveId(id);
}

void WorkspaceController::setActiveId(const QString& id) {
    m_activeId = id;
    // Selections belong to the active image, so switching images clears them all.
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

void WorkspaceController::removeImage(const QString& idIn) {
    const QString id = idIn;  // the caller's id may live in the record that goes
    const qsizetype i = indexOfId(m_images, id);
    if (i < 0)
        return;
    // The step releases the picture bytes of the image and its layers, and keeps them for undo.
    StepRecorder step(*this, QStringLiteral("移除图片「%1」").arg(m_images[i].fileName), id);
    m_images.removeAt(i);
    Q_EMIT imagesChanged();
    // The first remaining image becomes active, or none when the queue is empty.
    if (id == m_activeId)
        setActiveId(m_images.isEmpty() ? QString() : m_images.first().id);
}

// --- settings ------------------------------------------------------------------------------------

void WorkspaceController::updateSettings(const MapSettingsPatch& patch) {
    // The key holds the image id and the patched fields. Repeated patches of the same fields share
    // a key, and touching another field starts a new one.
    StepRecorder step(*this, QStringLiteral("修改设置"), m_activeId,
                      QStringLiteral("settings:") + m_activeId + QLatin1Char(':') + fieldNames(patch));
    // The defaults take the patch too, so images imported later start with the last settings used.
    mergeSettings(m_defaultSettings, patch);
    if (ImageDocument* active = mutableImage(m_activeId)) {
        mergeSettings(active->settings, patch);
        Q_EMIT documentChanged(active->id);
    }
    Q_EMIT settingsChanged();
}

void WorkspaceController::applySettingsToAll() {
    const ImageDocument* active = activeImage();
    if (!active)
        return;
    // Copied out because the loop below overwrites the active image's own settings.
    const MapSettings settings = active->settings;
    {
        StepRecorder step(*this, QStringLiteral("应用设置到全部图片"), m_activeId);
        m_defaultSettings = settings;
        for (ImageDocument& doc : m_images) {
            if (doc.settings == settings)
                continue;
            doc.settings = settings;
            Q_EMIT documentChanged(doc.id);
        }
    }
    // Counts every image, including those that already had these settings.
    showTimedMessage(QStringLiteral("已应用到 %1 张图片").arg(m_images.size()), kAppliedMessageMs);
}

// --- lists ---------------------------------------------------------------------------------------

QString WorkspaceController::dragKey(const char* list, const QString& imageId) const {
    // Only while the pointer is held do list changes get a key, so a drag becomes one step and
    // separate clicks stay separate.
    return m_pointerDown ? QLatin1String(list) + QLatin1Char(':') + imageId : QString();
}

template <typename Record, typename Change>
void WorkspaceController::changeList(const QString& imageIdIn, QList<Record> ImageDocument::*list, const Change& change,
                                     const char* key, const QString& noun) {
    // Copied because the id may live in a record the change removes.
    const QString imageId = imageIdIn;
    if (!image(imageId))
        return;
    // The text is left empty here and set once the change is known.
    StepRecorder step(*this, QString(), imageId, dragKey(key, imageId));
    ImageDocument* doc = mutableImage(imageId);
    const QList<Record> before = doc->*list;
    // Numbers from outside (typed, pasted, dragged far off) stay within what can be drawn.
    doc->*list = clampedToLimits(change(before), geometryLimit(*doc));
    // The text compares the list before the change with the clamped list after it.
    step.setText(listChangeText(before, doc->*list, noun));
    Q_EMIT documentChanged(imageId);
}

void WorkspaceController::changeSlots(const QString& imageId, const SlotListFn& change) {
    changeList(imageId, &ImageDocument::slots, change, "slots", QStringLiteral("车位"));
}

void WorkspaceController::changeOverlays(const QString& imageId, const LayerListFn& change) {
    changeList(imageId, &ImageDocument::overlays, change, "overlays", QStringLiteral("图层"));
}

void WorkspaceController::changeShapes(const QString& imageId, const ShapeListFn& change) {
    changeList(imageId, &ImageDocument::shapes, change, "shapes", QStringLiteral("图形"));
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
    // Selecting a slot drops any layer or shape selection. Clearing it with an empty id leaves
    // them.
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

// Unlike selectSlot, this keeps any layer or shape selection.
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
    // Out-of-range input is clamped first, so the equality check compares the stored form.
    tolerance = std::clamp(tolerance, kMinWandTolerance, kMaxWandTolerance);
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
    // Numbered one past the active image's slot count: with 4 slots the next label number is 5,
    // and with no active image it is 1.
    return slotLabel(effectiveSettings().slotPrefix, active ? static_cast<int>(active->slots.size()) + 1 : 1);
}

// --- status --------------------------------------------------------------------------------------

void WorkspaceController::setBusy(const std::optional<QString>& text) {
    // nullopt clears the status line.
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
    // The target image is fixed at call time; the layers land on it even if another image becomes
    // active meanwhile.
    const QString imageId = m_activeId;
    if (imageId.isEmpty())
        return;
    runInBackground(
        this, [files] { return decodeFiles(files); },
        [this, imageId](const DecodedBatch& batch) {
            if (!batch.skipped.isEmpty())
                showTimedMessage(skippedMessage(batch.skipped), kSkippedMessageMs);
            const ImageDocument* doc = image(imageId);
            // A removed image, or a batch with no pictures, still reports layersAdded(0) so
            // callers hear back.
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
                // A zero height or a non-finite ratio falls back to a square.
                double aspect = natH > 0 ? natW / natH : 0;
                if (!(aspect > 0) || !std::isfinite(aspect))
                    aspect = 1;
                Layer layer;
                layer.id = newId();
                layer.name = QFileInfo(file.fileName).completeBaseName();
                layer.src = makeBlob(file.bytes);
                // On a 2000 px wide image, a 1200×600 file gets min(800, 1200) = 800 px wide and
                // 400 px high. A 300 px wide file keeps its 300.
                layer.width = std::min(kFileLayerWidthShare * W, natW);
                layer.height = layer.width / aspect;
                // Centred on the image; a layer larger than the image gets negative offsets.
                layer.x = (W - layer.width) / 2;
                layer.y = (H - layer.height) / 2;
                layer.opacity = 1;
                layer.visible = true;
                layer.bitmap = file.picture;
                added.append(std::move(layer));
            }
            const QString lastId = added.last().id;
            // The outer recorder, so the append forms one step with this text and changeOverlays's
            // own recorder becomes inner.
            StepRecorder step(*this,
                              added.size() == 1 ? QStringLiteral("添加图层")
                                                : QStringLiteral("添加 %1 个图层").arg(added.size()),
                              imageId);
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
    // Preset pictures are referenced by path, not made into blobs; gather stores their bytes in
    // the project.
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
    // Square: on a 2000 px wide image, 0.08 of the width gives 160×160.
    layer.width = layer.height = kPresetLayerWidthShare * doc->width;
    layer.x = (doc->width - layer.width) / 2;
    layer.y = (doc->height - layer.height) / 2;
    layer.opacity = 1;
    layer.visible = true;
    layer.bitmap = picture;
    StepRecorder step(*this, QStringLiteral("添加图层「%1」").arg(layer.name), doc->id);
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
    // The step releases the picture's bytes, and keeps them for undo.
    StepRecorder step(*this, QStringLiteral("删除图层「%1」").arg(doc->overlays[i].name), doc->id);
    // The index stays valid because nothing changes the list between the lookup and this call.
    changeOverlays(doc->id, [i](QList<Layer> layers) {
        layers.removeAt(i);
        return layers;
    });
    if (m_selectedLayerId == layerId)
        selectLayer(QString());
}

void WorkspaceController::reorderLayer(const QString& layerId, int step) {
    const ImageDocument* doc = activeImage();
    if (!doc)
        return;
    const qsizetype i = indexOfId(doc->overlays, layerId);
    // With 3 layers, moving index 2 by +1 targets 3, and the call is ignored.
    const qsizetype target = i + step;
    if (i < 0 || target < 0 || target >= doc->overlays.size())
        return;
    StepRecorder record(*this, QStringLiteral("调整图层顺序"), doc->id);
    changeOverlays(doc->id, [i, target](QList<Layer> layers) {
        layers.swapItemsAt(i, target);
        return layers;
    });
}

void WorkspaceController::patchLayer(const QString& layerId, const LayerPatch& patch) {
    const ImageDocument* doc = activeImage();
    if (!doc || indexOfId(doc->overlays, layerId) < 0)
        return;
    StepRecorder step(*this, QStringLiteral("修改图层"), doc->id,
                      QStringLiteral("layer:") + layerId + QLatin1Char(':') + fieldNames(patch));
    changeOverlays(doc->id, [&](QList<Layer> layers) {
        // The index is looked up again in the list passed in, where the check above guarantees the
        // layer exists.
        applyPatch(layers[indexOfId(layers, layerId)], patch);
        return layers;
    });
}

// --- shapes and slots ----------------------------------------------------------------------------

void WorkspaceController::patchShape(const QString& shapeId, const ShapePatch& patch) {
    const ImageDocument* doc = activeImage();
    if (!doc || indexOfId(doc->shapes, shapeId) < 0)
        return;
    StepRecorder step(*this, QStringLiteral("修改图形"), doc->id,
                      QStringLiteral("shape:") + shapeId + QLatin1Char(':') + fieldNames(patch));
    changeShapes(doc->id, [&](QList<Shape> shapes) {
        applyPatch(shapes[indexOfId(shapes, shapeId)], patch);
        return shapes;
    });
}

void WorkspaceController::removeShape(QString shapeId) {
    const ImageDocument* doc = activeImage();
    if (!doc)
        return;
    // Unlike removeLayer, an unknown id still opens the step. Nothing changes, so finishStep
    // pushes nothing.
    StepRecorder step(*this, QStringLiteral("删除图形"), doc->id);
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
    // Keyed per slot, so successive renames of one slot share a key.
    StepRecorder step(*this, QStringLiteral("重命名车位"), doc->id, QStringLiteral("rename:") + slotId);
    changeSlots(doc->id, [&](QList<Slot> slots) {
        slots[indexOfId(slots, slotId)].label = label;
        return slots;
    });
}

void WorkspaceController::removeSlot(QString slotId) {
    const ImageDocument* doc = activeImage();
    if (!doc)
        return;
    const qsizetype i = indexOfId(doc->slots, slotId);
    // An unknown id gives an empty text. Nothing changes, so no step is pushed.
    StepRecorder step(*this, i < 0 ? QString() : QStringLiteral("删除车位「%1」").arg(doc->slots[i].label), doc->id);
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
    StepRecorder step(*this, QStringLiteral("清空车位"), doc->id);
    changeSlots(doc->id, [](const QList<Slot>&) { return QList<Slot>(); });
    selectSlot(QString());
}

// --- recognition and export ----------------------------------------------------------------------

void WorkspaceController::autoDetect() {
    const ImageDocument* doc = activeImage();
    if (!doc || doc->bitmap.isNull())
        return;
    const QString imageId = doc->id;
    // Taken now, so a settings change during detection does not affect the new labels.
    const QString prefix = doc->settings.slotPrefix;
    setBusy(QStringLiteral("正在加载识别引擎并分析货场轮廓…"));
    m_vision->detectOutlines(doc->bitmap, [this, imageId, prefix](const EngineReply<QList<Polygon>>& reply) {
        if (!reply.ok()) {
            // An error that is set but empty is shown as a generic reason.
            const QString why = reply.error->isEmpty() ? QStringLiteral("未知错误") : *reply.error;
            showTimedMessage(QStringLiteral("识别失败：") + why, kFailureMessageMs);
            return;
        }
        if (reply.value.isEmpty()) {
            showTimedMessage(QStringLiteral("未识别到明显轮廓，请尝试「魔棒」或手动勾勒"), kResultMessageMs);
            return;
        }
        const QList<Polygon> outlines = reply.value;
        // If the image was removed during detection, changeList returns early and this recorder
        // records nothing.
        StepRecorder step(*this, QStringLiteral("自动识别货场"), imageId);
        changeSlots(imageId, [&](QList<Slot> slots) {
            const int existing = static_cast<int>(slots.size());
            for (qsizetype i = 0; i < outlines.size(); ++i)
                slots.append(Slot{newId(), slotLabel(prefix, existing + static_cast<int>(i) + 1), outlines[i], {}});
            return slots;
        });
        // Busy is cleared here only on success; the failure paths replace it with a timed message.
        setBusy(std::nullopt);
    });
}

void WorkspaceController::exportCurrent() {
    const ImageDocument* doc = activeImage();
    if (!doc)
        return;
    // The flow clears the busy text through currentFinished.
    setBusy(QStringLiteral("正在导出当前图片…"));
    m_export->exportCurrent(*doc);
}

void WorkspaceController::exportBatch() {
    // Ignored while a batch is running.
    if (m_batchProgress)
        return;
    // The flow picks the annotated images (slots or layers) and reports the progress. The archive
    // is named after the event its maps share; maps of several events take the active image's.
    std::optional<QString> shared;
    bool agree = true;
    for (const ImageDocument& doc : std::as_const(m_images)) {
        if (doc.slots.isEmpty() && doc.overlays.isEmpty())
            continue;
        if (shared && *shared != doc.settings.activityName)
            agree = false;
        shared = doc.settings.activityName;
    }
    // Two annotated images both named A give A. A and B, or a blank shared name, fall back to the
    // active image's name.
    const bool named = agree && shared && !shared->trimmed().isEmpty();
    m_export->exportBatch(m_images, named ? *shared : effectiveSettings().activityName);
}

// --- undo history --------------------------------------------------------------------------------

WorkspaceState WorkspaceController::state() const { return {m_images, m_activeId, m_defaultSettings}; }

void WorkspaceController::finishStep(const QString& text, const WorkspaceState& before, const QString& focusId,
                                     const QString& mergeKey) {
    WorkspaceState after = state();
    // No step for an operation that left the documents equal.
    if (!documentsDiffer(before, after))
        return;
    pushStep(new StateStep(text, before, std::move(after), focusId, mergeKey, m_run,
                           [this](const WorkspaceState& s, const QStringList& choices) { restoreState(s, choices); }));
}

void WorkspaceController::pushStep(StateStep* step) {
    // Computed before the push, because QUndoStack::push runs the step's redo. Trimming happens
    // only when the set of named pictures moves.
    const bool movesPictures = blobsNamedBy(step->before()) != blobsNamedBy(step->after());
    m_undo->push(step);
    if (movesPictures)
        trimHistoryPictures();
    Q_EMIT historyChanged();
}

void WorkspaceController::replaceState(const WorkspaceState& next, const QString& text, std::function<void()> onUndo,
                                       std::function<void()> onRedo) {
    const WorkspaceState before = state();
    auto* step =
        new StateStep(text, before, next, QString(), QString(), m_run,
                      [this](const WorkspaceState& s, const QStringList& choices) { restoreState(s, choices); });
    // The side effects run on undo and redo, such as restoring the project path.
    step->setSideEffects(std::move(onUndo), std::move(onRedo));
    // Put in place here, as every other step's change is before it is pushed.
    restoreState(next, {next.activeId});
    pushStep(step);
}

void WorkspaceController::undo() {
    if (!m_undo->canUndo())
        return;
    m_undo->undo();
    // Also advances the project keeper's revision counter.
    Q_EMIT historyChanged();
}

void WorkspaceController::redo() {
    if (!m_undo->canRedo())
        return;
    m_undo->redo();
    Q_EMIT historyChanged();
}

void WorkspaceController::restoreState(const WorkspaceState& next, const QStringList& activeChoices) {
    // While set, recorders opened by the handlers of the signals below record nothing.
    const QScopedValueRollback restoring(m_restoring, true);
    const QList<ImageDocument> old = m_images;
    const MapSettings oldEffective = effectiveSettings();
    m_images = next.images;
    m_defaultSettings = next.defaultSettings;
    for (ImageDocument& doc : m_images) {
        decodeIfDropped(doc, doc.src);
        for (Layer& layer : doc.overlays)
            decodeIfDropped(layer, layer.src);
    }

    // The queue counts as changed only when the ids or their order differ, not when only contents
    // do.
    bool queueChanged = old.size() != m_images.size();
    for (qsizetype i = 0; !queueChanged && i < old.size(); ++i)
        queueChanged = old[i].id != m_images[i].id;
    QString active;
    // Choices come first, then the current active image, then the first image.
    for (const QString& id : activeChoices + QStringList{m_activeId}) {
        if (image(id)) {
            active = id;
            break;
        }
    }
    if (active.isEmpty() && !m_images.isEmpty())
        active = m_images.first().id;

    if (queueChanged)
        Q_EMIT imagesChanged();
    for (const ImageDocument& doc : std::as_const(m_images)) {
        const ImageDocument* was = findById(old, doc.id);
        if (was && !(*was == doc))
            Q_EMIT documentChanged(doc.id);
    }
    // setActiveId already clears selections and emits settings and selection signals, so the rest
    // is skipped.
    if (active != m_activeId) {
        setActiveId(active);
        return;
    }
    if (effectiveSettings() != oldEffective)
        Q_EMIT settingsChanged();
    // Removes selections whose records the restored state no longer holds.
    pruneSelections();
}

// A selection names a record of the active image, or nothing.
void WorkspaceController::pruneSelections() {
    const ImageDocument* doc = activeImage();
    bool changed = false;
    const auto prune = [&](QString& id, auto exists) {
        if (!id.isEmpty() && !exists()) {
            id.clear();
            changed = true;
        }
    };
    prune(m_selectedSlotId, [&] { return doc && indexOfId(doc->slots, m_selectedSlotId) >= 0; });
    prune(m_selectedLayerId, [&] { return doc && indexOfId(doc->overlays, m_selectedLayerId) >= 0; });
    prune(m_selectedShapeId, [&] { return doc && indexOfId(doc->shapes, m_selectedShapeId) >= 0; });
    if (changed)
        Q_EMIT selectionChanged();
}

// Decoded pictures held by the history alone (removed images and layers) stay within the budget:
// counted from the newest step back, the steps past it let their pixels go.
void WorkspaceController::trimHistoryPictures() {
    // Pictures the workspace shows now are never counted or dropped.
    QSet<qint64> live;
    for (const ImageDocument& doc : std::as_const(m_images)) {
        // cacheKey identifies shared image data, so copies in the history match the live one.
        live.insert(doc.bitmap.cacheKey());
        for (const Layer& layer : doc.overlays)
            live.insert(layer.bitmap.cacheKey());
    }
    QSet<qint64> counted;
    qint64 total = 0;
    // Each distinct picture counts once, however many steps share it.
    const auto count = [&](const QImage& picture) {
        if (picture.isNull() || live.contains(picture.cacheKey()) || counted.contains(picture.cacheKey()))
            return;
        counted.insert(picture.cacheKey());
        total += picture.sizeInBytes();
    };
    const auto countState = [&](const WorkspaceState& s) {
        for (const ImageDocument& doc : s.images) {
            count(doc.bitmap);
            for (const Layer& layer : doc.overlays)
                count(layer.bitmap);
        }
    };
    for (int i = m_undo->count() - 1; i >= 0; --i) {
        auto* step = static_cast<StateStep*>(const_cast<QUndoCommand*>(m_undo->command(i)));
        // Counting stops once the total passes the budget. With a 100 MB budget and the newest
        // steps holding 60 and 50 MB, the second step already drops its pictures, and so does
        // every older step.
        if (total <= m_pictureBudget) {
            countState(step->before());
            countState(step->after());
        }
        if (total > m_pictureBudget)
            step->dropPicturesExcept(live);
    }
}

}  // namespace tarmelo
