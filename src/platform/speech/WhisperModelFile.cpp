/*
 * Maps a model file and builds an index from tensor names to places in the mapping. The file
 * starts with 8 magic bytes and an 8-byte header length, followed by a JSON header that holds the
 * configuration and describes each tensor. The constructor does all the reading and checking of
 * the header; afterwards the object is only read. Lookups compare type and shape with what the
 * caller expects and return spans straight into the mapping, so these are valid only while the
 * object lives.
 */
#include "WhisperModelFile.h"

#include "platform/system/AppError.h"
#include "platform/system/ErrorDomains.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace quorvel {

namespace {

// The array also holds a terminating zero, so comparisons use `magicSize` and not its sizeof.
constexpr char magic[] = "QWHISPR1";
constexpr qint64 magicSize = 8;
constexpr qint64 prefixSize = magicSize + 8;

// Returns 0 for an unknown type, which `readHeader` takes as a reason to reject the tensor.
qint64 elementSize(const QString &type)
{
    if (type == QLatin1String("f32") || type == QLatin1String("i32"))
        return 4;
    if (type == QLatin1String("u8") || type == QLatin1String("i8"))
        return 1;
    return 0;
}

} // namespace

WhisperModelFile::WhisperModelFile(const QString &path)
    : m_path(path)
{
    m_descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (m_descriptor < 0)
        fail(QStringLiteral("the file cannot be opened"));
    struct stat status = {};
    // The fixed prefix of 16 bytes must exist, because `readHeader` reads it without a further
    // length check.
    if (::fstat(m_descriptor, &status) != 0 || status.st_size < prefixSize)
        fail(QStringLiteral("the file is too short"));
    m_size = status.st_size;
    void *mapped = ::mmap(nullptr, size_t(m_size), PROT_READ, MAP_SHARED, m_descriptor, 0);
    // mmap reports failure as MAP_FAILED, not as null, so `m_data` is set only after this check.
    if (mapped == MAP_FAILED)
        fail(QStringLiteral("the file cannot be mapped"));
    m_data = static_cast<const std::uint8_t *>(mapped);
    readHeader();
}

