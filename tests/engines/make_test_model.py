#!/usr/bin/python3
"""Writes the AI engine's test model and the NumPy references its tests compare with.

usage: make_test_model.py OUT_DIR

OUT_DIR/models/Xenova/slimsam-77-uniform/ gets the four files the engine loads, with the input and
output names, types and shapes of the real model. The encoder patches the picture and projects the
patches with a dynamically quantized matrix product; the decoder answers three discs around the
point (radii RADII, in the 1024-pixel input frame) with scores that prefer the middle one. Both run
DynamicQuantizeLinear and MatMulInteger, as the published quantized files do, so a runtime that
cannot run them fails the tests.

OUT_DIR/variants/renamed_inputs/ gets the same four files, except that the decoder's point input is
called "point_coords" (the name of the original SAM export): a model the engine cannot feed.

OUT_DIR/reference/ gets raw pictures and masks with reference.json: pre-processing samples and the
post-processed binary masks of a random low-resolution mask, computed here with the same float32
operations in the same order as the engine.
"""

import json
import math
import os
import shutil
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

MODEL_ID = "Xenova/slimsam-77-uniform"
PAD = 1024
EMBED_GRID = 64
PATCH = PAD // EMBED_GRID
CHANNELS = 256
LOW_RES = 256
RADII = (20.0, 40.0, 80.0)
SCORES = (0.80, 0.95, 0.70)

PREPROCESSOR = {
    "do_convert_rgb": True,
    "do_normalize": True,
    "do_pad": True,
    "do_rescale": True,
    "do_resize": True,
    "image_mean": [0.485, 0.456, 0.406],
    "image_processor_type": "SamImageProcessor",
    "image_std": [0.229, 0.224, 0.225],
    "pad_size": {"height": PAD, "width": PAD},
    "resample": 2,
    "rescale_factor": 0.00392156862745098,
    "size": {"longest_edge": PAD},
}

CONFIG = {"architectures": ["SamModel"], "model_type": "sam", "_comment": "test model with the published contract"}


def const(name, array):
    return numpy_helper.from_array(np.asarray(array), name)


def quantized_projection(prefix, tokens, rows, cols, rng):
    """tokens [n, rows] float -> [n, cols] float through DynamicQuantizeLinear and MatMulInteger."""
    weights = rng.integers(-127, 128, size=(rows, cols), dtype=np.int8)
    scale = np.float32(1.0 / (127.0 * math.sqrt(rows)))
    inits = [const(prefix + "_w", weights), const(prefix + "_wz", np.int8(0)), const(prefix + "_ws", scale)]
    nodes = [
        helper.make_node("DynamicQuantizeLinear", [tokens], [prefix + "_q", prefix + "_qs", prefix + "_qz"]),
        helper.make_node("MatMulInteger", [prefix + "_q", prefix + "_w", prefix + "_qz", prefix + "_wz"],
                         [prefix + "_acc"]),
        helper.make_node("Cast", [prefix + "_acc"], [prefix + "_accf"], to=TensorProto.FLOAT),
        helper.make_node("Mul", [prefix + "_qs", prefix + "_ws"], [prefix + "_scale"]),
        helper.make_node("Mul", [prefix + "_accf", prefix + "_scale"], [prefix + "_out"]),
    ]
    return nodes, inits, prefix + "_out"


def save_model(graph, path):
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 17)], producer_name="tarmelo-tests")
    onnx.checker.check_model(model)
    onnx.save(model, path)


