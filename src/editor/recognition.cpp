/*
 * Builds a `Recognition` whose wand operations forward to the vision client and, when an AI client
 * is given, whose segment operations forward to it; `aiAvailable` and `aiFallbackNotice` are left
 * empty. The lambdas hold the vision client by reference and the AI client by pointer, so both
 * must live as long as the returned functions.
 */
#include "editor/recognition.h"

#include "engines/ai_client.h"
#include "engines/vision_client.h"

namespace tarmelo {

Recognition recognitionThrough(VisionClient& vision, AiClient* ai) {
    Recognition r;
    r.wandSelect = [&vision](const QImage& picture, Point seed, int tolerance,
                             std::function<void(EngineReply<Polygon>)> done) {
        vision.wandSelect(picture, seed, tolerance, std::move(done));
    };
    r.wandGrid = [&vision](const QImage& picture, const QRectF& box, int tolerance,
                           std::function<void(EngineReply<BoxSlots>)> done) {
        vision.wandGrid(picture, box, tolerance, std::move(done));
    };
    // With no AI client the two segment functions stay empty, which the tools read as an engine
    // they were not given.
    if (ai) {
        r.segmentAtPoint = [ai](const QImage& picture, const QString& documentId, Point point,
                                std::function<void(EngineReply<Polygon>)> done) {
            ai->segmentAtPoint(picture, documentId, point, std::move(done));
        };
        r.segmentInBox = [ai](const QImage& picture, const QString& documentId, const QRectF& box,
                              std::function<void(EngineReply<BoxSlots>)> done) {
            ai->segmentInBox(picture, documentId, box, std::move(done));
        };
    }
    return r;
}

}  // namespace tarmelo
