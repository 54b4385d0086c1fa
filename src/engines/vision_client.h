#pragma once

#include "workspace/model/document.h"

#include <QImage>
#include <QObject>

#include <functional>
#include <optional>

namespace tarmelo {

// A recognition result: the value, or the failure's message.
template <typename T>
struct EngineReply {
    T value{};
    std::optional<QString> error;
    bool ok() const { return !error.has_value(); }
};

// The client side of the classical vision engine. Lives on the UI thread; the engine itself
// runs on its own thread and is started by the first request.
class VisionClient : public QObject {
    Q_OBJECT
public:
    explicit VisionClient(QObject* parent = nullptr);
    ~VisionClient() override;

    // Outlines of the yard on `picture`, in its pixels.
    void detectOutlines(const QImage& picture, std::function<void(EngineReply<QList<Polygon>>)> done);
    // The magic wand: the region of similar colour around `seed`, in the picture's pixels.
    void wandSelect(const QImage& picture, Point seed, int tolerance,
                    std::function<void(EngineReply<Polygon>)> done);
};

}  // namespace tarmelo
