/*
 * Runs the text decoder on small batches of rows and keeps the keys and values of past tokens, so
 * that a step computes only the new ones. setAudio prepares the cross-attention for one window of
 * audio, start feeds the prompt into a cache all sequences share, and step reorders the sequences'
 * own caches before it adds one row to each. Both describe their rows in m_tokens, m_rowSequence
 * and m_rowPosition, which forward and the attention methods read. The work buffers and the
 * returned logits are members that the next call overwrites.
 */
#include "WhisperDecoder.h"

#include "RowOffset.h"

#include "WorkerTeam.h"
#include "platform/system/AppError.h"
#include "platform/system/ErrorDomains.h"

#include <cblas.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace quorvel {

namespace {

// Multiply-adds worth handing to another thread (a few microseconds): a
// decoding step is many small products, each shared out to the whole team.
constexpr long long workPerPart = 1 << 16;

// Rows whose cross-attention reads the keys and values together (all beams).
constexpr int crossRowBlock = 8;
// Audio frames per part of the cross-attention's key and value projections.
constexpr int crossProjectionBlock = 64;

int itemsPerPart(long long workPerItem)
{
    // For an output that costs 5 rows of 384 inputs, 65536 / 1920 gives 34 outputs per part. The
    // inner maximum avoids a division by zero, the outer one keeps a part from being empty when a
    // single item exceeds the budget.
    return int(std::max<long long>(1, workPerPart / std::max<long long>(1, workPerItem)));
}

AppError decoderError(const QString &message)
{
    return AppError(errorDomain::speechEngine, -1, message);
}

} // namespace

WhisperDecoder::WhisperDecoder(const WhisperWeights &weights, WorkerTeam &team, int maxSequences)
    : m_weights(weights)
    , m_config(weights.config)
    , m_team(team)
    , m_maxSequences(std::max(1, maxSequences))
    , m_crossKeys(std::size_t(weights.config.decoderLayers))
    , m_crossValues(std::size_t(weights.config.decoderLayers))
    , m_scores(std::size_t(team.size()))
{
    for (int layer = 0; layer < m_config.decoderLayers; ++layer) {
        m_crossKeys[std::size_t(layer)].resize(rowOffset(m_config.audioContext, m_config.modelWidth));
        m_crossValues[std::size_t(layer)].resize(rowOffset(m_config.audioContext, m_config.modelWidth));
    }
    // One scratch buffer per team member, so parts running at once do not share scores. It must
    // hold a full block of rows over the audio frames for crossAttention, and a single row over
    // the text context for selfAttention.
    for (auto &scores : m_scores)
        scores.resize(rowOffset(crossRowBlock, std::max(m_config.audioContext, m_config.textContext)));
    m_prompt = newCache();
}

// Uninitialised on purpose: only the rows in use are ever touched (and so
// take memory).
WhisperDecoder::Cache WhisperDecoder::newCache() const
{
    // Each layer has two consecutive blocks of [textContext, modelWidth], keys and then values.
    // With 4 layers, 448 positions and a width of 384 that makes 8 blocks of 172032 floats.
    return Cache(
        new float[std::size_t(m_config.decoderLayers) * 2 * rowOffset(m_config.textContext, m_config.modelWidth)]);
}

WhisperDecoder::Cache WhisperDecoder::spareCache()
{
    // A recycled cache still holds rows of an earlier sequence, so a row must be written before it
    // is read.
    if (m_spare.empty())
        return newCache();
    Cache cache = std::move(m_spare.back());
    m_spare.pop_back();
    return cache;
}

float *WhisperDecoder::keys(const Cache &cache, int layer) const
{
    // Layer 1 has its keys in block 2 and its values in block 3.
    return cache.get() + std::size_t(2 * layer) * rowOffset(m_config.textContext, m_config.modelWidth);
}

float *WhisperDecoder::values(const Cache &cache, int layer) const
{
    return keys(cache, layer) + rowOffset(m_config.textContext, m_config.modelWidth);
}

