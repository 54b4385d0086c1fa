/*
 * Turns a select-tool drag into a short kind name by visiting the variant with one lambda per
 * alternative, each returning a fixed ASCII string.
 */
#include "editor/select_drag.h"

namespace tarmelo {

namespace {
// Merges several lambdas into one callable whose call operators overload all of theirs, so
// std::visit runs the lambda matching the held alternative.
template <typename... Fs>
struct Overloaded : Fs... {
    using Fs::operator()...;
};
// Clang 14 does not deduce an aggregate's template arguments by itself.
template <typename... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;
}  // namespace

QString dragKind(const SelectDrag& drag) {
    // Every SelectDrag alternative needs a lambda here; adding one to the variant without a
    // matching lambda stops this from compiling.
    const char* kind = std::visit(Overloaded{
                                      [](const drag::Vertex&) { return "vertex"; },
                                      [](const drag::Body&) { return "body"; },
                                      [](const drag::Label&) { return "label"; },
                                      [](const drag::LayerMove&) { return "layer-move"; },
                                      [](const drag::LayerResize&) { return "layer-resize"; },
                                      [](const drag::ShapeMove&) { return "shape-move"; },
                                      [](const drag::ShapeResize&) { return "shape-resize"; },
                                  },
                                  drag);
    return QString::fromLatin1(kind);
}

}  // namespace tarmelo
