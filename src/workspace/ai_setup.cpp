#include "workspace/ai_setup.h"

#include "core/asset_store.h"

#include <QStandardPaths>

namespace tarmelo {

AiEngineSetup programAiSetup() {
    const AssetStore program = programAssets();
    const QString userData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // A store rooted at the user's folder: its "resource root" is just a folder on disk.
    const AssetStore user(userData.isEmpty() ? QString() : userData + QStringLiteral("/assets"));
    AiEngineSetup setup;
    setup.readAsset = [program, user, hasUser = !userData.isEmpty()](const QString& path) {
        std::optional<QByteArray> bytes = program.file(path);
        if (!bytes && hasUser)
            bytes = user.file(path);
        return bytes;
    };
    setup.cacheFolder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/models");
    return setup;
}

}  // namespace tarmelo
