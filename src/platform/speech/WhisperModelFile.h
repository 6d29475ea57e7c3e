#pragma once

#include "WhisperConfig.h"

#include "platform/system/Paths.h"

#include <QString>

#include <cstdint>
#include <map>
#include <span>
#include <vector>

namespace quorvel {

// A converted Whisper model: one flat file (written by
// tools/convert-whisper-model) that is memory-mapped read-only, so weights
// are paged in on use and shared between engines. The header is checked
// against the file: every tensor must lie inside it with the size its shape
// and type give. A missing, truncated or otherwise damaged file is an
// AppError (domain "SpeechEngine"), never a crash.
class WhisperModelFile
{
public:
    static constexpr const char *fileName = Paths::modelFileName;

    explicit WhisperModelFile(const QString &path);
    ~WhisperModelFile();
    WhisperModelFile(const WhisperModelFile &) = delete;
    WhisperModelFile &operator=(const WhisperModelFile &) = delete;

    const WhisperConfig &config() const { return m_config; }
    const QString &modelName() const { return m_name; }

    // The tensor called `name`, which must have exactly `shape`.
    std::span<const float> floats(const QString &name, const std::vector<qint64> &shape) const;
    std::span<const std::int32_t> integers(const QString &name, const std::vector<qint64> &shape) const;
    std::span<const std::int8_t> int8s(const QString &name, const std::vector<qint64> &shape) const;
    // A one-dimensional byte tensor of any length.
    std::span<const std::uint8_t> bytes(const QString &name) const;

private:
    struct Tensor
    {
        QString type;
        std::vector<qint64> shape;
        qint64 offset = 0;
        qint64 size = 0;
    };

    void readHeader();
    const Tensor &tensor(const QString &name, const QString &type) const;
    [[noreturn]] void fail(const QString &reason) const;

    QString m_path;
    int m_descriptor = -1;
    const std::uint8_t *m_data = nullptr;
    qint64 m_size = 0;
    WhisperConfig m_config;
    QString m_name;
    std::map<QString, Tensor> m_tensors;
};

} // namespace quorvel
