#pragma once

#include <QString>

#include <memory>

namespace quorvel {

// A regular file held open by its descriptor, for code that opens files
// only by path (FFmpeg, an upload) and does so later, after the file was
// checked: path() leads to the held descriptor (a link in a private folder
// of the app, under the file's own name so its type still shows, to
// /proc/self/fd/N), so whatever is read there is the file that was opened,
// even when its own name has meanwhile become a link or another file.
//
// Made by FileManager::openRegularFile. Shared: the descriptor and the
// link go with the last holder, after which the path leads nowhere (never
// to another file that got the same descriptor number).
class HeldFile
{
public:
    // Takes over `descriptor`, a regular file opened as `name`; throws
    // AppError when the private link cannot be made.
    HeldFile(int descriptor, const QString &name);
    ~HeldFile();
    HeldFile(const HeldFile &) = delete;
    HeldFile &operator=(const HeldFile &) = delete;

    // The name it was opened by.
    const QString &name() const { return m_name; }
    // A path that opens the held file, while this object lives.
    const QString &path() const { return m_path; }

private:
    int m_fd = -1;
    QString m_name;
    QString m_folder;
    QString m_path;
};

} // namespace quorvel
