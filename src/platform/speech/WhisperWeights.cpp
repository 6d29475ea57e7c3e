/*
 * Binds the named tensors of a model file to the fields of one WhisperWeights. Each expected shape
 * is worked out from the file's configuration, so a file whose tensors disagree with its own
 * header is refused. The first mismatch throws from the lookup, and the caller gets either a
 * complete set or none. The tensors stay in the file's mapping, which must therefore outlive the
 * weights.
 */
#include "WhisperWeights.h"

#include "WhisperModelFile.h"

namespace quorvel {

namespace {

// Builds the composite weights from a name prefix by adding the suffixes the file uses for their
// parts.
class Binder
{
public:
    Binder(const WhisperModelFile &file)
        : m_file(file)
        , m_width(file.config().modelWidth)
    {
    }

    WhisperWeights::Floats tensor(const QString &name, std::vector<qint64> shape) const
    {
        return m_file.floats(name, shape);
    }

    // Both the gain and the bias have one value per model column.
    WhisperWeights::Norm norm(const QString &prefix) const
    {
        return {tensor(prefix + QStringLiteral(".weight"), {m_width}),
                tensor(prefix + QStringLiteral(".bias"), {m_width})};
    }

    // Float weights are stored as [inputs, outputs], the transpose of the int8 layout in
    // `quantized`; swapping the sizes would fail the shape check unless they are equal.
    WhisperWeights::Linear linear(const QString &prefix, int inputs, int outputs) const
    {
        return {tensor(prefix + QStringLiteral(".weight"), {inputs, outputs}),
                tensor(prefix + QStringLiteral(".bias"), {outputs}), inputs, outputs};
    }

    // Int8 weights have one row per output, and a single scale serves the whole matrix.
    WhisperWeights::QuantizedLinear quantized(const QString &prefix, int inputs, int outputs) const
    {
        return {m_file.int8s(prefix + QStringLiteral(".weight"), {outputs, inputs}),
                tensor(prefix + QStringLiteral(".scale"), {1})[0], tensor(prefix + QStringLiteral(".bias"), {outputs}),
                inputs, outputs};
    }

    // A projection without a bias of its own (the key projection) gets the
    // zero bias the file stores for it, so all projections look alike.
    WhisperWeights::Linear projection(const QString &prefix) const { return linear(prefix, m_width, m_width); }

private:
    const WhisperModelFile &m_file;
    qint64 m_width;
};

} // namespace

WhisperWeights WhisperWeights::bind(const WhisperModelFile &file)
{
    const Binder bind(file);
    WhisperWeights w;
    w.config = file.config();
    const WhisperConfig &c = w.config;
    const int width = c.modelWidth;
    // The feed-forward layers widen each row fourfold, for example from 512 to 2048, and then
    // narrow it again.
    const int hidden = 4 * width;

    w.window = bind.tensor(QStringLiteral("frontend.window"), {c.fftSize});
    // A real transform of n samples has n / 2 + 1 distinct frequencies, so an `fftSize` of 400
    // needs 201 columns.
    w.melFilters = bind.tensor(QStringLiteral("frontend.mel_filters"), {c.melBins, c.fftSize / 2 + 1});
    w.conv1Weight = bind.tensor(QStringLiteral("encoder.conv1.weight"), {width, c.melBins, 3});
    w.conv1Bias = bind.tensor(QStringLiteral("encoder.conv1.bias"), {width});
    // Takes `width` channels because its input is the first convolution's output.
    w.conv2Weight = bind.tensor(QStringLiteral("encoder.conv2.weight"), {width, width, 3});
    w.conv2Bias = bind.tensor(QStringLiteral("encoder.conv2.bias"), {width});
    w.encoderPositions = bind.tensor(QStringLiteral("encoder.positions"), {c.audioContext, width});
    for (int i = 0; i < c.encoderLayers; ++i) {
        const QString p = QStringLiteral("encoder.layers.%1.").arg(i);
        // The values are matched to fields by position, so their order must follow the declaration
        // of the layer type.
        w.encoderLayers.push_back(
            {bind.norm(p + QStringLiteral("attn_ln")), bind.linear(p + QStringLiteral("attn.qkv"), width, 3 * width),
             bind.linear(p + QStringLiteral("attn.out"), width, width), bind.norm(p + QStringLiteral("mlp_ln")),
             bind.linear(p + QStringLiteral("fc1"), width, hidden),
             bind.linear(p + QStringLiteral("fc2"), hidden, width)});
    }
    w.encoderNorm = bind.norm(QStringLiteral("encoder.ln_post"));

    w.tokenEmbedding = bind.tensor(QStringLiteral("decoder.token_embedding"), {c.vocabularySize, width});
    w.decoderPositions = bind.tensor(QStringLiteral("decoder.positions"), {c.textContext, width});
    for (int i = 0; i < c.decoderLayers; ++i) {
        const QString p = QStringLiteral("decoder.layers.%1.").arg(i);
        // Only the cross-attention keys and values use float projections; the decoder computes
        // them once per window, while the int8 ones run at every step.
        w.decoderLayers.push_back(
            {bind.norm(p + QStringLiteral("attn_ln")), bind.quantized(p + QStringLiteral("attn.qkv"), width, 3 * width),
             bind.quantized(p + QStringLiteral("attn.out"), width, width), bind.norm(p + QStringLiteral("cross_ln")),
             bind.quantized(p + QStringLiteral("cross.q"), width, width),
             bind.projection(p + QStringLiteral("cross.k")), bind.projection(p + QStringLiteral("cross.v")),
             bind.quantized(p + QStringLiteral("cross.out"), width, width), bind.norm(p + QStringLiteral("mlp_ln")),
             bind.quantized(p + QStringLiteral("fc1"), width, hidden),
             bind.quantized(p + QStringLiteral("fc2"), hidden, width)});
    }
    w.decoderNorm = bind.norm(QStringLiteral("decoder.ln_post"));
    // Fetched directly because this matrix has no bias, which `quantized` would demand.
    w.logitsWeight = file.int8s(QStringLiteral("decoder.logits.weight"), {c.vocabularySize, width});
    w.logitsScale = bind.tensor(QStringLiteral("decoder.logits.scale"), {1})[0];
    return w;
}

} // namespace quorvel
