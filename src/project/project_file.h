#pragma once

#include "project/workspace_state.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

class QIODevice;
class QSaveFile;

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
// whole when writing fails. The message for the user on failure ("无法保存项目：" and the reason).
std::optional<QString> writeProjectFile(const QString& path, const ProjectContent& content);
// The same through `file` (opened here when it is not open yet); the reason alone on failure, in
// words for the user (see describeFileError).
std::optional<QString> writeProject(QSaveFile& file, const ProjectContent& content);

// How much memory opening a project may take: a share of the machine's memory.
qint64 openingMemoryBudget();

// Reads and checks a whole project, decoding its pictures. A damaged, truncated, foreign or newer
// file, one whose entry names leave their folder or whose geometry is out of reach, gives a
// message and no content. So does one whose pictures would take more than `memoryBudget` bytes
// (as archive entries and decoded), told before any picture is decoded:
// "项目过大：需要约 N GB 内存".
ProjectReadResult readProjectFile(const QString& path, qint64 memoryBudget = openingMemoryBudget());
ProjectReadResult readProject(QIODevice* device, qint64 memoryBudget = openingMemoryBudget());

// How many images a project file holds, from its manifest alone (no picture is read); nothing
// when the file cannot be read as a project.
std::optional<int> countProjectImages(const QString& path);

// Whether an entry name stays inside the archive's own folder: relative, "/" between parts, and
// no part that is empty, "." or "..".
bool isSafeEntryName(const QString& name);

}  // namespace tarmelo
