/*
 * Validates a model folder in order of rising cost, stopping at the first failure. It checks that
 * all four files exist, then parses the two JSON settings with the same functions the engine uses,
 * then loads the runtime, and finally loads each network and checks its ports. The refusal
 * returned names the failing file and gives the reason.
 */
#include "engines/ai_model_check.h"

#include "engines/ai_model.h"
#include "engines/ai_model_files.h"
#include "engines/ai_processing.h"
#include "engines/ai_runtime.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tarmelo {

namespace {

QString refusal(const QString& file, const QString& why) { return file + QStringLiteral("：") + why; }

std::optional<QByteArray> readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

}  // namespace

std::optional<QString> checkModelFolder(const QString& folder) {
    const QDir dir(folder);
    for (const QString& name : ai_files::all()) {
        // isFile rejects a directory of that name as well as an absent file.
        if (!QFileInfo(dir.filePath(name)).isFile())
            return refusal(name, QStringLiteral("文件缺失"));
    }
    const auto checkJson = [&dir](const QString& name, auto parse) -> std::optional<QString> {
        const std::optional<QByteArray> bytes = readAll(dir.filePath(name));
        if (!bytes)
            return refusal(name, QStringLiteral("无法读取"));
        try {
            parse(*bytes);
        } catch (const ai::AiError& e) {
            return QString::fromUtf8(e.what());  // names the file already
        }
        return std::nullopt;
    };
    if (auto fault = checkJson(ai_files::processor, [](const QByteArray& b) { ai::parseProcessorConfig(b); }))
        return fault;
    if (auto fault = checkJson(ai_files::config, [](const QByteArray& b) { ai::checkModelConfig(b); }))
        return fault;
    // Without the runtime no network can load: that is the program's fault, not the files'.
    if (std::optional<QString> why = loadOnnxRuntime())
        return why;
    // The encoder is checked first, so when both networks are broken, only the encoder is
    // reported.
    const std::pair<QString, AiModel::Network> networks[] = {{ai_files::encoder, AiModel::Network::Encoder},
                                                             {ai_files::decoder, AiModel::Network::Decoder}};
    for (const auto& [name, which] : networks) {
        try {
            AiModel::checkNetwork(dir.filePath(name), which);
        } catch (const ai::AiError& e) {
            return refusal(name, QString::fromUtf8(e.what()));
        }
    }
    return std::nullopt;
}

}  // namespace tarmelo