// `encoded` must hold audioContext rows of modelWidth floats. The projections depend on the audio
// alone, so they are computed once here and reused by every start() and step() on this window.
void WhisperDecoder::setAudio(std::span<const float> encoded)
{
    const int width = m_config.modelWidth;
    const int frames = m_config.audioContext;
    for (int layer = 0; layer < m_config.decoderLayers; ++layer) {
        const auto &weights = m_weights.decoderLayers[std::size_t(layer)];
        float *crossKeys = m_crossKeys[std::size_t(layer)].data();
        float *crossValues = m_crossValues[std::size_t(layer)].data();
        m_team.inBlocks(frames, crossProjectionBlock, [&](int begin, int end, int) {
            const float *input = encoded.data() + rowOffset(begin, width);
            // The keys of a block go through a local buffer because they are stored transposed:
            // with 1500 frames, channel 2 of frame 5 lands at 2 * 1500 + 5 = 3005. Blocks cover
            // different frames and so write different elements.
            std::vector<float> keys(rowOffset(end - begin, width));
            tensormath::linear(input, end - begin, weights.crossKey, keys.data());
            for (int f = begin; f < end; ++f)
                for (int c = 0; c < width; ++c)
                    crossKeys[rowOffset(c, frames) + std::size_t(f)] =
                        keys[rowOffset(f - begin, width) + std::size_t(c)];
            // The values keep one row per frame, the order in which crossAttention sums them, and
            // need no intermediate buffer.
            tensormath::linear(input, end - begin, weights.crossValue, crossValues + rowOffset(begin, width));
        });
    }
    // The cached text rows were computed against the previous audio; start() has to feed a prompt
    // again before the next step().
    m_promptLength = 0;
    m_generated = 0;
}

std::span<const float> WhisperDecoder::start(std::span<const int> prompt, int scored)
{
    if (prompt.empty() || int(prompt.size()) > m_config.textContext)
        throw decoderError(QStringLiteral("A prompt of %1 tokens does not fit the decoder").arg(prompt.size()));
    m_promptLength = 0;
    m_generated = 0;
    // The caches are kept for reuse, which saves allocating large buffers again for every prompt.
    m_spare.insert(m_spare.end(), std::make_move_iterator(m_sequences.begin()),
                   std::make_move_iterator(m_sequences.end()));
    m_sequences.clear();
    m_tokens.assign(prompt.begin(), prompt.end());
    // -1 marks a prompt row: its keys and values go to the shared m_prompt instead of a sequence's
    // own cache.
    m_rowSequence.assign(prompt.size(), -1);
    m_rowPosition.resize(prompt.size());
    for (std::size_t i = 0; i < prompt.size(); ++i)
        m_rowPosition[i] = int(i);
    // At least one row is scored, since the caller needs logits to choose the first token from,
    // and at most the whole prompt.
    const auto logits = forward(std::clamp(scored, 1, int(prompt.size())));
    // Set only once forward has returned: it throws on a token outside the vocabulary, and the
    // length then stays 0.
    m_promptLength = int(prompt.size());
    return logits;
}

std::span<const float> WhisperDecoder::step(std::span<const int> sources, std::span<const int> tokens)
{
    const int rows = int(tokens.size());
    if (rows < 1 || rows > m_maxSequences || sources.size() != tokens.size())
        throw decoderError(QStringLiteral("The decoder takes 1 to %1 sequences").arg(m_maxSequences));
    // Prompt and generated tokens share the positions: with a context of 448 and a prompt of 4,
    // 444 steps fit.
    if (m_promptLength + m_generated >= m_config.textContext)
        throw decoderError(QStringLiteral("The decoder's context is full"));
    // This has to come before forward, which takes m_sequences[r] as the history of row r and
    // appends to it.
    reorder(sources);
    m_tokens.assign(tokens.begin(), tokens.end());
    m_rowSequence.resize(std::size_t(rows));
    // All sequences have the same length, so their new tokens share one position.
    m_rowPosition.assign(std::size_t(rows), m_promptLength + m_generated);
    for (int r = 0; r < rows; ++r)
        m_rowSequence[std::size_t(r)] = r;
    const auto logits = forward(rows);
    // During forward, m_generated is the slot the new keys and values are written to, so it may
    // advance only afterwards.
    ++m_generated;
    return logits;
}

