#pragma once

#include "editor/editor_context.h"
#include "editor/recognition.h"
#include "model/document.h"
#include "project/workspace_state.h"

#include <QObject>
#include <QStringList>

class QUndoStack;

#include <functional>
#include <optional>

namespace tarmelo {

class AiClient;
class AiSetup;
class ExportFlow;
class StateStep;
class VisionClient;

struct BatchProgress {
    int done = 0;
    int total = 0;
    friend bool operator==(const BatchProgress&, const BatchProgress&) = default;
};

// Owns the image queue and the application state of the main window. Panels and the editor
// read it and change it only through these operations. Ids are empty strings for "none".
//
// Every change to the documents becomes one step of the undo history. Changes made while one
// pointer button stays down (a drag, a slider pulled) and runs of edits to one field or setting
// merge into one step; a press, a release or a move of the keyboard focus ends such a run.
class WorkspaceController : public QObject, public EditorContext {
    Q_OBJECT
public:
    // Runs `action` after `ms` milliseconds on the UI thread; tests swap in their own clock.
    using Scheduler = std::function<void(int ms, std::function<void()> action)>;

    explicit WorkspaceController(QObject* parent = nullptr);
    ~WorkspaceController() override;

    // State.
    const QList<ImageDocument>& images() const { return m_images; }
    // The file names of screenshots being read for the queue, in the order they were chosen.
    const QStringList& readingFiles() const { return m_reading; }
    QString activeId() const { return m_activeId; }
    const ImageDocument* image(const QString& id) const;
    const ImageDocument* activeImage() const override { return image(m_activeId); }
    const MapSettings& effectiveSettings() const override;
    QString tool() const override { return m_tool; }
    QString selectedSlotId() const override { return m_selectedSlotId; }
    QString selectedLayerId() const override { return m_selectedLayerId; }
    QString selectedShapeId() const override { return m_selectedShapeId; }
    const Shape* selectedShape() const;
    int wandTolerance() const override { return m_wandTolerance; }
    bool aiWand() const override { return m_aiWand; }
    std::optional<QString> statusMessage() const { return m_statusMessage; }
    std::optional<BatchProgress> batchProgress() const { return m_batchProgress; }
    int annotatedCount() const;

    // Operations.
    void importImages(const QStringList& files);
    void setActiveImage(const QString& id);
    void removeImage(const QString& id);
    void updateSettings(const MapSettingsPatch& patch);
    // The active image's settings (event, banner, slot and label style) on every image in the
    // queue and as the defaults, as one step; the pill tells how many images now carry them.
    void applySettingsToAll();
    void changeSlots(const QString& imageId, const SlotListFn& change) override;
    void changeOverlays(const QString& imageId, const LayerListFn& change) override;
    void changeShapes(const QString& imageId, const ShapeListFn& change) override;
    void deleteSelection() override;
    void selectSlot(const QString& id) override;
    void selectLayer(const QString& id) override;
    void selectShape(const QString& id) override;
    // The slot list's row click: sets the slot selection alone.
    void selectSlotOnly(const QString& id);
    void setTool(const QString& tool) override;
    void setWandTolerance(int tolerance);
    void setAiWand(bool on);
    QString makeLabel() const override;
    void setBusy(const std::optional<QString>& text) override;
    void showTimedMessage(const QString& text, int ms) override;
    void addLayersFromFiles(const QStringList& files);
    void addPresetLayer(const QString& presetId);
    // The removals take the id by value: callers pass ids held by the very records removed.
    void removeLayer(QString layerId);
    void reorderLayer(const QString& layerId, int step);
    void patchLayer(const QString& layerId, const LayerPatch& patch);
    void patchShape(const QString& shapeId, const ShapePatch& patch);
    void removeShape(QString shapeId);
    void renameSlot(const QString& slotId, const QString& label);
    void removeSlot(QString slotId);
    void autoDetect();
    void clearSlots();
    void exportCurrent();
    void exportBatch();
    // A picture from the clipboard, imported like a file named `fileName`.
    void importPicture(const QImage& picture, const QString& fileName);

