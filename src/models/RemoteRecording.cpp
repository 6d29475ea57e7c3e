/*
 * Hashes a RemoteRecording over the same eleven fields its defaulted comparison uses, so equal
 * recordings hash alike; a field added to the struct should be added here too.
 */
#include "RemoteRecording.h"

#include "HashBuilder.h"

namespace quorvel {

size_t qHash(const RemoteRecording &recording, size_t seed)
{
    return HashBuilder(seed)
        .add(recording.id)
        .add(recording.chatId)
        .add(recording.chatTitle)
        .add(recording.fileName)
        .add(recording.duration)
        .add(recording.timestamp)
        .add(recording.transcription)
        .add(recording.summary)
        .add(recording.taskId)
        .add(recording.termId)
        .add(recording.fileSize)
        .result();
}

} // namespace quorvel
