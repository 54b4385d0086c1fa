#pragma once

#include "engines/ai_model_source.h"

namespace tarmelo {

// What the AI engine is given by the program: the model files among the application's assets
// (the compiled-in store, then `assets/` beside the executable, then `assets/` in the per-user
// data folder, for users who cannot write into the program's folder) and the per-user cache of
// downloaded model files. Worked out once, on the UI thread.
AiEngineSetup programAiSetup();

}  // namespace tarmelo
