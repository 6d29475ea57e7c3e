#pragma once

#include "RecordingInfo.h"
#include "platform/store/Value.h"

#include <QDateTime>
#include <QStringList>

#include <optional>

namespace quorvel {

// A recording kept in the recordings folder on this machine. Built in memory
// by capture, import, recovery and the folder scan; identified by `id` (the
// audio file's base name, or a fresh UUID text for imports and emergency
// copies). Equal when all thirteen fields are equal (tag order counts).
struct Recording
{
    QString id;
    std::optional<QString> chatId;
    QString fileName;
    std::optional<QString> chatTitle;
    QDateTime createdAt;
    double duration = 0; // seconds
    std::optional<qint64> fileSize;
    std::optional<QString> transcription;
    std::optional<QString> taskId;
    std::optional<QString> termId;
    std::optional<QString> lessonTitle;
    QStringList tags;
    std::optional<QString> notes;

    // Keys equal the field names; "id", "fileName", "createdAt", "duration"
    // and "tags" are required on reading, the optionals left out when none.
    store::Map encode() const;
    static Recording decode(const store::Map &data);

    RecordingInfo recordingInfo() const { return {id, fileName, duration}; }

    bool operator==(const Recording &) const = default;
};

size_t qHash(const Recording &recording, size_t seed = 0);

} // namespace quorvel
