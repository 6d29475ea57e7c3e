#include "ViewCatalog.h"

#include "ai/MessageFanOut.h"
#include "ai/ModelPreferenceManager.h"
#include "ai/ReplyOutbox.h"
#include "app/askai/AnalysisWindowModel.h"
#include "app/export/ExportSheetModel.h"
#include "app/groups/ScheduleSheetModel.h"
#include "app/library/LibraryViewModel.h"
#include "app/library/RecordingListModel.h"
#include "app/recording/PlayerBarModel.h"
#include "app/recording/RecordingDetailBox.h"
#include "app/recording/RecordingTourModel.h"
#include "app/recording/TranscriptTabModel.h"
#include "app/sharing/ShareContactListModel.h"
#include "app/sharing/ShareRecordingViewModel.h"
#include "app/shell/AppServices.h"
#include "app/signin/LegalLinksModel.h"
#include "models/ChatRoom.h"
#include "models/Edition.h"
#include "models/Message.h"
#include "models/NotificationNames.h"
#include "models/StorePaths.h"
#include "models/Term.h"
#include "models/TranscriptionModel.h"
#include "models/TranscriptionSettings.h"
#include "models/User.h"
#include "platform/providers/ProviderSettings.h"
#include "platform/secrets/OwnerOnlyIniFile.h"
#include "platform/store/DocumentStore.h"
#include "platform/store/SqliteConnection.h"
#include "platform/system/Environment.h"
#include "platform/system/NotificationCenter.h"
#include "services/AccountSession.h"
#include "services/ActionItemService.h"
#include "services/AudioPlayer.h"
#include "services/AuthService.h"
#include "services/RecordingManager.h"
#include "services/SessionManager.h"
#include "services/TaskManager.h"
#include "services/UserService.h"
#include "workflows/RecordingWork.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlListReference>
#include <QQuickItem>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <qcorotask.h>

#include <algorithm>
#include <memory>
#include <span>

