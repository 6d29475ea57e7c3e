#!/usr/bin/python3
"""Numerical reference for our C++ Whisper forward pass.

Implements, in plain numpy, the operators of the ONNX export (the front end's
Pad/STFT/MatMul/Log chain, and the fused attention, skip-layer-norm and GELU
operators of the encoder and decoder subgraphs) on the weights the converter
reads from the graph, all in float32 without the export's activation
quantization. Writes the log-mel input, the encoder output and the logits
of the first decoding steps for one 16 kHz mono WAV, and prints the greedy
transcript. Used by hand when the engine changes; see docs/speech.md.

    reference_check.py MODEL.onnx AUDIO.wav OUT_PREFIX
"""

import math
import sys
import wave

import numpy as np

import convert_whisper_model as converter


def erf_gelu(x):
    from math import sqrt
    return 0.5 * x * (1.0 + np.vectorize(math.erf, otypes=[np.float32])(x / sqrt(2.0)))


def layer_norm(x, weight, bias, eps=1e-5):
    mean = x.mean(-1, keepdims=True)
    var = ((x - mean) ** 2).mean(-1, keepdims=True)
    return (x - mean) / np.sqrt(var + eps) * weight + bias


def attention(q, k, v, heads, causal_offset=None):
    d = q.shape[-1] // heads
    out = np.zeros_like(q)
    for h in range(heads):
        s = slice(h * d, (h + 1) * d)
        scores = q[:, s] @ k[:, s].T / math.sqrt(d)
        if causal_offset is not None:
            for i in range(q.shape[0]):
                scores[i, causal_offset + i + 1:] = -np.inf
        scores = np.exp(scores - scores.max(-1, keepdims=True))
        scores /= scores.sum(-1, keepdims=True)
        out[:, s] = scores @ v[:, s]
    return out


def log_mel(samples, window, filters, hop, n_fft):
    padded = np.pad(samples, (n_fft // 2, n_fft // 2), mode="reflect")
    frames = 1 + (len(padded) - n_fft) // hop
    spectrum = np.stack([np.fft.rfft(padded[i * hop:i * hop + n_fft] * window) for i in range(frames)], axis=1)
    power = (np.abs(spectrum) ** 2)[:, :-1]
    mel = np.log10(np.maximum(filters @ power, 1e-10))
    floor = mel.max() - 8.0
    mel = np.maximum(mel, floor)
    if mel.shape[1] < 3000:
        mel = np.concatenate([mel, np.full((mel.shape[0], 3000 - mel.shape[1]), floor)], axis=1)
    return ((mel[:, :3000] + 4.0) / 4.0).astype(np.float32)


def conv1d(x, weight, bias, stride):
    channels, length = x.shape
    padded = np.pad(x, ((0, 0), (1, 1)))
    out_length = (length + 2 - 3) // stride + 1
    columns = np.stack([padded[:, i * stride:i * stride + 3].reshape(-1) for i in range(out_length)], axis=1)
    return weight.reshape(weight.shape[0], -1) @ columns + bias[:, None]


def encoder(t, mel, layers, heads):
    x = erf_gelu(conv1d(mel, t["encoder.conv1.weight"], t["encoder.conv1.bias"], 1))
    x = erf_gelu(conv1d(x, t["encoder.conv2.weight"], t["encoder.conv2.bias"], 2))
    x = x.T + t["encoder.positions"]
    for i in range(layers):
        p = f"encoder.layers.{i}."
        h = layer_norm(x, t[p + "attn_ln.weight"], t[p + "attn_ln.bias"])
        qkv = h @ t[p + "attn.qkv.weight"] + t[p + "attn.qkv.bias"]
        d = x.shape[1]
        a = attention(qkv[:, :d], qkv[:, d:2 * d], qkv[:, 2 * d:], heads)
        x = x + a @ t[p + "attn.out.weight"] + t[p + "attn.out.bias"]
        h = layer_norm(x, t[p + "mlp_ln.weight"], t[p + "mlp_ln.bias"])
        h = erf_gelu(h @ t[p + "fc1.weight"] + t[p + "fc1.bias"])
        x = x + h @ t[p + "fc2.weight"] + t[p + "fc2.bias"]
    return layer_norm(x, t["encoder.ln_post.weight"], t["encoder.ln_post.bias"])


def int8_linear(t, name, x):
    """A decoder projection kept as int8 [outputs, inputs] with one scale."""
    return (x @ t[name + ".weight"].T.astype(np.float32)) * t[name + ".scale"][0] + t[name + ".bias"]


def decoder_logits(t, tokens, memory, layers, heads):
    x = t["decoder.token_embedding"][tokens] + t["decoder.positions"][:len(tokens)]
    for i in range(layers):
        p = f"decoder.layers.{i}."
        h = layer_norm(x, t[p + "attn_ln.weight"], t[p + "attn_ln.bias"])
        qkv = int8_linear(t, p + "attn.qkv", h)
        d = x.shape[1]
        a = attention(qkv[:, :d], qkv[:, d:2 * d], qkv[:, 2 * d:], heads, causal_offset=0)
        x = x + int8_linear(t, p + "attn.out", a)
        h = layer_norm(x, t[p + "cross_ln.weight"], t[p + "cross_ln.bias"])
        q = int8_linear(t, p + "cross.q", h)
        k = memory @ t[p + "cross.k.weight"] + t[p + "cross.k.bias"]
        v = memory @ t[p + "cross.v.weight"] + t[p + "cross.v.bias"]
        x = x + int8_linear(t, p + "cross.out", attention(q, k, v, heads))
        h = layer_norm(x, t[p + "mlp_ln.weight"], t[p + "mlp_ln.bias"])
        x = x + int8_linear(t, p + "fc2", erf_gelu(int8_linear(t, p + "fc1", h)))
    x = layer_norm(x, t["decoder.ln_post.weight"], t["decoder.ln_post.bias"])
    return (x @ t["decoder.logits.weight"].T.astype(np.float32)) * t["decoder.logits.scale"][0]


def main():
    onnx_path, wav_path, prefix = sys.argv[1:4]
    config, t = converter.convert(onnx_path, prefix + ".qwt")
    with wave.open(wav_path) as w:
        assert w.getframerate() == 16000 and w.getnchannels() == 1 and w.getsampwidth() == 2
        samples = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").astype(np.float32) / 32768.0
    mel = log_mel(samples[:480000], t["frontend.window"], t["frontend.mel_filters"], config["hop_length"],
                  config["n_fft"])
    memory = encoder(t, mel, config["n_encoder_layers"], config["n_heads"]).astype(np.float32)
    tokens = [config["sot"], config["no_timestamps"]]
    steps = []
    while len(tokens) < 100:
        logits = decoder_logits(t, tokens, memory, config["n_decoder_layers"], config["n_heads"])[-1]
        steps.append(logits.astype(np.float32))
        logits[config["eot"] + 1:] = -np.inf
        token = int(np.argmax(logits))
        if token == config["eot"]:
            break
        tokens.append(token)
    mel.tofile(prefix + ".mel.f32")
    memory.tofile(prefix + ".encoder.f32")
    np.stack(steps[:3]).tofile(prefix + ".logits.f32")
    np.array(tokens, dtype=np.int32).tofile(prefix + ".tokens.i32")
    offsets, blob = t["tokenizer.offsets"], t["tokenizer.bytes"].tobytes()
    text = b"".join(blob[offsets[i]:offsets[i + 1]] for i in tokens[2:]).decode("utf-8", "replace")
    print("tokens", tokens)
    print("text", text)


if __name__ == "__main__":
    main()
