#pragma once

#include <QString>

#include <optional>

namespace tarmelo {

// ONNX Runtime is loaded on the first AI use, not with the program: the window's start does not
// pay for it, and a program without it still runs (its AI paths fail with the reason).

// Loads the shipped library once per process and points ONNX Runtime's C++ API at it. None when
// loaded; otherwise the reason in words for the user, the same on every later call. Thread-safe.
std::optional<QString> loadOnnxRuntime();
// Whether an AI request's error carries loadOnnxRuntime's reason: the program's own library,
// not the model, is at fault.
bool isOnnxRuntimeFailure(const QString& error);

// One attempt at the library `file` (a name the system's loader looks up, or a path), without
// touching the process's API: its version, or the reason it cannot be used.
struct OnnxRuntimeProbe {
    QString version;
    QString error;  // empty when usable
};
OnnxRuntimeProbe probeOnnxRuntime(const QString& file);

}  // namespace tarmelo