namespace quorvel::screenshot {

namespace {
AppServices *currentServices = nullptr;

AppServices &services()
{
    Q_ASSERT(currentServices);
    return *currentServices;
}
} // namespace

void useServices(AppServices *services)
{
    currentServices = services;
}

namespace {

constexpr auto fixtureEmail = "ada@example.org";
constexpr auto fixturePassword = "analytical";
constexpr auto fixtureName = "Ada Lovelace";

// Runs a task of the application to completion (the tool has no other work).
template<typename T>
void finish(QCoro::Task<T> task)
{
    bool finished = false;
    QEventLoop loop;
    auto wrapper = [&]() -> QCoro::Task<> {
        try {
            co_await std::move(task);
        } catch (const std::exception &) {
            // A failing fixture shows as missing state in the picture.
        }
        finished = true;
        loop.quit();
    };
    auto running = wrapper();
    if (!finished)
        loop.exec();
}

// A real account (and profile) in the tool's temporary data folder.
void registerFixtureAccount()
{
    finish(services().auth().createAccount(QString::fromLatin1(fixtureEmail), QString::fromLatin1(fixturePassword),
                                           QString::fromLatin1(fixtureName), QString()));
}

QObject *viewState(QQuickItem *root)
{
    return root->property("view").value<QObject *>();
}

// The value of a command-line option such as "fixture" or "mode"; empty when not given.
QString optionOf(const FixtureOptions &options, const char *name)
{
    const auto found = options.find(QString::fromLatin1(name));
    return found == options.end() ? QString() : found->second;
}

void prepareAuthView(QQuickItem *root, const FixtureOptions &options)
{
    QObject *view = viewState(root);
    const QString mode = optionOf(options, "mode");
    const QString fixture = optionOf(options, "fixture");
    // As the mode switch does: the create-account form starts in "Full name".
    if (mode == QLatin1String("register"))
        QMetaObject::invokeMethod(view, "toggleMode");
    if (fixture == QLatin1String("filled") || fixture == QLatin1String("wrong-password")
        || fixture == QLatin1String("email-taken") || fixture == QLatin1String("short-password")) {
        view->setProperty("email", QString::fromLatin1(fixtureEmail));
        view->setProperty("password", QString::fromLatin1(fixturePassword));
        view->setProperty("fullName", QString::fromLatin1(fixtureName));
    }
    if (fixture == QLatin1String("short-password"))
        view->setProperty("password", QStringLiteral("anal"));
    // As a build that sets the editions' web pages shows it.
    if (fixture == QLatin1String("edition-page"))
        root->setProperty("appStoreURL",
                          QUrl(isLectureEdition() ? QStringLiteral("https://velmont.com/lectorix/")
                                                  : QStringLiteral("https://velmont.com/quorvel/")));
    if (fixture == QLatin1String("wrong-password")) {
        registerFixtureAccount();
        services().auth().signOut();
        finish(services().auth().signIn(QString::fromLatin1(fixtureEmail), QStringLiteral("not the password")));
    } else if (fixture == QLatin1String("email-taken")) {
        registerFixtureAccount();
        services().auth().signOut();
        finish(services().auth().createAccount(QString::fromLatin1(fixtureEmail), QString::fromLatin1(fixturePassword),
                                               QString::fromLatin1(fixtureName), QString()));
    }
}

// With --fixture no-browser, the privacy policy link was opened on a
// computer where no web browser could be started.
void prepareLegalLinks(QQuickItem *root, const FixtureOptions &options)
{
    if (optionOf(options, "fixture") != QLatin1String("no-browser"))
        return;
    auto *links = qobject_cast<LegalLinksModel *>(viewState(root));
    links->setUrlOpener([](const QUrl &) { return false; });
    links->open(links->privacyPolicyUrl());
}

void prepareSignedIn(QQuickItem *, const FixtureOptions &)
{
    registerFixtureAccount();
}

// A silent recording of `seconds` (1 kHz mono WAV: only its length shows) at
// `path`, by default in the documents folder.
QString writeSilentRecording(int seconds, QString path = {})
{
    if (path.isEmpty())
        path = Environment::current().paths().documentsFolder() + QStringLiteral("/recording.wav");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return path;
    constexpr quint32 rate = 1000;
    const quint32 dataBytes = quint32(seconds) * rate * 2;
    QDataStream out(&file);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + dataBytes);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << rate << rate * 2 << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << dataBytes;
    file.write(QByteArray(qsizetype(dataBytes), '\0'));
    return path;
}

// A player with a recording of 29:14 at 12:34, the rate 1.25 chosen.
void preparePlayerBar(QQuickItem *root, const FixtureOptions &)
{
    auto *player = new AudioPlayer(services().notifications(), nullptr, root);
    // The file is probed on the thread pool: the position is set once the
    // set-up, which starts at 0, is over.
    QObject::connect(
        player, &AudioPlayer::isReadyChanged, player,
        [player] {
            if (player->isReady())
                player->seek(754);
        },
        Qt::QueuedConnection);
    player->setupAudio(QUrl::fromLocalFile(writeSilentRecording(1754)), false);
    root->setProperty("player", QVariant::fromValue(player));
    if (auto *bar = qobject_cast<PlayerBarModel *>(root->property("playback").value<QObject *>()))
        bar->chooseRate(2);
}

// The Account tab of the fixture account, or signed out, or with one of its
// dialogs open.
void prepareAccountSettings(QQuickItem *root, const FixtureOptions &options)
{
    const QString fixture = optionOf(options, "fixture");
    if (fixture == QLatin1String("signed-out"))
        return;
    registerFixtureAccount();
    QObject *view = viewState(root);
    if (fixture == QLatin1String("confirm-sign-out"))
        view->setProperty("confirmSignOut", true);
    else if (fixture == QLatin1String("confirm-delete"))
        view->setProperty("confirmDelete", true);
}

// The settings window of the fixture account on its Account tab or, with
// --mode models, on its Models tab: --fixture chosen stores a model and a
// transcription service other than the defaults; ai-menu and
// transcription-menu open that picker's menu.
void prepareSettingsView(QQuickItem *root, const FixtureOptions &options)
{
    registerFixtureAccount();
    if (optionOf(options, "mode") != QLatin1String("models"))
        return;
    root->setProperty("currentTab", 1);
    const QString fixture = optionOf(options, "fixture");
    if (fixture == QLatin1String("chosen")) {
        services().modelPreferences().setSelectedModelId(QStringLiteral("claude-sonnet-5-5"));
        services().transcriptionSettings().setSelectedModel(rawValue(TranscriptionModel::groqWhisperV3Turbo));
    }
    const char *picker = fixture == QLatin1String("ai-menu") ? "llmModelPicker"
        : fixture == QLatin1String("transcription-menu")     ? "transcriptionModelPicker"
                                                             : nullptr;
    if (picker)
        QMetaObject::invokeMethod(root->findChild<QQuickItem *>(QLatin1String(picker)), "openMenu");
}

// The fixture account's one group, created through its session's group
// store; its id once the live list has it, none when it did not arrive in time.
std::optional<QString> createFixtureGroup(TaskManager &groups)
{
    JobTask task;
    task.name = isLectureEdition() ? QStringLiteral("Linear Algebra") : QStringLiteral("Product Launch");
    task.createdAt = QDateTime::currentDateTime();
    task.updatedAt = task.createdAt;
    finish(groups.addTask(task));
    if (groups.tasks().isEmpty()) {
        // The live list brings the group a moment after its write.
        QEventLoop loop;
        QObject::connect(&groups, &TaskManager::tasksChanged, &loop, &QEventLoop::quit);
        QTimer::singleShot(2000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return groups.tasks().isEmpty() ? std::nullopt : groups.tasks().constFirst().id;
}

// Gives `root` the values of the list's first row, as a list delegate binds
// the roles it has properties for.
void showFirstRow(QQuickItem *root, const RecordingListModel &list)
{
    const QHash<int, QByteArray> names = list.roleNames();
    for (auto name = names.begin(); name != names.end(); ++name) {
        if (root->metaObject()->indexOfProperty(name.value()) >= 0)
            root->setProperty(name.value(), list.data(list.index(0), name.key()));
    }
}

// One library row: --mode local (titled, with a summary from its cloud copy
// and a group), cloud (a cloud-only recording without title or summary: the
// date stands in) or document (a study document).
void prepareRecordingRow(QQuickItem *root, const FixtureOptions &options)
{
    RecordingListModel list;
    const QString mode = optionOf(options, "mode");
    const QDateTime created(QDate(2026, 11, 24), QTime(14, 30));
    if (mode == QLatin1String("document")) {
        Document document;
        document.id = QStringLiteral("doc-1");
        document.fileName = QStringLiteral("Chapter 4 - Eigenvalues.pdf");
        document.chatTitle = QStringLiteral("Eigenvalues and Eigenvectors");
        document.timestamp = store::Timestamp::fromDateTime(created);
        list.setItems({RecordingSource::document(document)}, {});
        showFirstRow(root, list);
        return;
    }
    RemoteRecording cloud;
    cloud.id = QStringLiteral("1764000000");
    cloud.chatId = QStringLiteral("chat-1");
    cloud.fileName = QStringLiteral("1764000000.m4a");
    cloud.duration = 1754;
    cloud.timestamp = store::Timestamp::fromDateTime(created);
    if (mode == QLatin1String("cloud")) {
        list.setItems({RecordingSource::remote(cloud)}, {});
        showFirstRow(root, list);
        return;
    }
    registerFixtureAccount();
    finish(services().users().fetchUser());
    AccountSession *session = services().sessions().session();
    Recording local;
    local.id = cloud.id;
    local.fileName = cloud.fileName;
    local.chatTitle = QStringLiteral("Quarterly planning with the design team");
    local.createdAt = created;
    local.duration = 3725;
    local.taskId = session ? createFixtureGroup(*session->taskManager()) : std::nullopt;
    cloud.summary = QStringLiteral("The team agreed to ship the new onboarding flow in March and to move the "
                                   "pricing review to the next quarter, pending the survey results.");
    list.setSession(session);
    list.setItems({RecordingSource::local(local)}, RemoteRecordingLookup({{cloud.id, cloud}}, {}));
    showFirstRow(root, list);
}

// A swipe row over a library row with the actions edit, star (not enabled,
// so left out) and delete: --mode leading opens it from the leading edge,
// --fixture open shows it pushed open.
void prepareSwipeRow(QQuickItem *root, const FixtureOptions &options)
{
    QQmlEngine *engine = qmlEngine(root);
    const bool leading = optionOf(options, "mode") == QLatin1String("leading");
    root->setProperty("edge", leading ? 0 : 1); // LazySwipeAction.Leading, .Trailing
    root->setProperty("buttonWidth", 72);

    QQmlComponent actionComponent(engine, QUrl(QStringLiteral("qrc:/Quorvel/components/SwipeAction.qml")));
    QQmlListReference actions(root, "actions");
    const struct
    {
        const char *icon;
        const char *tint;
        bool isEnabled;
    } specs[] = {{"pencil", "#0a84ff", true}, {"star.fill", "#ff9f0a", false}, {"trash", "#ff3b30", true}};
    for (const auto &spec : specs) {
        QObject *action = actionComponent.createWithInitialProperties(
            {{QStringLiteral("icon"), QString::fromLatin1(spec.icon)},
             {QStringLiteral("tint"), QColor(QString::fromLatin1(spec.tint))},
             {QStringLiteral("isEnabled"), spec.isEnabled}});
        action->setParent(root);
        actions.append(action);
    }

    QQmlComponent rowComponent(engine, QUrl(QStringLiteral("qrc:/Quorvel/library/RecordingRow.qml")));
    auto *content = qobject_cast<QQuickItem *>(rowComponent.create());
    content->setParent(root);
    QQmlListReference(root, "content").append(content);
    content->setPosition(QPointF(16, 10));
    content->setSize(QSizeF(root->width() - 32, root->height() - 20));
    RemoteRecording cloud;
    cloud.id = QStringLiteral("1764000000");
    cloud.chatId = QStringLiteral("chat-1");
    cloud.fileName = QStringLiteral("1764000000.m4a");
    cloud.chatTitle = isLectureEdition() ? QStringLiteral("Linear Algebra, lecture 7") : QStringLiteral("Weekly sync");
    cloud.duration = 1754;
    cloud.timestamp = store::Timestamp::fromDateTime(QDateTime(QDate(2026, 11, 24), QTime(14, 30)));
    RecordingListModel list;
    list.setItems({RecordingSource::remote(cloud)}, {});
    showFirstRow(content, list);

    if (optionOf(options, "fixture") == QLatin1String("open"))
        root->findChild<QQuickItem *>(QStringLiteral("swipeScrollView"))
            ->setProperty("contentX", root->property("openOffset"));
}

// An action item of the screenshot fixtures.
struct FixtureActionItem
{
    const char *meeting;
    const char *lectureText;
    const char *assignee;
    int dueInDays;
    bool done;
    std::optional<ActionItemPriority> priority = std::nullopt;
};

// The library's recordings, newest first.
const struct
{
    const char *id;
    const char *meetingTitle;
    const char *lectureTitle;
    int seconds;
} libraryRecordings[] = {
    {"1765886400", "Weekly product sync", "Linear Algebra: eigenvalues", 1925},
    {"1765800000", "Customer interview: Northwind", "Organic Chemistry: reaction rates", 2710},
    {"1765713600", "Design review: onboarding", "Study group: exam preparation", 1508},
};

void showLibraryActionItems(QQuickItem *root, LibraryViewModel &view, AccountSession &session, bool allItems);
void showStoreBusy(QQuickItem *root, LibraryViewModel &view);
void showGroupSheets(QQuickItem *root, const QString &fixture, const QString &groupId);

// The library window of the fixture account: --fixture empty shows no
// recordings; otherwise three recordings (one filed under the fixture group)
// with the second selected, and with no-results a search that finds none,
// drop the drop overlay, confirm-delete and confirm-delete-group a
// confirmation, group-menu, new-group-* and schedule-* the group's menu and
// sheets (see showGroupSheets), action-items the "Action Items" entry with items of two
// recordings and of one without a title (action-items-all: every item,
// action-items-empty: no items), store-busy the notice of a store another
// program holds.
void prepareLibraryView(QQuickItem *root, const FixtureOptions &options)
{
    registerFixtureAccount();
    finish(services().users().fetchUser());
    AccountSession *session = services().sessions().session();
    root->setProperty("session", QVariant::fromValue(session));
    auto *view = qobject_cast<LibraryViewModel *>(viewState(root));
    const QString fixture = optionOf(options, "fixture");
    if (!view || !session || fixture == QLatin1String("empty"))
        return;

    const auto &recordings = libraryRecordings;
    RecordingManager &manager = services().recordings();
    for (const auto &recording : recordings)
        writeSilentRecording(recording.seconds,
                             manager.recordingsFolder() + QLatin1Char('/') + QLatin1String(recording.id) + ".wav");
    finish(manager.refreshRecordings(false, true));
    for (const auto &recording : recordings)
        manager.updateRecordingInfo(
            QLatin1String(recording.id), std::nullopt,
            QString::fromUtf8(isLectureEdition() ? recording.lectureTitle : recording.meetingTitle));
    const std::optional<QString> group = createFixtureGroup(*session->taskManager());
    manager.updateRecordingMetadata(QLatin1String(recordings[0].id), group, std::nullopt);
    view->setSelection(QLatin1String(recordings[1].id));

    if (fixture == QLatin1String("no-results"))
        view->setSearchText(QStringLiteral("zebra crossing"));
    else if (fixture == QLatin1String("drop"))
        view->setIsDropTargeted(true);
    else if (fixture == QLatin1String("confirm-delete"))
        view->requestDelete(QLatin1String(recordings[1].id));
    else if (fixture == QLatin1String("confirm-delete-group") && group)
        view->requestDeleteGroup(*group);
    else if (fixture == QLatin1String("action-items-empty"))
        view->selectFilter(LibraryViewModel::Filter::ActionItems);
    else if (fixture == QLatin1String("store-busy"))
        showStoreBusy(root, *view);
    else if (fixture.startsWith(QLatin1String("action-items")))
        showLibraryActionItems(root, *view, *session, fixture == QLatin1String("action-items-all"));
    else if (group)
        showGroupSheets(root, fixture, *group);
}

// The first item named `name` in the scene under `root` (where repeaters
// put their rows).
QQuickItem *sceneItem(QQuickItem *root, const QString &name)
{
    for (QQuickItem *child : root->childItems()) {
        if (child->objectName() == name)
            return child;
        if (QQuickItem *found = sceneItem(child, name))
            return found;
    }
    return nullptr;
}

// group-menu: the group row's menu; new-group-empty, -invalid (a name of
// spaces) and -filled: the new-group sheet; schedule-empty, -filled (two
// classes, added to the calendar) and -invalid (a class ending before it
// starts): the group's schedule sheet.
void showGroupSheets(QQuickItem *root, const QString &fixture, const QString &groupId)
{
    if (fixture == QLatin1String("group-menu")) {
        if (QQuickItem *row = sceneItem(root, QStringLiteral("groupRow")))
            QMetaObject::invokeMethod(row, "contextRequested");
        return;
    }
    if (fixture.startsWith(QLatin1String("new-group"))) {
        QObject *sheet = root->findChild<QObject *>(QStringLiteral("newGroupSheet"));
        sheet->setProperty("presented", true);
        QObject *state = sheet->property("view").value<QObject *>();
        if (fixture == QLatin1String("new-group-invalid"))
            state->setProperty("name", QStringLiteral("   "));
        if (fixture == QLatin1String("new-group-filled")) {
            const bool lecture = isLectureEdition();
            state->setProperty("name",
                               lecture ? QStringLiteral("Organic Chemistry") : QStringLiteral("Website Redesign"));
            state->setProperty("code", lecture ? QStringLiteral("CHEM 201") : QStringLiteral("WEB-24"));
            state->setProperty("instructor", lecture ? QStringLiteral("Dr. Okafor") : QStringLiteral("Maya Chen"));
        }
        return;
    }
    if (!fixture.startsWith(QLatin1String("schedule")))
        return;
    QObject *sheet = root->findChild<QObject *>(QStringLiteral("scheduleSheet"));
    sheet->setProperty("groupId", groupId);
    sheet->setProperty("presented", true);
    auto *state = qobject_cast<ScheduleSheetModel *>(sheet->property("view").value<QObject *>());
    if (fixture == QLatin1String("schedule-empty"))
        return;
    state->addClass();
    state->addClass();
    state->setDayOfWeek(1, 4);
    state->setStartMinutes(1, 14 * 60);
    state->setEndMinutes(1, 15 * 60 + 30);
    state->setLocation(0, QStringLiteral("Hall B"));
    state->setLocation(1, QStringLiteral("Lab 3"));
    if (fixture == QLatin1String("schedule-invalid"))
        state->setEndMinutes(1, 13 * 60);
    else
        state->addToCalendar();
}

// Runs events until `done`, at most `ms` (the chat publishes its messages
// 0.3 s after they arrive).
void waitUntil(const std::function<bool()> &done, int ms = 3000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms) {
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

// Waits for the application's asynchronous work (store listeners, the
// message debounce) for `ms` of real time.
void settle(int ms)
{
    waitUntil([] { return false; }, ms);
}

// The fixture account's items, the i-th created i minutes ago, with the text
// of the edition (no assignees in the lecture edition); due in that many
// days, or never when negative.
QList<ActionItem> fixtureActionItems(std::span<const FixtureActionItem> entries)
{
    const QString uid = services().users().currentUid().value_or(QString());
    const bool lecture = isLectureEdition();
    const QDateTime now = QDateTime::currentDateTime();
    QList<ActionItem> items;
    for (const FixtureActionItem &entry : entries) {
        ActionItem item;
        item.id = QStringLiteral("item-%1").arg(items.size() + 1);
        item.text = QString::fromUtf8(lecture ? entry.lectureText : entry.meeting);
        if (*entry.assignee && !lecture)
            item.assignee = QString::fromUtf8(entry.assignee);
        if (entry.dueInDays >= 0)
            item.dueDate = now.addDays(entry.dueInDays);
        item.isCompleted = entry.done;
        item.priority = entry.priority;
        item.createdAt = now.addSecs(-60 * (items.size() + 1));
        item.updatedAt = item.createdAt;
        item.createdBy = uid;
        items.append(item);
    }
    return items;
}

// Stores `items` and waits until the account's list holds them.
void storeFixtureActionItems(AccountSession &session, const QList<ActionItem> &items)
{
    finish(ActionItemService::saveActionItems(services().store(), services().authClient(), items));
    session.actionItemService()->startListening();
    ActionItemService *service = session.actionItemService();
    const qsizetype count = items.size();
    waitUntil([service, count] { return service->actionItems().size() >= count; });
}

// The action items of the library's recordings: two recordings of the
// fixture and one item whose recording has no title; the panel on its
// "All" segment when `allItems`.
void showLibraryActionItems(QQuickItem *root, LibraryViewModel &view, AccountSession &session, bool allItems)
{
    const FixtureActionItem entries[] = {
        {"Send the sync notes to the team", "Summarize the proof of the spectral theorem", "Ben", 1, false,
         ActionItemPriority::high},
        {"Update the roadmap slide", "Solve problems 3-7", "", 3, false, ActionItemPriority::medium},
        {"Share the dashboard link", "Review last week's quiz", "Anna", -1, true, ActionItemPriority::low},
        {"Follow up on the Northwind pricing question", "Read chapter 5 on reaction rates", "Anna", 0, false,
         ActionItemPriority::high},
        {"Draft the interview summary", "Prepare questions for office hours", "", -1, false},
        {"Check the conference room booking", "Bring the lab notebook", "", -1, false, ActionItemPriority::low},
    };
    // Which fixture recording each item came from; -1: one without a title.
    const int recordingOf[] = {0, 0, 0, 1, 1, -1};
    QList<ActionItem> items = fixtureActionItems(entries);
    for (qsizetype index = 0; index < items.size(); ++index) {
        const int recording = recordingOf[index];
        ActionItem &item = items[index];
        item.recordingId = recording < 0 ? QStringLiteral("unknown") : QLatin1String(libraryRecordings[recording].id);
        item.chatId = QStringLiteral("chat-") + item.recordingId;
        if (recording >= 0)
            item.recordingTitle = QString::fromUtf8(isLectureEdition() ? libraryRecordings[recording].lectureTitle
                                                                       : libraryRecordings[recording].meetingTitle);
    }
    storeFixtureActionItems(session, items);
    view.selectFilter(LibraryViewModel::Filter::ActionItems);
    QObject *panel = root->findChild<QObject *>(QStringLiteral("actionItemsPanel"));
    if (allItems && panel)
        viewState(qobject_cast<QQuickItem *>(panel))->setProperty("filter", 0);
}

// Another program holds the store's file: a store that meets the lock at
// once keeps its listener waiting, and the library says so after a while
// (about ten seconds of real time here). The lock lasts as long as the view.
void showStoreBusy(QQuickItem *root, LibraryViewModel &view)
{
    const QString file = services().store().databasePath();
    auto otherProgram = std::make_shared<store::SqliteConnection>(file);
    otherProgram->execute("BEGIN IMMEDIATE");
    QObject::connect(root, &QObject::destroyed, [otherProgram] {});
    auto *impatient = new store::DocumentStore(file, std::chrono::milliseconds(0), root);
    view.setStore(impatient);
    impatient->addSnapshotListener(store::Query(QStringLiteral("rooms")), [](const store::QuerySnapshot &) {});
    waitUntil([&view] { return !view.storeNotice().isEmpty(); }, 15000);
}

// A photo for the strip: a gradient with a caption.
void writeFixturePhoto(const QString &path, const QColor &from, const QColor &to, const QString &caption)
{
    QImage image(480, 360, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 480, 360);
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    painter.fillRect(image.rect(), gradient);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(38);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(image.rect(), Qt::AlignCenter, caption);
    painter.end();
    image.save(path, "JPG", 85);
}

void writeDocument(const QString &path, const store::Map &fields)
{
    finish(services().store().setDocument(path, fields));
}

// The profiles of the people a fixture room is shared with, by name; their uids.
QStringList writeFixtureGuests(const QStringList &names)
{
    QStringList uids;
    for (const QString &name : names) {
        User guest;
        const QString handle = name.toLower().remove(QLatin1Char(' '));
        guest.uid = (handle + QStringLiteral("uid")).leftJustified(27, QLatin1Char('0'));
        guest.fullName = name;
        guest.email = handle + QStringLiteral("@example.org");
        writeDocument(StorePaths::user(*guest.uid), guest.encode());
        uids.append(*guest.uid);
    }
    return uids;
}

// The chat room of recording `recordingId`, filed under `group` and `term`,
// shared with `guests`, with its transcript and two analyses.
void writeFixtureRoom(const QString &uid, const QString &recordingId, const QString &title, bool lecture,
                      const std::optional<QString> &group, const QString &term, const QStringList &guests)
{
    ChatRoom room;
    room.id = QStringLiteral("fixtureroom") + recordingId;
    room.type = ChatType::transcription;
    room.createdAt = store::Timestamp::deviceNow();
    room.lastActivity = room.createdAt;
    room.participantIds = QStringList{uid, User::aiAssistant().uid.value()} + writeFixtureGuests(guests);
    room.isGroupChat = true;
    room.chatTitle = title;
    room.recordingId = recordingId;
    room.fileName = recordingId + QStringLiteral(".wav");
    room.summary = lecture
        ? QStringLiteral("Eigenvalues are the scalars **λ** with *Av = λv*; the lecture derives them "
                         "from the characteristic polynomial and works through a 2 × 2 example.")
        : QStringLiteral("The team agreed to ship the new onboarding flow in **March** and to move "
                         "the pricing review to the next quarter, pending the survey results.");
    store::Map roomFields = room.encode();
    // Filed as the library files a recording that has a chat.
    roomFields.insert_or_assign(QStringLiteral("taskId"), group ? store::Value(*group) : store::Value());
    roomFields.insert_or_assign(QStringLiteral("termId"), store::Value(term));
    writeDocument(StorePaths::chatRoom(room.id), roomFields);

    const QString transcript = lecture
        ? QStringLiteral("Today we look at eigenvalues. Take a square matrix A. A number lambda is an "
                         "eigenvalue when there is a non-zero vector v with A v equal to lambda v.\n\n"
                         "Rewrite that as (A minus lambda I) v equals zero. A non-zero solution exists only "
                         "when the determinant of A minus lambda I is zero, and that determinant is the "
                         "characteristic polynomial.")
        : QStringLiteral("Anna: Let's start with the onboarding flow. Design signed off on the last screens "
                         "yesterday.\n\nBen: Engineering needs two more weeks, so March is realistic.\n\n"
                         "Anna: Good. Then pricing: the survey closes on the 20th, so we move the review to "
                         "next quarter.\n\nBen: Agreed. I'll tell sales.");
    const struct
    {
        const char *id;
        AnalysisType type;
        QString text;
    } messages[] = {
        {"m0", AnalysisType::transcription, transcript},
        {"m1", AnalysisType::meetingMinutes, QStringLiteral("## Minutes\n- Ship in March")},
        {"m2", AnalysisType::keyInsights, QStringLiteral("- Pricing waits for the survey")},
    };
    for (const auto &entry : messages) {
        Message message;
        message.id = QString::fromLatin1(entry.id);
        message.chatId = room.id;
        message.isAI = true;
        message.fromId = User::aiAssistant().uid.value();
        message.messageText = entry.text;
        message.timestamp = store::Timestamp::deviceNow();
        message.analysisType = entry.type;
        store::Map fields = message.encode();
        fields.insert_or_assign(QString::fromLatin1(Message::requesterKey), store::Value(uid));
        writeDocument(StorePaths::message(uid, room.id, message.id), fields);
    }
}

// The window's export sheet: open (export, export-no-transcript), making
// its file (exporting: the thread pool is kept busy past the picture, so
// the file waits), after a failure (export-failed: a file stands where the
// private temporary folders go, so none can be made), or its PDF saved to `pdfPath` (export-pdf) for a picture of a
// page.
void showExportSheet(QQuickItem *root, const QString &fixture, const QString &pdfPath)
{
    QObject *sheet = root->findChild<QObject *>(QStringLiteral("exportSheet"));
    if (!sheet)
        return;
    sheet->setProperty("presented", true);
    settle(300);
    auto *state = qobject_cast<ExportSheetModel *>(sheet->property("view").value<QObject *>());
    if (!state)
        return;
    if (fixture == QLatin1String("exporting")) {
        for (int thread = 0; thread < QThreadPool::globalInstance()->maxThreadCount(); ++thread)
            QThreadPool::globalInstance()->start([] { QThread::sleep(3); });
        state->startExport();
    } else if (fixture == QLatin1String("export-failed")) {
        // A file where the private temporary folders go: none can be made.
        const QString temporary = Environment::current().paths().dataFolder() + QStringLiteral("/tmp");
        QDir(temporary).removeRecursively();
        QFile notAFolder(temporary);
        if (!notAFolder.open(QIODevice::WriteOnly))
            return;
        notAFolder.close();
        state->startExport();
    } else if (fixture == QLatin1String("export-pdf")) {
        state->startExport();
        waitUntil([state] { return !state->generatedFile().isEmpty(); }, 5000);
        // Saved where asked; the save dialog that opened then closes unused.
        state->save(QUrl::fromLocalFile(pdfPath));
        QMetaObject::invokeMethod(root->findChild<QObject *>(QStringLiteral("exportSaveDialog")), "close");
        waitUntil([state] { return !state->isExporting(); }, 5000);
    }
}

// The window's share sheet: share-choosing (two contacts, one ticked, one
// name that looks like markup), share-failed (the room no longer names the
// user, so the share is refused and says why) or share-no-contacts.
void showShareSheet(QQuickItem *root, const QString &fixture, const QString &roomId)
{
    QObject *sheet = root->findChild<QObject *>(QStringLiteral("shareSheet"));
    if (!sheet)
        return;
    sheet->setProperty("presented", true);
    auto *state = qobject_cast<ShareRecordingViewModel *>(sheet->property("view").value<QObject *>());
    if (!state)
        return;
    ShareContactListModel *contacts = state->contacts();
    waitUntil([contacts] { return !contacts->isLoading(); });
    if (fixture == QLatin1String("share-no-contacts") || contacts->count() == 0)
        return;
    state->toggleSelection(contacts->data(contacts->index(0), ShareContactListModel::UidRole).toString());
    if (fixture != QLatin1String("share-failed"))
        return;
    finish(services().store().updateDocument(
        StorePaths::chatRoom(roomId), {{QStringLiteral("participantIds"), store::Array{QStringLiteral("someone")}}}));
    settle(300);
    state->share();
    waitUntil([state] { return state->phase() == ShareRecordingViewModel::Phase::Failed; });
}

// A lecture's slides (or a meeting's notes) as a PDF of three pages of text.
void writeFixtureSlides(const QString &path, bool lecture)
{
    const QStringList pages = lecture
        ? QStringList{QStringLiteral("Week 4: Eigenvalues\n\nA number λ is an eigenvalue of A when Av = λv "
                                     "for some non-zero vector v."),
                      QStringLiteral("The characteristic polynomial\n\ndet(A − λI) = 0 gives every eigenvalue."),
                      QStringLiteral("Example\n\nFor A = [[2, 1], [1, 2]] the eigenvalues are 1 and 3.")}
        : QStringList{QStringLiteral("Pricing research\n\nCustomers compare us with two rivals on price alone."),
                      QStringLiteral("Survey\n\n62 % would pay more for the team plan."),
                      QStringLiteral("Next steps\n\nReview the tiers after the survey closes on the 20th.")};
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(72);
    QPainter painter(&writer);
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 14));
    for (qsizetype page = 0; page < pages.size(); ++page) {
        if (page > 0)
            writer.newPage();
        painter.drawText(QRectF(40, 40, 500, 700), Qt::TextWordWrap, pages[page]);
    }
}

// A PDF imported as a study document through the library's import, with a
// summary on its chat room; the window shows its Summary or Transcript tab.
void prepareDocumentWindow(QQuickItem *root, RecordingDetailBox *box, AccountSession *session, bool onSummary)
{
    const bool lecture = isLectureEdition();
    const QString folder = Environment::current().paths().dataFolder() + QStringLiteral("/fixture-files");
    QDir().mkpath(folder);
    const QString path =
        folder + (lecture ? QStringLiteral("/Week 4 - Eigenvalues.pdf") : QStringLiteral("/Pricing research.pdf"));
    writeFixtureSlides(path, lecture);
    finish(services().documents().importStudyDocument(session->uid(), path, false));
    RecordingManager &manager = services().recordings();
    finish(manager.refreshRecordings(false, true));
    const QList<RecordingSource> &items = manager.recordingSources();
    const auto document =
        std::find_if(items.begin(), items.end(), [](const RecordingSource &item) { return item.isDocument(); });
    if (document == items.end() || !document->asRemote())
        return;
    const QString summary = lecture
        ? QStringLiteral("The slides define eigenvalues through Av = λv and find them as the roots of the "
                         "characteristic polynomial, with a 2 × 2 example.")
        : QStringLiteral("Customers compare on price; most would pay more for the team plan, so the tiers are "
                         "reviewed after the survey.");
    finish(services().store().updateDocument(StorePaths::chatRoom(document->asRemote()->chatId),
                                             {{QStringLiteral("summary"), summary}}));
    root->setProperty("session", QVariant::fromValue(session));
    box->setSourceId(document->id());
    settle(1200);
    box->setTab(onSummary ? RecordingDetailBox::Tab::Summary : RecordingDetailBox::Tab::Transcript);
    settle(300);
}

QString fixtureTranscript();

void prepareRecordingDetailView(QQuickItem *root, const FixtureOptions &options)
{
    registerFixtureAccount();
    finish(services().users().fetchUser());
    AccountSession *session = services().sessions().session();
    auto *box = qobject_cast<RecordingDetailBox *>(viewState(root));
    if (!box || !session)
        return;
    const QString fixture = optionOf(options, "fixture");
    if (fixture.startsWith(QLatin1String("document-"))) {
        prepareDocumentWindow(root, box, session, fixture == QLatin1String("document-summary"));
        return;
    }
    const bool lecture = isLectureEdition();
    const QString id = QStringLiteral("1765886400");
    const QString title =
        lecture ? QStringLiteral("Linear Algebra: eigenvalues") : QStringLiteral("Weekly product sync");
    RecordingManager &manager = services().recordings();
    const QString audio = manager.recordingsFolder() + QLatin1Char('/') + id + QStringLiteral(".wav");
    writeSilentRecording(1925, audio);
    finish(manager.refreshRecordings(false, true));
    manager.updateRecordingInfo(id, std::nullopt, title);
    const std::optional<QString> group = createFixtureGroup(*session->taskManager());
    Term term;
    term.name = lecture ? QStringLiteral("Spring 2027") : QStringLiteral("Q1 2027");
    term.startDate = QDateTime(QDate(2027, 1, 1), QTime(0, 0));
    term.endDate = QDateTime(QDate(2027, 3, 31), QTime(0, 0));
    writeDocument(StorePaths::term(session->uid(), QStringLiteral("fixtureterm")), term.encode());
    manager.updateRecordingMetadata(id, group, QStringLiteral("fixtureterm"));

    const bool withRoom = fixture != QLatin1String("no-transcript") && fixture != QLatin1String("transcribing")
        && fixture != QLatin1String("export-no-transcript");
    const bool shared = fixture == QLatin1String("shared");
    const bool sharing = fixture.startsWith(QLatin1String("share-"));
    const bool onSummary =
        shared || sharing || fixture == QLatin1String("summary") || fixture == QLatin1String("details");
    const QStringList guests = shared ? QStringList{QStringLiteral("Grace Hopper"), QStringLiteral("Katherine Johnson"),
                                                    QStringLiteral("Alan Turing"), QStringLiteral("Margaret Hamilton"),
                                                    QStringLiteral("Edsger Dijkstra")}
        : sharing                     ? QStringList()
                                      : QStringList{QStringLiteral("Grace Hopper")};
    if (sharing && fixture != QLatin1String("share-no-contacts")) {
        for (const QString &contact :
             writeFixtureGuests({QStringLiteral("Grace Hopper"), QStringLiteral("Alan Turing")}))
            writeDocument(StorePaths::contact(session->uid(), contact), {{QStringLiteral("uid"), contact}});
    }
    if (withRoom)
        writeFixtureRoom(session->uid(), id, title, lecture, group, QStringLiteral("fixtureterm"), guests);
    if (onSummary) {
        const QColor colours[][2] = {{"#3b82f6", "#1e3a8a"}, {"#f59e0b", "#b45309"}, {"#10b981", "#065f46"}};
        for (int index = 0; index < 3; ++index)
            writeFixturePhoto(manager.sessionPhotoPath(id, index), colours[index][0], colours[index][1],
                              QStringLiteral("Whiteboard %1").arg(index + 1));
    }

    root->setProperty("session", QVariant::fromValue(session));
    box->setSourceId(id);
    settle(1200);
    RecordingWork *model = box->work();
    if (!model)
        return;
    model->setAudioURL(QUrl::fromLocalFile(audio));
    settle(300);
    if (onSummary) {
        box->setTab(RecordingDetailBox::Tab::Summary);
        if (fixture == QLatin1String("details")) {
            if (QObject *menu = root->findChild<QObject *>(QStringLiteral("moreMenu"))) {
                menu->setProperty("y", 40);
                QMetaObject::invokeMethod(menu, "open");
            }
        }
    } else {
        box->setTab(RecordingDetailBox::Tab::Transcript);
    }
    if (fixture == QLatin1String("transcribing")) {
        model->setIsTranscribing(true);
        model->setTranscriptionProgress(0.42);
        model->setCurrentTranscriptionStep(QStringLiteral("Transcribing part 2 of 5…"));
        model->setCurrentText(lecture ? QStringLiteral("Today we look at eigenvalues. Take a square matrix A.")
                                      : QStringLiteral("Anna: Let's start with the onboarding flow."));
    } else if (fixture == QLatin1String("editing")) {
        if (auto *transcript = root->findChild<TranscriptTabModel *>())
            transcript->beginEdit();
    } else if (fixture == QLatin1String("gapped-transcript")) {
        // A long transcript of a chunked run whose second chunk failed for good.
        QStringList sentences;
        for (int sentence = 0; sentence < 400; ++sentence)
            sentences.append(fixtureTranscript());
        sentences.insert(20, QStringLiteral("[Not transcribed: 0:10:00 to 0:20:00]"));
        model->setTranscriptionText(sentences.join(QLatin1Char(' ')));
    } else if (fixture.startsWith(QLatin1String("export"))) {
        showExportSheet(root, fixture, optionOf(options, "mode"));
    } else if (sharing) {
        showShareSheet(root, fixture, QStringLiteral("fixtureroom") + id);
    }
    settle(300);
}

// A chat message of the fixture chat "chat-askai", `minutes` after 14:30.
Message chatMessage(const QString &id, int minutes, bool isAI, std::optional<AnalysisType> type, const QString &text)
{
    Message message;
    message.id = id;
    message.chatId = QStringLiteral("chat-askai");
    message.isAI = isAI;
    message.fromId = isAI ? User::aiAssistant().uid.value() : services().users().currentUid().value_or(QString());
    message.messageText = text;
    message.timestamp =
        store::Timestamp::fromDateTime(QDateTime(QDate(2026, 11, 24), QTime(14, 30)).addSecs(60 * minutes));
    message.analysisType = type;
    message.isRead = true;
    return message;
}

QString fixtureTranscript()
{
    return isLectureEdition() ? QStringLiteral("Today we look at eigenvalues and how to find them.")
                              : QStringLiteral("Anna: we ship the onboarding flow on Monday. Ben: QA needs Friday.");
}

// The fixture account's recording with its chat room and, unless `empty`,
// one message of every kind a bubble shows: a question, a plain answer, an
// analysis, an action-items list, an action-items reply that is not JSON
// and a message of a type this version does not know.
// OpenAI alone is set up (at an address nothing answers: no request goes
// out in the pictures that use it), so a failure of the default model, which
// Groq serves, offers OpenAI's.
void setUpOnlyOpenAI()
{
    const OwnerOnlyIniFile file(ProviderSettings::defaultConfigFilePath());
    file.setValue(QStringLiteral("OpenAI"), QStringLiteral("key"), QStringLiteral("v2|0123abcd|ScreenshotKey000"));
    file.setValue(QStringLiteral("OpenAI"), QStringLiteral("url"), QStringLiteral("http://127.0.0.1:9/0123abcd"));
    services().notifications().post(NotificationNames::providerSettingsChanged);
}

RecordingWork *prepareChat(QQuickItem *root, bool withTranscript, bool empty, ReplyOutbox *outbox = nullptr)
{
    registerFixtureAccount();
    finish(services().users().fetchUser());
    const QString uid = services().users().currentUid().value_or(QString());
    ChatRoom room;
    room.id = QStringLiteral("chat-askai");
    room.participantIds = {uid, User::aiAssistant().uid.value()};
    room.recordingId = QStringLiteral("1764000000");
    room.summary = QStringLiteral("The launch moves to Monday.");
    finish(services().store().setDocument(StorePaths::chatRoom(room.id), room.encode()));
    const bool lecture = isLectureEdition();
    if (!empty) {
        const QList<Message> messages = {
            chatMessage(QStringLiteral("m1"), 1, true, AnalysisType::executiveSummary,
                        lecture ? QStringLiteral("Eigenvalues describe how a matrix stretches space. The lecture "
                                                 "derived the characteristic polynomial and solved two examples.")
                                : QStringLiteral("The team agreed to ship the onboarding flow on Monday. QA asked "
                                                 "for a final pass on Friday; pricing moves to next quarter.")),
            chatMessage(QStringLiteral("m2"), 2, false, AnalysisType::defaultType,
                        lecture ? QStringLiteral("Which examples will be on the exam?")
                                : QStringLiteral("Who owns the QA pass?")),
            chatMessage(QStringLiteral("m3"), 3, true, AnalysisType::defaultType,
                        lecture ? QStringLiteral("The professor said both 2x2 examples are typical exam questions.")
                                : QStringLiteral("Ben owns the QA pass and reports on Friday.")),
            chatMessage(QStringLiteral("m4"), 4, true, AnalysisType::actionItems,
                        lecture ? QStringLiteral("```json\n{\"actionItems\":[{\"text\":\"Solve problems 3-7\","
                                                 "\"dueDate\":\"Thursday\",\"priority\":\"high\"},{\"text\":\"Read "
                                                 "chapter 5\"}]}\n```")
                                : QStringLiteral("```json\n{\"actionItems\":[{\"text\":\"Final QA pass\",\"assignee\":"
                                                 "\"Ben\",\"dueDate\":\"Friday\",\"priority\":\"high\"},{\"text\":"
                                                 "\"Send the launch note\",\"assignee\":\"Anna\"}]}\n```")),
            chatMessage(QStringLiteral("m5"), 5, true, AnalysisType::actionItems,
                        QStringLiteral("There are no clear action items in this recording.")),
            chatMessage(QStringLiteral("m6"), 6, true, std::nullopt,
                        QStringLiteral("A message of a kind this version does not know.")),
        };
        for (const Message &message : messages)
            finish(MessageFanOut::commit(services().store(), message, room));
        // Written by a newer version: a type this one does not know.
        finish(services().store().updateDocument(StorePaths::message(uid, room.id, QStringLiteral("m6")),
                                                 {{QStringLiteral("analysisType"), QStringLiteral("Mind Map")}}, {}));
    }
    Recording recording;
    recording.id = room.recordingId.value();
    recording.fileName = recording.id + QStringLiteral(".m4a");
    recording.createdAt = QDateTime(QDate(2026, 11, 24), QTime(14, 30));
    auto *viewModel =
        new RecordingWork(RecordingSource::local(recording), services().workflowServices(), nullptr, root);
    viewModel->setPersistsChatIdLocally(false);
    viewModel->setReplyOutbox(outbox);
    finish(viewModel->bindChatRoom(room.id));
    if (withTranscript)
        viewModel->setTranscriptionText(fixtureTranscript());
    if (!empty) {
        waitUntil([viewModel] {
            return viewModel->chatRoomService() && viewModel->chatRoomService()->messages().size() >= 5;
        });
    }
    root->setProperty("viewModel", QVariant::fromValue<QObject *>(viewModel));
    return viewModel;
}

// Small photos saved with the fixture recording.
void saveFixturePhotos(int count)
{
    QList<QImage> photos;
    const Qt::GlobalColor colors[] = {Qt::darkCyan, Qt::darkYellow, Qt::darkMagenta, Qt::darkGreen};
    for (int index = 0; index < count; ++index) {
        QImage photo(320, 240, QImage::Format_RGB32);
        photo.fill(colors[index % 4]);
        photos.append(photo);
    }
    finish(services().recordings().replaceSessionPhotos(photos, QStringLiteral("1764000000")));
}

// An answer that waits for the store: its outbox's store is gone, so it
// keeps waiting.
ReplyOutbox *outboxWithUnsavedAnswer(QQuickItem *root)
{
    const QString dataFolder = Environment::current().paths().dataFolder();
    auto *gone = new store::DocumentStore(QDir(dataFolder).filePath(QStringLiteral("gone.sqlite")));
    auto *outbox = new ReplyOutbox(*gone, ReplyOutbox::pathFor(dataFolder, QStringLiteral("fixture")), root);
    delete gone;
    outbox->keep(QStringLiteral("chat-askai"),
                 chatMessage(QStringLiteral("m7"), 7, true, AnalysisType::defaultType,
                             isLectureEdition() ? QStringLiteral("Both examples, and one proof from chapter 4.")
                                                : QStringLiteral("Anna sends the launch note after the QA pass.")));
    return outbox;
}

// The Ask AI tab: --fixture chat (every kind of bubble), unsaved (and an
// answer not saved yet, under the others), empty (a transcript
// and no messages yet), no-transcript, context or photos (that popover
// open), long-text (the context popover open, a long address in it and in
// the question), thinking (a request running), tour (the tour's chips step
// over it).
void prepareAskAITab(QQuickItem *root, const FixtureOptions &options)
{
    const QString fixture = optionOf(options, "fixture");
    const bool empty = fixture == QLatin1String("empty") || fixture == QLatin1String("no-transcript")
        || fixture == QLatin1String("tour") || fixture.startsWith(QLatin1String("failed-analysis"));
    if (fixture == QLatin1String("failed-analysis-offer"))
        setUpOnlyOpenAI();
    if (fixture == QLatin1String("photos"))
        saveFixturePhotos(2);
    ReplyOutbox *outbox = fixture == QLatin1String("unsaved") ? outboxWithUnsavedAnswer(root) : nullptr;
    RecordingWork *viewModel = prepareChat(root, fixture != QLatin1String("no-transcript"), empty, outbox);
    QObject *tab = viewState(root);
    QMetaObject::invokeMethod(tab, "loadPhotos");
    if (fixture == QLatin1String("context") || fixture == QLatin1String("long-text")) {
        // long-text: a long address without a break opportunity in its
        // token, typed into the question and the context.
        const QString address = QStringLiteral("https://example.org/share?token=QW5uYUJlbk9uYm9hcmRpbmdMYXVuY2hQbGFu"
                                               "V2Vla2x5UHJvZHVjdFN5bmNEZWNpc2lvbnNBbmROb3Rlc0Zyb21UaGVEZXNpZ25UZWFt"
                                               "UXVhcnRlcmx5UGxhbm5pbmc");
        tab->setProperty("contextText",
                         fixture == QLatin1String("context")
                             ? QStringLiteral("Focus on the launch date and who owns QA.")
                             : address);
        if (fixture == QLatin1String("long-text"))
            tab->setProperty("question", address);
        QMetaObject::invokeMethod(root->findChild<QObject *>(QStringLiteral("contextButton")), "clicked");
    } else if (fixture == QLatin1String("photos")) {
        QMetaObject::invokeMethod(root->findChild<QObject *>(QStringLiteral("photosButton")), "clicked");
    } else if (fixture == QLatin1String("thinking")) {
        tab->setProperty("question", QStringLiteral("What did we decide about pricing?"));
        viewModel->beginLoading();
    } else if (fixture.startsWith(QLatin1String("failed-analysis")) && viewModel) {
        // The default model's service is not set up: the analysis ends as
        // an error card (with OpenAI set up, under the offer of its model),
        // after the run's settling wait.
        QMetaObject::invokeMethod(tab, "runAnalysis", Q_ARG(QString, QStringLiteral("Executive Summary")));
        waitUntil([viewModel] { return !viewModel->loading(); }, 5000);
        settle(300);
    } else if (fixture == QLatin1String("tour")) {
        auto *tour = new RecordingTourModel(root);
        QQmlComponent component(qmlEngine(root), QUrl(QStringLiteral("qrc:/Quorvel/recording/TourOverlay.qml")));
        auto *overlay = qobject_cast<QQuickItem *>(
            component.createWithInitialProperties({{QStringLiteral("tour"), QVariant::fromValue(tour)}}));
        if (!overlay)
            return;
        overlay->setParentItem(root);
        overlay->setParent(root);
        overlay->setSize(root->size());
        root->setProperty("tourOverlay", QVariant::fromValue(overlay));
        tour->setAudioReady(true);
        tour->setStep(3);
    }
}

// The Tasks tab of the fixture recording: three items, one done; --fixture
// all shows every item, empty none; failed an extraction that could not be
// done (no service is set up here), failed-items the same above the items;
// offer and offer-items the same with OpenAI set up, whose model is offered.
void prepareRecordingTasksTab(QQuickItem *root, const FixtureOptions &options)
{
    const QString fixture = optionOf(options, "fixture");
    RecordingWork *viewModel = prepareChat(root, true, true);
    AccountSession *session = services().sessions().session();
    if (!session || !viewModel)
        return;
    root->setProperty("service", QVariant::fromValue<QObject *>(session->actionItemService()));
    const bool offer = fixture.startsWith(QLatin1String("offer"));
    if (offer)
        setUpOnlyOpenAI();
    if (fixture.startsWith(QLatin1String("failed")) || offer)
        finish(viewModel->runActionItemsAnalysis(viewModel->transcriptionText().value_or(QString()), {}));
    if (fixture == QLatin1String("empty") || fixture == QLatin1String("failed") || fixture == QLatin1String("offer"))
        return;
    const FixtureActionItem entries[] = {
        {"Final QA pass of the onboarding flow", "Solve problems 3-7", "Ben", 2, false},
        {"Send the launch note to customers", "Read chapter 5", "Anna", -1, false},
        {"Book the launch retrospective", "Review last week's quiz", "", 0, true},
    };
    QList<ActionItem> items = fixtureActionItems(entries);
    for (ActionItem &item : items) {
        item.chatId = QStringLiteral("chat-askai");
        item.recordingId = QStringLiteral("1764000000");
    }
    storeFixtureActionItems(*session, items);
    if (fixture == QLatin1String("all"))
        viewState(root)->setProperty("filter", 0);
}

// An analysis window of the fixture chat's executive summary; --fixture
// deleted shows a message that is gone.
void prepareAnalysisView(QQuickItem *root, const FixtureOptions &options)
{
    RecordingWork *viewModel = prepareChat(root, true, false);
    const QString id =
        optionOf(options, "fixture") == QLatin1String("deleted") ? QStringLiteral("gone") : QStringLiteral("m1");
    auto *model = new AnalysisWindowModel(*viewModel, id, {}, root);
    root->setProperty("model", QVariant::fromValue(model));
    model->setFollowUp(QStringLiteral("Why was pricing moved?"));
}

} // namespace

const std::vector<ViewEntry> &viewCatalog()
{
    static const std::vector<ViewEntry> catalog = {
        {QStringLiteral("AccountSettings"), QStringLiteral("qrc:/Quorvel/settings/AccountSettings.qml"),
         QStringLiteral("--fixture signed-out|confirm-sign-out|confirm-delete (else the signed-in fixture account)"),
         prepareAccountSettings},
        {QStringLiteral("AuthView"), QStringLiteral("qrc:/Quorvel/signin/AuthView.qml"),
         QStringLiteral(
             "--mode signin|register, --fixture filled|short-password|wrong-password|email-taken|edition-page"),
         prepareAuthView},
        {QStringLiteral("LegalLinks"), QStringLiteral("qrc:/Quorvel/signin/LegalLinks.qml"),
         QStringLiteral("--fixture no-browser: a link was clicked and no web browser could show it"),
         prepareLegalLinks},
        {QStringLiteral("LibraryView"), QStringLiteral("qrc:/Quorvel/library/LibraryView.qml"),
         QStringLiteral(
             "--fixture "
             "empty|populated|no-results|drop|confirm-delete|confirm-delete-group|action-items|action-items-all|"
             "action-items-empty|store-busy"),
         prepareLibraryView},
        {QStringLiteral("SettingsView"), QStringLiteral("qrc:/Quorvel/settings/SettingsView.qml"),
         QStringLiteral("--mode account|models, with models --fixture chosen|ai-menu|transcription-menu "
                        "(use --width 560 --height 620)"),
         prepareSettingsView},
        {QStringLiteral("PlayerBar"), QStringLiteral("qrc:/Quorvel/recording/PlayerBar.qml"),
         QStringLiteral("a paused recording of 29:14 at 12:34, rate 1.25 (use --height 48)"), preparePlayerBar},
        {QStringLiteral("RecordingDetailView"), QStringLiteral("qrc:/Quorvel/recording/RecordingDetailView.qml"),
         QStringLiteral("--fixture no-transcript|transcribing|transcript|editing|summary|details|shared|export|"
                        "export-no-transcript|exporting|export-failed|export-pdf (--mode <path of the PDF>)|"
                        "document-summary|document-transcript (an imported PDF)|gapped-transcript|"
                        "share-choosing|share-failed|share-no-contacts (the share sheet)"),
         prepareRecordingDetailView},
        {QStringLiteral("RecordingRow"), QStringLiteral("qrc:/Quorvel/library/RecordingRow.qml"),
         QStringLiteral("--mode local|cloud|document (use --width 420 --height 80)"), prepareRecordingRow},
        {QStringLiteral("LazySwipeAction"), QStringLiteral("qrc:/Quorvel/components/LazySwipeAction.qml"),
         QStringLiteral("--mode leading|trailing, --fixture open (else at rest) (use --width 420 --height 70)"),
         prepareSwipeRow},
        {QStringLiteral("AskAITab"), QStringLiteral("qrc:/Quorvel/askai/AskAITab.qml"),
         QStringLiteral(
             "--fixture chat|unsaved|empty|no-transcript|context|long-text|photos|thinking|tour|failed-analysis|"
             "failed-analysis-offer"),
         prepareAskAITab},
        {QStringLiteral("RecordingTasksTab"), QStringLiteral("qrc:/Quorvel/recording/RecordingTasksTab.qml"),
         QStringLiteral("--fixture pending|all|empty|failed|failed-items|offer|offer-items"), prepareRecordingTasksTab},
        {QStringLiteral("AnalysisView"), QStringLiteral("qrc:/Quorvel/askai/AnalysisView.qml"),
         QStringLiteral("--fixture message|deleted (the content of an analysis window)"), prepareAnalysisView},
        {QStringLiteral("RootView"), QStringLiteral("qrc:/Quorvel/shell/RootView.qml"),
         QStringLiteral("--fixture signed-in (else nobody is signed in)"),
         [](QQuickItem *root, const FixtureOptions &options) {
             if (optionOf(options, "fixture") == QLatin1String("signed-in"))
                 prepareSignedIn(root, options);
         }},
    };
    return catalog;
}

const ViewEntry *findView(const QString &name)
{
    for (const ViewEntry &entry : viewCatalog()) {
        if (entry.name == name)
            return &entry;
    }
    return nullptr;
}

} // namespace quorvel::screenshot
