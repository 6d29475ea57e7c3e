#pragma once

#include <QString>

namespace quorvel {

// The folder of one chunked run's chunk files: `AudioChunks-<UUID>` in the
// user's caches folder, tagged with a CACHEDIR.TAG so that backup tools
// skip it. The run removes it, with whatever is left in it, when it ends.
class ChunkFolder
{
public:
    // Throws AppError (domain "FileSystem") when it cannot be made.
    static QString create();
    // The caches folder the chunk folders are made in.
    static QString parentFolder();
    // A new chunk file's path in `folder`: chunk_<UUID>.m4a.
    static QString chunkFile(const QString &folder);
    // Removes the folder and everything in it; failures are ignored.
    static void remove(const QString &folder);
};

} // namespace quorvel