void WhisperDecoder::forEachSequence(int count, const std::function<void(int)> &work)
{
    m_team.run(
        count, [&](int index, int) { work(index); }, WorkerTeam::Priority::Urgent);
}

// Sequence i takes over the cache of sequences[sources[i]]: the first taker
// gets it as it is, every further one a copy of its generated rows.
void WhisperDecoder::reorder(std::span<const int> sources)
{
    // Before the first generated token only source 0 exists, the prompt itself. All sources are
    // checked before any cache moves, so a wrong one leaves the sequences as they were.
    const int previous = m_generated == 0 ? 1 : int(m_sequences.size());
    for (int source : sources)
        if (source < 0 || source >= previous)
            throw decoderError(QStringLiteral("Sequence %1 does not exist").arg(source));
    // The prompt's rows are in m_prompt, so there is nothing to copy here; only the number of
    // caches has to match the number of sequences.
    if (m_generated == 0) {
        // Nothing generated yet: every sequence is the bare prompt.
        while (m_sequences.size() < sources.size())
            m_sequences.push_back(spareCache());
        while (m_sequences.size() > sources.size()) {
            m_spare.push_back(std::move(m_sequences.back()));
            m_sequences.pop_back();
        }
        return;
    }
    std::vector<Cache> old = std::move(m_sequences);
    // The addresses are noted before the caches change owner. Moving a cache leaves its floats in
    // place, so these pointers still find the source rows when the copies are made.
    std::vector<const float *> origin(old.size());
    for (std::size_t i = 0; i < old.size(); ++i)
        origin[i] = old[i].get();
    m_sequences.clear();
    m_sequences.resize(sources.size());
    std::vector<std::size_t> copies;
    // With three old sequences and sources 0, 0, 2, sequence 0 takes over cache 0, sequence 1 is
    // noted for a copy, and sequence 2 takes over cache 2. Cache 1 is left over.
    for (std::size_t i = 0; i < sources.size(); ++i) {
        Cache &source = old[std::size_t(sources[i])];
        if (source)
            m_sequences[i] = std::move(source);
        else
            copies.push_back(i);
    }
    // Leftover caches go back before the copies are made, so that spareCache can hand them out at
    // once. A source to be copied already belongs to its first taker and therefore cannot turn up
    // as a destination.
    for (auto &unused : old)
        if (unused)
            m_spare.push_back(std::move(unused));
    // Only the filled rows at the head of each block are copied: after 10 tokens at a width of
    // 384, 3840 floats per block. The first taker has not appended its new row yet, so it still
    // matches what the others need.
    const std::size_t rows = rowOffset(m_generated, m_config.modelWidth);
    const std::size_t stride = rowOffset(m_config.textContext, m_config.modelWidth);
    for (std::size_t i : copies) {
        m_sequences[i] = spareCache();
        const float *from = origin[std::size_t(sources[i])];
        for (int part = 0; part < 2 * m_config.decoderLayers; ++part)
            std::copy_n(from + std::size_t(part) * stride, rows, m_sequences[i].get() + std::size_t(part) * stride);
    }
}