def vision_encoder(path, rng):
    tokens = EMBED_GRID * EMBED_GRID
    inits = [
        const("patch_shape", np.array([1, 3, EMBED_GRID, PATCH, EMBED_GRID, PATCH], dtype=np.int64)),
        const("token_shape", np.array([tokens, 3 * PATCH * PATCH], dtype=np.int64)),
        const("grid_shape", np.array([1, EMBED_GRID, EMBED_GRID, CHANNELS], dtype=np.int64)),
        const("embed_shape", np.array([1, CHANNELS, EMBED_GRID, EMBED_GRID], dtype=np.int64)),
        const("position", rng.standard_normal((1, CHANNELS, 1, 1)).astype(np.float32)),
    ]
    nodes = [
        helper.make_node("Reshape", ["pixel_values", "patch_shape"], ["patches6"]),
        helper.make_node("Transpose", ["patches6"], ["patches6t"], perm=[0, 2, 4, 1, 3, 5]),
        helper.make_node("Reshape", ["patches6t", "token_shape"], ["tokens"]),
    ]
    proj_nodes, proj_inits, features = quantized_projection("enc", "tokens", 3 * PATCH * PATCH, CHANNELS, rng)
    nodes += proj_nodes
    inits += proj_inits
    nodes += [
        helper.make_node("Reshape", [features, "grid_shape"], ["grid"]),
        helper.make_node("Transpose", ["grid"], ["image_embeddings"], perm=[0, 3, 1, 2]),
        helper.make_node("Expand", ["position", "embed_shape"], ["image_positional_embeddings"]),
    ]
    graph = helper.make_graph(
        nodes, "vision_encoder",
        [helper.make_tensor_value_info("pixel_values", TensorProto.FLOAT, [1, 3, PAD, PAD])],
        [helper.make_tensor_value_info("image_embeddings", TensorProto.FLOAT, [1, CHANNELS, EMBED_GRID, EMBED_GRID]),
         helper.make_tensor_value_info("image_positional_embeddings", TensorProto.FLOAT,
                                       [1, CHANNELS, EMBED_GRID, EMBED_GRID])],
        inits)
    save_model(graph, path)


def mask_decoder(path, rng):
    # Low-resolution cell u stands for input pixel 4u + 1.5: the half-pixel centre of the 4x upsampling.
    step = PAD / LOW_RES
    centres = (np.arange(LOW_RES, dtype=np.float32) + 0.5) * np.float32(step) - np.float32(0.5)
    inits = [
        const("point_shape", np.array([2], dtype=np.int64)),
        const("label_shape", np.array([1], dtype=np.int64)),
        const("s0", np.array([0], dtype=np.int64)),
        const("s1", np.array([1], dtype=np.int64)),
        const("s2", np.array([2], dtype=np.int64)),
        const("grid_x", centres.reshape(1, LOW_RES)),
        const("grid_y", centres.reshape(LOW_RES, 1)),
        const("inv_r2", (1.0 / np.square(np.array(RADII, dtype=np.float32))).reshape(3, 1, 1)),
        const("one", np.float32(1.0)),
        const("two", np.float32(2.0)),
        const("zero", np.float32(0.0)),
        const("tokens_shape", np.array([CHANNELS, EMBED_GRID * EMBED_GRID], dtype=np.int64)),
        const("masks_shape", np.array([1, 1, 3, LOW_RES, LOW_RES], dtype=np.int64)),
        const("scores", np.array(SCORES, dtype=np.float32).reshape(1, 1, 3)),
    ]
    nodes = [
        helper.make_node("Reshape", ["input_points", "point_shape"], ["pt"]),
        helper.make_node("Slice", ["pt", "s0", "s1"], ["px"]),
        helper.make_node("Slice", ["pt", "s1", "s2"], ["py"]),
        helper.make_node("Sub", ["grid_x", "px"], ["dx"]),
        helper.make_node("Sub", ["grid_y", "py"], ["dy"]),
        helper.make_node("Mul", ["dx", "dx"], ["dx2"]),
        helper.make_node("Mul", ["dy", "dy"], ["dy2"]),
        helper.make_node("Add", ["dy2", "dx2"], ["d2"]),
        helper.make_node("Mul", ["d2", "inv_r2"], ["q"]),
        helper.make_node("Sub", ["one", "q"], ["discs"]),
        # A foreground label (1) keeps the discs; a background one (0) would turn them inside out.
        helper.make_node("Cast", ["input_labels"], ["label_f"], to=TensorProto.FLOAT),
        helper.make_node("Reshape", ["label_f", "label_shape"], ["label"]),
        helper.make_node("Mul", ["label", "two"], ["label2"]),
        helper.make_node("Sub", ["label2", "one"], ["sign"]),
        helper.make_node("Mul", ["discs", "sign"], ["signed"]),
        # The embeddings pass through a quantized product like the real decoder's attention, so a
        # decode costs real work; its result joins the outputs with weight zero.
        helper.make_node("Add", ["image_embeddings", "image_positional_embeddings"], ["emb"]),
        helper.make_node("Reshape", ["emb", "tokens_shape"], ["emb_ct"]),
        helper.make_node("Transpose", ["emb_ct"], ["emb_tokens"], perm=[1, 0]),
    ]
    proj_nodes, proj_inits, attended = quantized_projection("dec", "emb_tokens", CHANNELS, CHANNELS, rng)
    nodes += proj_nodes
    inits += proj_inits
    nodes += [
        helper.make_node("ReduceMean", [attended], ["attended_mean"], keepdims=0),
        helper.make_node("Mul", ["attended_mean", "zero"], ["gate"]),
        helper.make_node("Add", ["signed", "gate"], ["logits"]),
        helper.make_node("Reshape", ["logits", "masks_shape"], ["pred_masks"]),
        helper.make_node("Add", ["scores", "gate"], ["iou_scores"]),
    ]
    graph = helper.make_graph(
        nodes, "prompt_encoder_mask_decoder",
        [helper.make_tensor_value_info("input_points", TensorProto.FLOAT, [1, 1, 1, 2]),
         helper.make_tensor_value_info("input_labels", TensorProto.INT64, [1, 1, 1]),
         helper.make_tensor_value_info("image_embeddings", TensorProto.FLOAT, [1, CHANNELS, EMBED_GRID, EMBED_GRID]),
         helper.make_tensor_value_info("image_positional_embeddings", TensorProto.FLOAT,
                                       [1, CHANNELS, EMBED_GRID, EMBED_GRID])],
        [helper.make_tensor_value_info("pred_masks", TensorProto.FLOAT, [1, 1, 3, LOW_RES, LOW_RES]),
         helper.make_tensor_value_info("iou_scores", TensorProto.FLOAT, [1, 1, 3])],
        inits)
    save_model(graph, path)