    // Undo history.
    QUndoStack* undoStack() const { return m_undo; }
    void undo();
    void redo();
    // Ends the current run of merging edits, so the next change is a step of its own.
    void endUndoRun() { ++m_run; }
    // A mouse button went down or up (ending the run); while one is held, the changes of one list
    // merge into one step, as a drag makes them.
    void setPointerDown(bool down) {
        m_pointerDown = down;
        endUndoRun();
    }
    // The whole documents state, and putting one in place as one undoable step (opening a
    // project); the step's side effects run on its undo and redo.
    WorkspaceState state() const;
    void replaceState(const WorkspaceState& state, const QString& text, std::function<void()> onUndo = {},
                      std::function<void()> onRedo = {});
    // Pictures that only the history holds (removed images and layers) keep their decoded pixels
    // up to this many bytes; past it the oldest steps keep the file bytes alone and decode again
    // when they are undone.
    void setHistoryPictureBudget(qint64 bytes) { m_pictureBudget = bytes; }
    // The number of steps the history keeps.
    static constexpr int kUndoLimit = 100;

    void setScheduler(Scheduler scheduler);
    ExportFlow& exportFlow() { return *m_export; }
    VisionClient& vision() { return *m_vision; }
    AiClient& ai() { return *m_ai; }
    AiSetup& aiSetup() { return *m_aiSetup; }
    // What the recognition tools of an editor are given: the engines, whether the AI can load a
    // model at all, and the once-per-run explanation when it could not.
    Recognition recognition();

    // A picture file read and decoded, as an import hands it on.
    struct Decoded;

Q_SIGNALS:
    void imagesChanged();                     // the queue gained or lost images
    void activeImageChanged();                // activeId changed (selections were cleared with it)
    void documentChanged(const QString& id);  // lists or settings of that image changed
    void settingsChanged();                   // the effective settings changed
    void toolChanged();
    void selectionChanged();
    void wandOptionsChanged();
    void statusMessageChanged();
    void batchProgressChanged();
    void readingChanged();                     // files began or ended being read for the queue
    void importFinished(int added);            // an import batch ended (0: nothing added)
    void layersAdded(int added);               // an add-layers batch ended
    void alertRequested(const QString& text);  // a modal alert for the user
    void historyChanged();                     // a step was added, merged, undone or redone

private:
    class StepRecorder;

    ImageDocument* mutableImage(const QString& id);
    void setActiveId(const QString& id);
    void clearSelections();
    struct ImportBatch;
    void readNextImport(const std::shared_ptr<ImportBatch>& batch);
    // Adds the pictures as one undo step named after `batchCount` pictures; steps with the same
    // non-empty `mergeKey` merge.
    void appendImages(const QList<Decoded>& pictures, int batchCount, const QString& mergeKey);
    void finishStep(const QString& text, const WorkspaceState& before, const QString& focusId, const QString& mergeKey);
    void pushStep(StateStep* step);
    void restoreState(const WorkspaceState& state, const QStringList& activeChoices);
    void pruneSelections();
    void trimHistoryPictures();
    // One list of an image replaced by `change` of it, as one step named after `noun`; `imageId`
    // is copied first, as it may live in the list replaced.
    template <typename Record, typename Change>
    void changeList(const QString& imageId, QList<Record> ImageDocument::*list, const Change& change, const char* key,
                    const QString& noun);
    // Merge key for list changes: only a drag's own changes merge.
    QString dragKey(const char* list, const QString& imageId) const;

    QList<ImageDocument> m_images;
    QStringList m_reading;
    int m_importBatches = 0;
    QString m_activeId;
    MapSettings m_defaultSettings;
    QString m_tool = tools::select;
    QString m_selectedSlotId;
    QString m_selectedLayerId;
    QString m_selectedShapeId;
    int m_wandTolerance = kDefaultWandTolerance;
    bool m_aiWand = true;
    std::optional<QString> m_statusMessage;
    std::optional<BatchProgress> m_batchProgress;
    Scheduler m_schedule;
    ExportFlow* m_export = nullptr;
    VisionClient* m_vision = nullptr;
    AiSetup* m_aiSetup = nullptr;
    AiClient* m_ai = nullptr;
    QUndoStack* m_undo = nullptr;
    int m_openSteps = 0;  // nesting of operations that make a step; the outermost records it
    bool m_restoring = false;
    quint64 m_run = 0;
    bool m_pointerDown = false;
    qint64 m_pictureBudget = qint64(512) << 20;
};

}  // namespace tarmelo