// Turns the rows described by the row members into logits for the last `scoredRows` of them. Every
// row passes through all layers, because later rows and later steps attend to its keys and values
// even when its own scores are not wanted.
std::span<const float> WhisperDecoder::forward(int scoredRows)
{
    const int rows = int(m_tokens.size());
    const int width = m_config.modelWidth;
    m_x.resize(rowOffset(rows, width));
    m_normed.resize(rowOffset(rows, width));
    m_qkv.resize(rowOffset(rows, 3 * width));
    m_attended.resize(rowOffset(rows, width));
    m_projected.resize(rowOffset(rows, width));
    m_hidden.resize(rowOffset(rows, 4 * width));
    for (int r = 0; r < rows; ++r) {
        // The token is an index into the embedding table, so its range is checked before the row
        // is read.
        const int token = m_tokens[std::size_t(r)];
        if (token < 0 || token >= m_config.vocabularySize)
            throw decoderError(QStringLiteral("Token %1 is outside the vocabulary").arg(token));
        const float *embedding = m_weights.tokenEmbedding.data() + rowOffset(token, width);
        const float *position = m_weights.decoderPositions.data() + rowOffset(m_rowPosition[std::size_t(r)], width);
        float *x = m_x.data() + rowOffset(r, width);
        for (int i = 0; i < width; ++i)
            x[i] = embedding[i] + position[i];
    }
    for (int index = 0; index < m_config.decoderLayers; ++index)
        layer(index, rows);

    // With a prompt of 5 tokens and 2 scored, first is 3 and only rows 3 and 4 go through the
    // product with the whole vocabulary.
    const int first = rows - scoredRows;
    tensormath::layerNorm(m_x.data() + rowOffset(first, width), scoredRows, width, m_weights.decoderNorm,
                          m_normed.data());
    m_quantized.assign(m_normed.data(), scoredRows, width);
    const int vocabulary = m_config.vocabularySize;
    m_logits.resize(rowOffset(scoredRows, vocabulary));
    // The split is over the vocabulary, not the rows, so even a single row gives work to the whole
    // team. Each part fills its own columns of every row of m_logits.
    share(vocabulary, (long long)scoredRows * width, [&](int begin, int end, int) {
        tensormath::int8Product(m_weights.logitsWeight.data(), m_weights.logitsScale, {}, begin, end, m_quantized,
                                m_logits.data(), vocabulary);
    });
    return m_logits;
}

// Runs self-attention, cross-attention and the feed-forward block in turn. Each normalises m_x
// into m_normed, leaves its result in m_projected and adds that to m_x, so the next one sees the
// sum. The work buffers are reused from block to block, which ties the calls to this order.
void WhisperDecoder::layer(int index, int rows)
{
    const auto &weights = m_weights.decoderLayers[std::size_t(index)];
    const int width = m_config.modelWidth;
    const std::ptrdiff_t count = std::ptrdiff_t(rows) * width;

    tensormath::layerNorm(m_x.data(), rows, width, weights.attentionNorm, m_normed.data());
    // One product gives query, key and value together, side by side in a row of 3 * width floats.
    project(m_normed.data(), rows, weights.qkv, m_qkv.data(), false);
    selfAttention(index, rows);
    project(m_attended.data(), rows, weights.attentionOut, m_projected.data(), false);
    tensormath::add(m_x.data(), m_projected.data(), count);

    tensormath::layerNorm(m_x.data(), rows, width, weights.crossNorm, m_normed.data());
    // From here m_qkv holds queries alone, with rows `width` apart instead of 3 * width;
    // crossAttention indexes it that way.
    project(m_normed.data(), rows, weights.crossQuery, m_qkv.data(), false);
    crossAttention(index, rows);
    project(m_attended.data(), rows, weights.crossOut, m_projected.data(), false);
    tensormath::add(m_x.data(), m_projected.data(), count);

    tensormath::layerNorm(m_x.data(), rows, width, weights.mlpNorm, m_normed.data());
    project(m_normed.data(), rows, weights.fc1, m_hidden.data(), true);
    project(m_hidden.data(), rows, weights.fc2, m_projected.data(), false);
    tensormath::add(m_x.data(), m_projected.data(), count);
}

