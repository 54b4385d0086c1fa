#pragma once

#include "render/map_renderer.h"
#include "render/repaint_cache.h"

#include <QImage>
#include <QList>

#include <functional>

class QPainter;

namespace tarmelo {

class PointerTool;
struct EditorSession;

// Paints the editor surface: the picture's backdrop, the map through the renderer at the view's
// scale (the same composition export uses), then the editing marks at fixed screen sizes: the
// selection's, and each tool's own. Keeps what makes repaints cheap (RepaintCache); without it,
// every repaint draws from scratch, which is what the kept images are held against.
class EditorPainter {
public:
    // `ready` runs when something made in the background (a reduced picture) can be drawn.
    explicit EditorPainter(std::function<void()> ready) : m_cache(std::move(ready)) {}

    // `tools` in the order their marks are drawn; `pictures` finds layer and logo pictures.
    void paint(QPainter& p, const EditorSession& session, const QList<const PointerTool*>& tools,
               const PictureLookup& pictures);

    // Whether repaints copy what they drew before; on by default.
    void setCaching(bool on) { m_caching = on; }
    // Whether a repaint now would draw a stand-in for work under way.
    bool busy() const { return m_cache.busy(); }

private:
    void paintBackdrop(QPainter& p, const QRectF& rect);

    RepaintCache m_cache;
    bool m_caching = true;
    QImage m_shadow;  // a blurred square; its corners and edges are stretched around the picture
};

}  // namespace tarmelo