# --- The reference pre- and post-processing, step for step as the engine does it. ---

def resized_size(width, height, longest=PAD):
    scale = min(longest / width, longest / height)
    return math.floor(round(height * scale, 2)), math.floor(round(width * scale, 2))


def axis_plan(in_size, out_size):
    """Half-pixel-centre source indices and weights, edges repeated."""
    i = np.arange(out_size, dtype=np.float64)
    src = (i + 0.5) * in_size / out_size - 0.5
    src = np.clip(src, 0, in_size - 1)
    i0 = np.floor(src).astype(np.int64)
    i1 = np.minimum(i0 + 1, in_size - 1)
    frac = src - i0
    return i0, i1, (1.0 - frac).astype(np.float32), frac.astype(np.float32)


def resize_bilinear(src, out_h, out_w):
    """src [h, w] or [h, w, c] float32: along rows first, then down the columns."""
    h, w = src.shape[:2]
    x0, x1, wx0, wx1 = axis_plan(w, out_w)
    y0, y1, wy0, wy1 = axis_plan(h, out_h)
    extra = (None,) * (src.ndim - 2)
    wx0 = wx0[(None, slice(None)) + extra]
    wx1 = wx1[(None, slice(None)) + extra]
    rows = src[:, x0] * wx0 + src[:, x1] * wx1
    wy0 = wy0[(slice(None), None) + extra]
    wy1 = wy1[(slice(None), None) + extra]
    return rows[y0] * wy0 + rows[y1] * wy1


def preprocess(rgba):
    height, width = rgba.shape[:2]
    rh, rw = resized_size(width, height)
    rgb = rgba[:, :, :3].astype(np.float32)
    resized = resize_bilinear(rgb, rh, rw)
    mean = np.array(PREPROCESSOR["image_mean"], dtype=np.float32)
    std = np.array(PREPROCESSOR["image_std"], dtype=np.float32)
    values = (resized * np.float32(PREPROCESSOR["rescale_factor"]) - mean) / std
    tensor = np.zeros((3, PAD, PAD), dtype=np.float32)
    tensor[:, :rh, :rw] = values.transpose(2, 0, 1)
    return tensor, (rh, rw)


