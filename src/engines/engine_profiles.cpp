/*
 * Builds the two engine profiles: each sets a log name, an init message of type "init", the given
 * limits and the failure texts passed to callers; the AI profile's init also carries the service
 * base address.
 */
#include "engines/engine_profiles.h"

namespace tarmelo {

EngineProfile visionEngineProfile(EngineLimits limits) {
    EngineProfile p;
    p.name = QStringLiteral("vision");
    p.init.type = engine_messages::init;
    p.limits = limits;
    p.createFailedText = QStringLiteral("无法创建识别 Worker: ");
    p.initTimeoutText = QStringLiteral("初始化识别引擎超时，请重试");
    p.initFailedText = QStringLiteral("识别引擎初始化失败");
    p.workerErrorText = QStringLiteral("识别 Worker 出错: ");
    p.requestTimeoutText = QStringLiteral("识别超时，请重试");
    return p;
}

EngineProfile aiEngineProfile(const QString& apiBaseUrl, EngineLimits limits) {
    EngineProfile p;
    p.name = QStringLiteral("ai");
    p.init.type = engine_messages::init;
    // Sent with every AI start, so a new address reaches only engines started after a new profile
    // or setInitMessage.
    p.init.apiBaseUrl = apiBaseUrl;
    p.limits = limits;
    p.createFailedText = QStringLiteral("无法创建 AI 识别 Worker: ");
    p.initTimeoutText = QStringLiteral("AI 模型加载超时，请检查网络后重试");
    p.initFailedText = QStringLiteral("AI 模型初始化失败");
    p.workerErrorText = QStringLiteral("AI 识别 Worker 出错: ");
    p.requestTimeoutText = QStringLiteral("AI 识别超时，请重试");
    return p;
}

}  // namespace tarmelo
