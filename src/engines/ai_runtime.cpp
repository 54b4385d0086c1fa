#include "engines/ai_runtime.h"

#include "engines/engine_message.h"

#include <QFile>
#include <QLoggingCategory>

#include <onnxruntime_cxx_api.h>

#ifndef _WIN32
#include <dlfcn.h>
#endif

namespace tarmelo {

namespace {

// The start of every reason loadOnnxRuntime gives.
const QString kLoadFailed = QStringLiteral("无法加载 AI 运行库 ONNX Runtime");

struct Opened {
    const OrtApiBase* base = nullptr;
    QString error;
};

#ifdef _WIN32
// Windows still links the import library: the DLL beside the program is loaded with it.
Opened openLibrary(const QString&) { return {OrtGetApiBase(), {}}; }
const QString kLibrary = QStringLiteral("onnxruntime.dll");
#else
// Looked up by its SONAME, so the loader searches where the program's RUNPATH points: the
// program's own lib/tarmelo folder once installed, the release folder in a build tree.
const QString kLibrary = QStringLiteral("libonnxruntime.so.1");

Opened openLibrary(const QString& file) {
    // Never closed: the runtime's threads and exit handlers outlive any one model.
    void* handle = dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return {nullptr, QString::fromLocal8Bit(dlerror())};
    using GetApiBase = const OrtApiBase* (*)();
    const auto getBase = reinterpret_cast<GetApiBase>(dlsym(handle, "OrtGetApiBase"));
    if (!getBase) {
        const QString why = QString::fromLocal8Bit(dlerror());
        dlclose(handle);
        return {nullptr, why};
    }
    return {getBase(), {}};
}
#endif

struct Loaded {
    const OrtApi* api = nullptr;
    OnnxRuntimeProbe probe;
};

Loaded open(const QString& file) {
    Loaded out;
    const Opened opened = openLibrary(file);
    if (!opened.base) {
        out.probe.error = opened.error;
        return out;
    }
    out.probe.version = QString::fromUtf8(opened.base->GetVersionString());
    // An older release than the headers has no table for their API version.
    out.api = opened.base->GetApi(ORT_API_VERSION);
    if (!out.api)
        out.probe.error = QStringLiteral("%1 版本 %2 过旧").arg(file, out.probe.version);
    return out;
}

}  // namespace

OnnxRuntimeProbe probeOnnxRuntime(const QString& file) { return open(file).probe; }

bool isOnnxRuntimeFailure(const QString& error) { return error.contains(kLoadFailed); }

std::optional<QString> loadOnnxRuntime() {
    static const std::optional<QString> outcome = []() -> std::optional<QString> {
        const Loaded loaded = open(kLibrary);
        if (!loaded.api) {
            qCWarning(lcEngines).noquote() << "onnx runtime not loaded:" << loaded.probe.error;
            return kLoadFailed + QStringLiteral("（%1）").arg(loaded.probe.error);
        }
        Ort::InitApi(loaded.api);
        qCInfo(lcEngines).noquote() << "onnx runtime" << loaded.probe.version << "loaded";
        return std::nullopt;
    }();
    return outcome;
}

}  // namespace tarmelo
