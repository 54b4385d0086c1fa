#include "render/slot_composition.h"

#include "core/background.h"

namespace tarmelo {

SlotComposition::SlotComposition() : m_context(std::make_unique<QObject>()) {}

SlotComposition::~SlotComposition() = default;

void SlotComposition::composeInBackground(Composition next, std::function<QImage(const QImage& under)> compose) {
    // One at a time: work on a pool thread cannot be stopped, and a zoom or a drag asks for a new
    // one every frame. What it makes is taken only if it still fits; else the next drawing asks again.
    if (m_composing)
        return;
    m_composed.reset();
    m_composing = next;
    runInBackground(
        m_context.get(), [under = next.under, compose = std::move(compose)] { return compose(under); },
        [this](const QImage& image) {
            m_composed = std::move(m_composing);
            m_composing.reset();
            m_composed->image = image;
            if (m_ready)
                m_ready();
        });
}

void SlotComposition::dropComposing() {
    if (m_composing)
        m_context = std::make_unique<QObject>();  // what is under way is no longer wanted
    m_composing.reset();
    m_composed.reset();
    m_standIn = false;
}

std::optional<SlotComposition::Composition>
SlotComposition::takeComposed(const QByteArray& slots, const QRect& placed,
                              const std::function<bool(const QImage&)>& sameUnder) {
    if (!m_composed || m_composed->slots != slots || m_composed->placed != placed || !sameUnder(m_composed->under))
        return std::nullopt;
    std::optional<Composition> done = std::move(m_composed);
    m_composed.reset();
    return done;
}

QImage SlotComposition::spare(QSize size, QImage::Format format, double ratio) {
    QImage image;
    for (auto it = m_spares.begin(); it != m_spares.end(); ++it) {
        // One still shared (with work in the background) would be copied on the first write.
        if (it->size() == size && it->format() == format && it->isDetached()) {
            image = std::move(*it);
            m_spares.erase(it);
            break;
        }
    }
    if (image.isNull()) {
        m_spares.clear();  // made for another view
        image = QImage(size, format);
    }
    image.setDevicePixelRatio(ratio);
    return image;
}

void SlotComposition::recycle(QImage image) {
    if (!image.isNull() && m_spares.size() < 2)
        m_spares.push_back(std::move(image));
}

}  // namespace tarmelo
