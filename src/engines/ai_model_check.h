#pragma once

#include <QString>

#include <optional>

namespace tarmelo {

// Checks a folder that should hold the published model's four files before it is taken: every
// file is there, both settings files are JSON the engine can read, and both networks load in ONNX
// Runtime with the inputs and outputs the engine uses. Returns the refusal, naming the file and
// the reason, or none. Slow for the real model (it loads both networks): call it off the UI thread.
std::optional<QString> checkModelFolder(const QString& folder);

}  // namespace tarmelo
