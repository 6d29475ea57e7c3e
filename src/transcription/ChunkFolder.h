#pragma once

#include <QString>

namespace quorvel {

// The folder of one chunked run's chunk files: `AudioChunks-<UUID>` in the
// user's caches folder, tagged with a CACHEDIR.TAG so that backup tools
// skip it. The run removes it, with whatever is left in it, when it ends.
// A run that never ended (a kill, a crash, a power cut) cannot: its OWNER
// file names the process that made it and the recording's audio file, so
// the next start removes the folders of processes that are gone, and
// deleting a recording removes those of its file.
class ChunkFolder
{
public:
    // A new folder for a run of the audio file named `audioFileName`.
    // Throws AppError (domain "FileSystem") when it cannot be made.
    static QString create(const QString &audioFileName = QString());
    // The caches folder the chunk folders are made in.
    static QString parentFolder();
    // A new chunk file's path in `folder`: chunk_<UUID>.m4a.
    static QString chunkFile(const QString &folder);
    // Removes the folder and everything in it; failures are ignored.
    static void remove(const QString &folder);
    // Removes the folders no running process owns: those of processes that
    // are gone, and those without an owner (made by an earlier version, or
    // whose owner was never written) not changed for a minute. At start.
    static void removeLeftovers();
    // Removes the folders this process made: at exit, when a run still
    // under way (Quit during a run) will never end to remove its own.
    static void removeOwn();
    // Removes the folders of runs of the audio file `audioFileName`.
    static void removeOfRecording(const QString &audioFileName);
};

} // namespace quorvel