// Splits [0, count) over the team, at least about `workPerPart` multiply-adds
// a part; a decoding step is what every later window waits for, so it goes
// before the encoding of windows ahead.
void WhisperDecoder::share(int count, long long workPerItem, const std::function<void(int, int, int)> &range)
{
    m_team.split(count, range, itemsPerPart(workPerItem), WorkerTeam::Priority::Urgent);
}

// y = x W + b (then GELU), the outputs split over the team.
void WhisperDecoder::project(const float *x, int rows, const WhisperWeights::QuantizedLinear &layer, float *y,
                             bool gelu)
{
    // The input is rounded once, before the split, and then only read by the parts. As m_quantized
    // is a member, one project call has to finish before the next begins.
    m_quantized.assign(x, rows, layer.inputs);
    share(layer.outputs, (long long)rows * layer.inputs, [&](int begin, int end, int) {
        tensormath::int8Product(layer.weight.data(), layer.scale, layer.bias, begin, end, m_quantized, y,
                                layer.outputs);
        // GELU works on each element alone, so a part can apply it to its own columns without
        // waiting for the others.
        if (gelu)
            for (int r = 0; r < rows; ++r)
                tensormath::gelu(y + rowOffset(r, layer.outputs) + std::size_t(begin), end - begin);
    });
}

// Stores each row's key and value, then attends row by row and head by
// head: a prompt row to the prompt up to itself, a sequence's row to the
// whole prompt and the sequence's generated rows up to itself.
void WhisperDecoder::selfAttention(int layer, int rows)
{
    const int width = m_config.modelWidth;
    const int headWidth = m_config.headWidth();
    const float scale = 1.0f / std::sqrt(float(headWidth));
    // All keys and values are stored before any attention starts, because a row attends to itself
    // and a prompt row also to earlier rows, which another thread may be handling.
    for (int r = 0; r < rows; ++r) {
        const int sequence = m_rowSequence[std::size_t(r)];
        const Cache &cache = sequence < 0 ? m_prompt : m_sequences[std::size_t(sequence)];
        // A sequence's cache starts after the prompt: with a prompt of 4 and 2 generated tokens,
        // the new token has position 6 but slot 2.
        const int slot = sequence < 0 ? m_rowPosition[std::size_t(r)] : m_generated;
        const float *qkv = m_qkv.data() + rowOffset(r, 3 * width);
        std::copy_n(qkv + width, width, keys(cache, layer) + rowOffset(slot, width));
        std::copy_n(qkv + 2 * width, width, values(cache, layer) + rowOffset(slot, width));
    }
    // An upper bound on the rows attended to, used only to size the parts. The factor 2 counts the
    // scores and the weighted sum.
    const long long longest = m_promptLength + m_generated + rows;
    share(rows * m_config.heads, 2 * longest * headWidth, [&](int first, int last, int member) {
        for (int part = first; part < last; ++part) {
            // A part is one head of one row. With 6 heads of width 64, part 13 is row 2, head 1,
            // which starts at channel 64.
            const int r = part / m_config.heads;
            const std::size_t offset = std::size_t((part % m_config.heads) * headWidth);
            const int sequence = m_rowSequence[std::size_t(r)];
            // A prompt row at position p sees p + 1 rows, which keeps it from looking ahead
            // without a mask; a generated row sees the whole prompt.
            const int promptRows = sequence < 0 ? m_rowPosition[std::size_t(r)] + 1 : m_promptLength;
            const int ownRows = sequence < 0 ? 0 : m_generated + 1;
            const float *query = m_qkv.data() + rowOffset(r, 3 * width) + offset;
            float *scores = m_scores[std::size_t(member)].data();
            float *out = m_attended.data() + rowOffset(r, width) + offset;
            // The offset and the row stride of `width` pick this head's columns out of the full
            // rows, so nothing is copied. The scale is applied in the same product, 0.125 for a
            // head width of 64.
            cblas_sgemv(CblasRowMajor, CblasNoTrans, promptRows, headWidth, scale, keys(m_prompt, layer) + offset,
                        width, query, 1, 0.0f, scores, 1);
            if (ownRows > 0) {
                const Cache &own = m_sequences[std::size_t(sequence)];
                // These scores follow directly behind the prompt's, so that one softmax spans both
                // parts of the history.
                cblas_sgemv(CblasRowMajor, CblasNoTrans, ownRows, headWidth, scale, keys(own, layer) + offset, width,
                            query, 1, 0.0f, scores + promptRows, 1);
            }
            tensormath::softmax(scores, promptRows + ownRows);
            cblas_sgemv(CblasRowMajor, CblasTrans, promptRows, headWidth, 1.0f, values(m_prompt, layer) + offset, width,
                        scores, 1, 0.0f, out, 1);
            // The prompt's product overwrote `out` with a beta of 0; this one adds to it with a
            // beta of 1, so the order of the two matters.
            if (ownRows > 0) {
                const Cache &own = m_sequences[std::size_t(sequence)];
                cblas_sgemv(CblasRowMajor, CblasTrans, ownRows, headWidth, 1.0f, values(own, layer) + offset, width,
                            scores + promptRows, 1, 1.0f, out, 1);
            }
        }
    });
}