def postprocess(low, height, width):
    rh, rw = resized_size(width, height)
    padded = resize_bilinear(low, PAD, PAD)
    cropped = np.ascontiguousarray(padded[:rh, :rw])
    full = resize_bilinear(cropped, height, width)
    return (full > 0).astype(np.uint8)


def references(out_dir, rng):
    ref_dir = os.path.join(out_dir, "reference")
    os.makedirs(ref_dir, exist_ok=True)
    manifest = {"preprocess": [], "postprocess": {}}

    for width, height in ((1920, 1080), (1000, 333), (347, 333), (293, 333)):
        yy, xx = np.mgrid[0:height, 0:width]
        smooth = np.stack([(xx * 255) // max(1, width - 1), (yy * 255) // max(1, height - 1),
                           ((xx + yy) * 7) % 256], axis=-1)
        noise = rng.integers(0, 64, size=(height, width, 3))
        rgb = np.clip(smooth + noise - 32, 0, 255).astype(np.uint8)
        alpha = rng.integers(0, 256, size=(height, width, 1), dtype=np.uint8)  # dropped, never blended
        rgba = np.concatenate([rgb, alpha], axis=-1)
        name = "picture_%dx%d.rgba" % (width, height)
        rgba.tofile(os.path.join(ref_dir, name))
        tensor, (rh, rw) = preprocess(rgba)
        picks = [(0, 0, 0), (1, rh - 1, rw - 1), (2, rh // 2, rw // 3), (0, rh - 1, 0), (2, 0, rw - 1)]
        picks += [(int(rng.integers(0, 3)), int(rng.integers(0, rh)), int(rng.integers(0, rw))) for _ in range(40)]
        if rh < PAD:
            picks.append((1, rh, 0))  # padding
        if rw < PAD:
            picks.append((0, 0, rw))
        manifest["preprocess"].append({
            "width": width, "height": height, "picture": name, "resizedHeight": rh, "resizedWidth": rw,
            "samples": [[c, y, x, float(tensor[c, y, x])] for c, y, x in picks],
        })

    low = rng.standard_normal((LOW_RES, LOW_RES)).astype(np.float32)
    low.tofile(os.path.join(ref_dir, "lowres.f32"))
    cases = []
    for height, width in ((576, 1024), (333, 1000), (300, 200)):
        mask = postprocess(low, height, width)
        name = "mask_%dx%d.u8" % (width, height)
        mask.tofile(os.path.join(ref_dir, name))
        cases.append({"width": width, "height": height, "mask": name, "ones": int(mask.sum())})
    manifest["postprocess"] = {"lowres": "lowres.f32", "size": LOW_RES, "cases": cases}

    with open(os.path.join(ref_dir, "reference.json"), "w") as f:
        json.dump(manifest, f, indent=1)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out_dir = sys.argv[1]
    model_dir = os.path.join(out_dir, "models", MODEL_ID)
    os.makedirs(os.path.join(model_dir, "onnx"), exist_ok=True)
    rng = np.random.default_rng(20240531)
    with open(os.path.join(model_dir, "preprocessor_config.json"), "w") as f:
        json.dump(PREPROCESSOR, f, indent=2)
    with open(os.path.join(model_dir, "config.json"), "w") as f:
        json.dump(CONFIG, f, indent=2)
    vision_encoder(os.path.join(model_dir, "onnx", "vision_encoder_quantized.onnx"), rng)
    mask_decoder(os.path.join(model_dir, "onnx", "prompt_encoder_mask_decoder_quantized.onnx"), rng)
    references(out_dir, rng)
    renamed_inputs(model_dir, os.path.join(out_dir, "variants", "renamed_inputs"))


def renamed_inputs(model_dir, out):
    """A copy of the model whose decoder takes its point under another name."""
    if os.path.exists(out):
        shutil.rmtree(out)
    shutil.copytree(model_dir, out)
    path = os.path.join(out, "onnx", "prompt_encoder_mask_decoder_quantized.onnx")
    model = onnx.load(path)
    for value in model.graph.input:
        if value.name == "input_points":
            value.name = "point_coords"
    for node in model.graph.node:
        node.input[:] = ["point_coords" if name == "input_points" else name for name in node.input]
    onnx.checker.check_model(model)
    onnx.save(model, path)


if __name__ == "__main__":
    main()
