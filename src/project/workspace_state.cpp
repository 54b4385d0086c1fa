/*
 * Collects the "blob:" handles a workspace state refers to and compares two states' documents
 * cheaply. blobsNamedBy visits the default settings' logo, then each image's source, its overlay
 * layers and its logo, and keeps only references that isBlob accepts. documentsDiffer checks the
 * default settings and image count first, then shared lists, then each document field by field.
 */
#include "project/workspace_state.h"

#include "core/blobs_and_pictures.h"

namespace tarmelo {

namespace {

void addBlob(QSet<QString>& refs, const QString& ref) {
    if (isBlob(ref))
        refs.insert(ref);
}

void addLogo(QSet<QString>& refs, const MapSettings& settings) {
    if (settings.logoImage)
        addBlob(refs, *settings.logoImage);
}

// Lists that are still the same shared copy are equal without a look inside.
template <typename List>
bool listsDiffer(const List& a, const List& b) {
    return !a.isSharedWith(b) && a != b;
}

}  // namespace

QSet<QString> blobsNamedBy(const WorkspaceState& state) {
    QSet<QString> refs;
    addLogo(refs, state.defaultSettings);
    for (const ImageDocument& doc : state.images) {
        addBlob(refs, doc.src);
        for (const Layer& layer : doc.overlays)
            addBlob(refs, layer.src);
        addLogo(refs, doc.settings);
    }
    return refs;
}

bool documentsDiffer(const WorkspaceState& a, const WorkspaceState& b) {
    if (a.defaultSettings != b.defaultSettings || a.images.size() != b.images.size())
        return true;
    // One shared list means every document is equal, and the sizes already match.
    if (a.images.isSharedWith(b.images))
        return false;
    for (qsizetype i = 0; i < a.images.size(); ++i) {
        const ImageDocument& x = a.images[i];
        const ImageDocument& y = b.images[i];
        // A bitmap counts as changed when its cache key differs, without comparing pixels.
        if (x.id != y.id || listsDiffer(x.slots, y.slots) || listsDiffer(x.overlays, y.overlays)
            || listsDiffer(x.shapes, y.shapes) || x.settings != y.settings || x.fileName != y.fileName || x.src != y.src
            || x.bitmap.cacheKey() != y.bitmap.cacheKey())
            return true;
    }
    return false;
}

}  // namespace tarmelo