// Head by head and block of rows: the rows of a block (the beams of a step)
// read the head's keys (stored transposed, a row per channel) once, one
// channel at a time, and then its values.
void WhisperDecoder::crossAttention(int layer, int rows)
{
    const int width = m_config.modelWidth;
    const int headWidth = m_config.headWidth();
    const int frames = m_config.audioContext;
    const float scale = 1.0f / std::sqrt(float(headWidth));
    const float *crossKeys = m_crossKeys[std::size_t(layer)].data();
    const float *crossValues = m_crossValues[std::size_t(layer)].data();
    // Rounded up, so 20 rows make blocks of 8, 8 and 4. The work estimate below assumes full
    // blocks.
    const int blocks = (rows + crossRowBlock - 1) / crossRowBlock;
    share(blocks * m_config.heads, 2LL * crossRowBlock * frames * headWidth, [&](int first, int last, int member) {
        for (int part = first; part < last; ++part) {
            const int begin = (part / m_config.heads) * crossRowBlock;
            const int count = std::min(crossRowBlock, rows - begin);
            const int offset = (part % m_config.heads) * headWidth;
            float *scores = m_scores[std::size_t(member)].data();
            // The products below add to the scores, and the buffer still holds those of an earlier
            // part.
            std::fill_n(scores, rowOffset(count, frames), 0.0f);
            // The dot products are built up channel by channel: each pass adds query[d] * key[d]
            // for all frames at once. A channel is contiguous in the transposed keys and is used
            // for every row of the block before the next is read.
            for (int d = 0; d < headWidth; ++d) {
                const float *channel = crossKeys + rowOffset(offset + d, frames);
                for (int r = 0; r < count; ++r)
                    cblas_saxpy(frames, scale * m_qkv[rowOffset(begin + r, width) + std::size_t(offset + d)], channel,
                                1, scores + rowOffset(r, frames), 1);
            }
            for (int r = 0; r < count; ++r) {
                // Each row gets its own softmax over all frames, as the text may attend to any
                // part of the audio.
                tensormath::softmax(scores + rowOffset(r, frames), frames);
                // The transposed product sums the frames' values weighted by the scores. Its beta
                // of 0 overwrites what self-attention left in m_attended, and each part writes
                // only its own rows and head.
                cblas_sgemv(CblasRowMajor, CblasTrans, frames, headWidth, 1.0f, crossValues + offset, width,
                            scores + rowOffset(r, frames), 1, 0.0f,
                            m_attended.data() + rowOffset(begin + r, width) + std::size_t(offset), 1);
            }
        }
    });
}

} // namespace quorvel