// Unmapping ends the life of every span handed out by the lookups.
WhisperModelFile::~WhisperModelFile()
{
    if (m_data)
        ::munmap(const_cast<std::uint8_t *>(m_data), size_t(m_size));
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

// Never returns, so callers can go on after a failed check without a return of their own.
void WhisperModelFile::fail(const QString &reason) const
{
    throw AppError(errorDomain::speechEngine, -1,
                   QStringLiteral("Cannot load speech model %1: %2").arg(QFileInfo(m_path).filePath(), reason));
}

void WhisperModelFile::readHeader()
{
    if (std::memcmp(m_data, magic, magicSize) != 0)
        fail(QStringLiteral("not a converted Whisper model"));
    quint64 headerSize = 0;
    // Copied bytewise rather than read through a cast pointer; the value is taken in the machine's
    // own byte order.
    std::memcpy(&headerSize, m_data + magicSize, sizeof headerSize);
    // Compared by subtraction so that a huge length cannot wrap around: a file of 1000 bytes
    // allows a header of at most 984.
    if (headerSize > quint64(m_size - prefixSize))
        fail(QStringLiteral("the header is damaged"));
    const QByteArray headerText(reinterpret_cast<const char *>(m_data + prefixSize), qsizetype(headerSize));
    QJsonParseError error;
    // If the top level is not an object, this yields an empty one, and the format check then fails
    // because a missing value reads as 0.
    const QJsonObject header = QJsonDocument::fromJson(headerText, &error).object();
    if (error.error != QJsonParseError::NoError || header.value(QStringLiteral("format")).toInt() != 1)
        fail(QStringLiteral("the header is damaged"));

    const QJsonObject config = header.value(QStringLiteral("config")).toObject();
    // Accepts only positive whole numbers that fit an int. A fraction or an oversized value falls
    // back to -1 and is refused like a missing one.
    const auto number = [&](const char *key) {
        const QJsonValue value = config.value(QLatin1String(key));
        if (!value.isDouble() || value.toInt(-1) <= 0)
            fail(QStringLiteral("the header lacks \"%1\"").arg(QLatin1String(key)));
        return value.toInt();
    };
    m_name = config.value(QStringLiteral("name")).toString();
    m_config.melBins = number("n_mels");
    m_config.fftSize = number("n_fft");
    m_config.hopLength = number("hop_length");
    m_config.sampleRate = number("sample_rate");
    m_config.audioContext = number("n_audio_ctx");
    m_config.textContext = number("n_text_ctx");
    m_config.modelWidth = number("d_model");
    m_config.heads = number("n_heads");
    m_config.encoderLayers = number("n_encoder_layers");
    m_config.decoderLayers = number("n_decoder_layers");
    m_config.vocabularySize = number("n_vocab");
    m_config.endOfText = number("eot");
    m_config.startOfTranscript = number("sot");
    m_config.startOfPrevious = number("start_of_prev");
    m_config.noSpeech = number("no_speech");
    m_config.noTimestamps = number("no_timestamps");
    m_config.timestampBegin = number("timestamp_begin");
    // Heads must divide the width evenly, as 8 divides 512 into heads of 64. `number` has already
    // ruled out zero heads, so the remainder is defined.
    if (m_config.modelWidth % m_config.heads != 0 || m_config.sampleRate != 16000
        || m_config.timestampBegin > m_config.vocabularySize || m_config.endOfText >= m_config.startOfTranscript)
        fail(QStringLiteral("the model's dimensions are inconsistent"));

    // A missing list leaves the index empty, and the first lookup then reports its tensor as
    // missing.
    for (const QJsonValue &entry : header.value(QStringLiteral("tensors")).toArray()) {
        const QJsonObject object = entry.toObject();
        Tensor tensor;
        tensor.type = object.value(QStringLiteral("dtype")).toString();
        // JSON numbers are doubles, exact for whole numbers up to 2^53. A missing offset becomes
        // -1 and fails the checks below.
        tensor.offset = qint64(object.value(QStringLiteral("offset")).toDouble(-1));
        tensor.size = qint64(object.value(QStringLiteral("bytes")).toDouble(-1));
        // Starts at 1, so a tensor without dimensions counts as a single element.
        qint64 elements = 1;
        for (const QJsonValue &dimension : object.value(QStringLiteral("shape")).toArray()) {
            tensor.shape.push_back(qint64(dimension.toDouble(-1)));
            elements *= std::max<qint64>(0, tensor.shape.back());
        }
        const qint64 width = elementSize(tensor.type);
        // The mapping begins on a page boundary, so an offset divisible by 4 makes the later casts
        // to float and int32 properly aligned.
        const bool aligned = tensor.offset % 4 == 0;
        // The offset is compared with the file size before the subtraction, which therefore cannot
        // go negative. An f32 tensor of [4, 3] needs 48 bytes, so in a file of 1000 bytes it may
        // start no later than 952.
        if (width == 0 || !aligned || tensor.offset < prefixSize || tensor.size != elements * width
            || tensor.offset > m_size || tensor.size > m_size - tensor.offset)
            fail(
                QStringLiteral("tensor %1 lies outside the file").arg(object.value(QStringLiteral("name")).toString()));
        // emplace keeps the first entry if a name occurs twice.
        m_tensors.emplace(object.value(QStringLiteral("name")).toString(), std::move(tensor));
    }
}

const WhisperModelFile::Tensor &WhisperModelFile::tensor(const QString &name, const QString &type) const
{
    const auto found = m_tensors.find(name);
    if (found == m_tensors.end())
        fail(QStringLiteral("tensor %1 is missing").arg(name));
    if (found->second.type != type)
        fail(QStringLiteral("tensor %1 has the wrong type").arg(name));
    return found->second;
}

// Shapes must match in order as well as in size: [2, 3] is refused where [3, 2] is expected,
// though both hold six elements.
std::span<const float> WhisperModelFile::floats(const QString &name, const std::vector<qint64> &shape) const
{
    const Tensor &found = tensor(name, QStringLiteral("f32"));
    if (found.shape != shape)
        fail(QStringLiteral("tensor %1 has the wrong shape").arg(name));
    return {reinterpret_cast<const float *>(m_data + found.offset), size_t(found.size / 4)};
}

std::span<const std::int32_t> WhisperModelFile::integers(const QString &name, const std::vector<qint64> &shape) const
{
    const Tensor &found = tensor(name, QStringLiteral("i32"));
    if (found.shape != shape)
        fail(QStringLiteral("tensor %1 has the wrong shape").arg(name));
    return {reinterpret_cast<const std::int32_t *>(m_data + found.offset), size_t(found.size / 4)};
}

std::span<const std::int8_t> WhisperModelFile::int8s(const QString &name, const std::vector<qint64> &shape) const
{
    const Tensor &found = tensor(name, QStringLiteral("i8"));
    if (found.shape != shape)
        fail(QStringLiteral("tensor %1 has the wrong shape").arg(name));
    // One byte per element, so the byte size is also the element count.
    return {reinterpret_cast<const std::int8_t *>(m_data + found.offset), size_t(found.size)};
}

// The caller gives no shape and learns the length from the span.
std::span<const std::uint8_t> WhisperModelFile::bytes(const QString &name) const
{
    const Tensor &found = tensor(name, QStringLiteral("u8"));
    if (found.shape.size() != 1)
        fail(QStringLiteral("tensor %1 has the wrong shape").arg(name));
    return {m_data + found.offset, size_t(found.size)};
}

} // namespace quorvel
