#pragma once

#include "engines/engine_message.h"
#include "engines/grid_segmentation.h"
#include "model/geometry.h"

#include <QList>

namespace tarmelo::vision {

// Box recognition without the AI model: the magic wand's steps at every probe point (one fill of
// the full-size picture, each pixel blurred once, with the wand's smoothing), kept by the rules of
// the AI grid. `points` and `box` are in the picture's pixels.
//
// Each fill stays inside the box grown by half its shorter side (plus the smoothing's reach): a
// region that runs to that edge extends far beyond the box, is no slot of it, and counts as not
// fitting; so does a fill of more pixels than the box holds, which is not even smoothed. A fill
// that fits but holds more than a slot may is ground (open asphalt, a lane): it is not smoothed
// either, and a later probe in it is not filled again, only looked at for a bay open towards
// it. That bounds the work of probes on open ground, which would otherwise fill and smooth most
// of a 4K picture each. A probe on an edge (the colour changes by more than the tolerance within
// two pixels, as beside a painted line) counts as not fitting too: its fill takes part of the
// grain on one side and part of the paint, and is no region of either.
grid::GridResult wandGrid(const uchar* rgba, int width, int height, const QList<Point>& points, const GridRect& box,
                          double tolerance);

// The same steps without the shortcuts that give the same result sooner (the picture blurred
// only where the steps read it, a fill that cannot fit stopped early): what the shortcuts are
// checked against.
grid::GridResult plainWandGrid(const uchar* rgba, int width, int height, const QList<Point>& points,
                               const GridRect& box, double tolerance);

}  // namespace tarmelo::vision
