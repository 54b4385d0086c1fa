#pragma once

#include "model/document.h"

#include <QSet>

namespace tarmelo {

// The part of the workspace that undo restores and a project file holds: the documents, the
// default settings and which image is active. Copies share their lists and pictures, so keeping
// one costs only what differs from its neighbours.
struct WorkspaceState {
    QList<ImageDocument> images;
    QString activeId;
    MapSettings defaultSettings;
};

// The "blob:" handles the state names: screenshots, layer pictures and uploaded logos.
QSet<QString> blobsNamedBy(const WorkspaceState& state);

// Whether the documents or the default settings differ; the active image does not count.
bool documentsDiffer(const WorkspaceState& a, const WorkspaceState& b);

}  // namespace tarmelo
