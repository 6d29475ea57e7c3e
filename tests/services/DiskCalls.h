#pragma once

#include <QString>
#include <QStringList>

namespace quorvel::test {

// Records this process's calls to fdatasync, fsync and rename that touch
// paths under one folder, while it lives, as "fdatasync <path>",
// "fsync <path>" and "rename <from> <to>" with the paths relative to the
// folder ("." for the folder itself). The test program defines those three
// functions, so every call reaches the recording on its way to the C
// library: the order of syncs and renames can be checked, which the files
// alone never show. One at a time.
class DiskCalls
{
public:
    explicit DiskCalls(QString folder);
    ~DiskCalls();
    DiskCalls(const DiskCalls &) = delete;
    DiskCalls &operator=(const DiskCalls &) = delete;

    QStringList calls() const;
};

} // namespace quorvel::test
