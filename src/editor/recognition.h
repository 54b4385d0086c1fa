#pragma once

#include "engines/engine_message.h"
#include "model/geometry.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

namespace tarmelo {

class AiClient;
class VisionClient;

// What the recognition-driven tools ask the engines for. Each answers once, on the UI thread;
// polygons are in image pixels. An empty function stands for an engine the editor was not given.

// The classic magic wand: the region of similar colour around `seed` on `picture`.
using WandSelectFn = std::function<void(const QImage& picture, Point seed, int tolerance,
                                        std::function<void(EngineReply<Polygon>)> done)>;
// The AI outline of the slot under `point` on the document's picture.
using SegmentAtPointFn = std::function<void(const QImage& picture, const QString& documentId, Point point,
                                            std::function<void(EngineReply<Polygon>)> done)>;
// Every slot the AI finds inside `box`, in reading order.
using SegmentInBoxFn = std::function<void(const QImage& picture, const QString& documentId, const QRectF& box,
                                          std::function<void(EngineReply<BoxSlots>)> done)>;

// Every slot the classic wand finds inside `box`, in reading order: the box recognition offline.
using WandGridFn = std::function<void(const QImage& picture, const QRectF& box, int tolerance,
                                      std::function<void(EngineReply<BoxSlots>)> done)>;

struct Recognition {
    WandSelectFn wandSelect;
    SegmentAtPointFn segmentAtPoint;
    SegmentInBoxFn segmentInBox;
    WandGridFn wandGrid;
    // Whether the AI has a model to load (on this machine or from a service); empty: it has.
    std::function<bool()> aiAvailable;
    // The words that explain an AI failure to the user, for a tool that falls back to the classic
    // wand: given at most once per run; none means the tool's usual short message.
    std::function<std::optional<QString>(const QString& error)> aiFallbackNotice;
};

// The operations of the workspace's engine clients, which outlive every editor.
Recognition recognitionThrough(VisionClient& vision, AiClient* ai = nullptr);

}  // namespace tarmelo
