#pragma once

#include "engines/engine_client.h"

namespace tarmelo {

// The two engines' channels: their "init" messages, default limits and failure texts.
EngineProfile visionEngineProfile(EngineLimits limits = {30000, 30000});
// `apiBaseUrl`: the service base address the AI engine loads its model through.
EngineProfile aiEngineProfile(const QString& apiBaseUrl, EngineLimits limits = {120000, 120000});

}  // namespace tarmelo
