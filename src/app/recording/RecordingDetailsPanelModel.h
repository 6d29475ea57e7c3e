#pragma once

#include "app/recording/RecordingDetailPart.h"

#include "models/JobTask.h"
#include "models/Term.h"
#include "models/User.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace quorvel {

class TaskManager;

// The details panel of the Summary tab (RecordingDetailsPanel.qml) and
// the group and term menus it shares with the window's "More" menu: the
// recording's group and term, who it is shared with, where its audio is
// (a document has none), the file's size, its date and how many analyses
// its chat holds.
//
// Picking a group is the library's work (the window hands the id on).
// Picking a term writes the group the recording has now together with the
// new term, so nothing written after it can bring the old term back; "None"
// clears the term. `termAssigned` then tells the window to refresh the
// library.
class RecordingDetailsPanelModel : public RecordingDetailPart
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString groupTitle READ groupTitle CONSTANT)
    Q_PROPERTY(QString groupSymbol READ groupSymbol CONSTANT)
    Q_PROPERTY(QString currentGroupId READ currentGroupId NOTIFY changed)
    Q_PROPERTY(QString groupName READ groupName NOTIFY changed)
    Q_PROPERTY(QVariantList groups READ groups NOTIFY changed)
    Q_PROPERTY(bool hasTerms READ hasTerms NOTIFY changed)
    Q_PROPERTY(QString termName READ termName NOTIFY changed)
    Q_PROPERTY(QVariantList terms READ terms NOTIFY changed)
    Q_PROPERTY(QString sharedWithText READ sharedWithText NOTIFY changed)
    Q_PROPERTY(bool hasChat READ hasChat NOTIFY changed)
    Q_PROPERTY(QString audioText READ audioText NOTIFY changed)
    Q_PROPERTY(QString fileSizeText READ fileSizeText NOTIFY changed)
    Q_PROPERTY(QString dateTitle READ dateTitle NOTIFY changed)
    Q_PROPERTY(QString recordedText READ recordedText NOTIFY changed)
    Q_PROPERTY(int analysisCount READ analysisCount NOTIFY changed)
public:
    explicit RecordingDetailsPanelModel(QObject *parent = nullptr);

    // The group noun in the singular and its symbol.
    static QString groupTitle();
    static QString groupSymbol();
    // The item's own group, else its cloud record's; empty for none.
    QString currentGroupId() const;
    // The name of the current group in the account's list; empty for none.
    QString groupName() const;
    // {id, name, checked} per group, in the account's order.
    QVariantList groups() const;
    bool hasTerms() const;
    QString termName() const;
    QVariantList terms() const;
    // Every participant of the bound room but the user and the assistant,
    // in the room's order, by profile name ("Unknown participant" while no
    // profile with a name is loaded), joined with ", "; empty when nobody
    // else takes part or no room is bound.
    QString sharedWithText() const;
    QStringList sharedWithNames() const;
    bool hasChat() const;
    // Where the audio is; empty for a document, which has none.
    QString audioText() const;
    // The cloud record's size when it has one, else the local file's; empty
    // when there is no size above 0.
    QString fileSizeText() const;
    // "Recorded", or "Imported" for a document.
    QString dateTitle() const;
    QString recordedText() const;
    // The chat's messages that are not the transcript.
    int analysisCount() const;

    // Files the recording under `termId` (empty: no term).
    Q_INVOKABLE void assignTerm(const QString &termId);

signals:
    // A term assignment ended (stored or not); the library should refresh.
    void termAssigned();

private:
    static QString participantName(const QList<User> &profiles, const QString &uid);
    TaskManager *taskManager() const;
    // Follows the session's groups and terms.
    void restart() override;
    std::optional<QString> currentTermId() const;
    QCoro::Task<> fileUnderTerm(std::optional<QString> termId);

    QPointer<TaskManager> m_followed;
};

} // namespace quorvel
