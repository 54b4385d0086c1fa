#pragma once

#include <QString>
#include <QStringList>

namespace tarmelo::ai_files {

// The files of the published model the engine loads, by their paths inside the model's folder.
inline const QString processor = QStringLiteral("preprocessor_config.json");
inline const QString config = QStringLiteral("config.json");
inline const QString encoder = QStringLiteral("onnx/vision_encoder_quantized.onnx");
inline const QString decoder = QStringLiteral("onnx/prompt_encoder_mask_decoder_quantized.onnx");

inline QStringList all() { return {processor, config, encoder, decoder}; }

}  // namespace tarmelo::ai_files
