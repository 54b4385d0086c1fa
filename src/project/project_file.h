#pragma once

#include "project/workspace_state.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

class QIODevice;

namespace tarmelo {

// A project file (.tarmelo): a ZIP archive holding "manifest.json", a versioned description of the
// documents, and every picture they name under "pictures/", as the bytes the user brought in.
//
// In `pictures` the keys are the references the state uses. When saving they are the state's own
// references ("blob:…" handles, asset paths of preset icons); after reading they are the entry
// names ("pictures/3.png"), which the caller turns into handles of its own. References to the
// program's assets ("/companies/…") stay as they are.
struct ProjectContent {
    WorkspaceState state;
    QHash<QString, QByteArray> pictures;
    QString projectPath;  // set in recovery files: the project the unsaved work belongs to
};

struct ProjectReadResult {
    std::optional<ProjectContent> content;
    QString error;  // for the user, in Chinese, when there is no content
};

inline constexpr int kProjectFormatVersion = 1;
inline constexpr char kProjectPictureFolder[] = "pictures/";

// Writes the whole file through a temporary one renamed over `path`, so an earlier file stays
// whole when writing fails. The message for the user on failure.
std::optional<QString> writeProjectFile(const QString& path, const ProjectContent& content);

// Reads and checks a whole project, decoding its pictures. A damaged, truncated, foreign or newer
// file, or one whose entry names leave their folder, gives a message and no content.
ProjectReadResult readProjectFile(const QString& path);
ProjectReadResult readProject(QIODevice* device);

// How many images a project file holds, from its manifest alone (no picture is read); nothing
// when the file cannot be read as a project.
std::optional<int> countProjectImages(const QString& path);

// Whether an entry name stays inside the archive's own folder: relative, "/" between parts, and
// no part that is empty, "." or "..".
bool isSafeEntryName(const QString& name);

}  // namespace tarmelo
