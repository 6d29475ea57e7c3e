#pragma once

#include "models/Recording.h"
#include "models/RecordingSource.h"
#include "models/RemoteRecording.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

namespace quorvel {

// The library list the library window shows: the local recordings and the
// recordings of the user's chat rooms merged by LibraryMerge into one item
// per recording id, newest first. Main thread only.
class MergedLibrary : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Replaced whole by every rebuild.
    const QList<RecordingSource> &recordingSources() const { return m_recordingSources; }

    // Rebuilds the list from `local`, `remote` and the files in `folder`,
    // and logs the counts. Sends recordingSourcesChanged every time: items
    // are equal by id alone, so a list with a new title or group would
    // otherwise look unchanged.
    void rebuild(const QList<Recording> &local, const QList<RemoteRecording> &remote, const QString &folder);

    // The names in `folder`; when it cannot be listed every local recording
    // counts as present, so a passing fault does not swap the local items
    // for cloud ones.
    static QSet<QString> presentFileNames(const QString &folder, const QList<Recording> &local);

signals:
    void recordingSourcesChanged();

private:
    QList<RecordingSource> m_recordingSources;
};

} // namespace quorvel
