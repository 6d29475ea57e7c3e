// One "computer" of the two-app test: the application's services in a data
// folder of its own, on the server that QUORVEL_SERVER_ADDRESS names. Signs
// up with the e-mail and password it is given and prints "uid <uid>". Given
// another account's e-mail, it then asks that account to become a contact;
// once accepted, it makes a recording's chat room, prints "sharing", shares
// the room with the new contact through the chat-room service, prints
// "shared" and ends. Without one, it accepts every contact request, watches
// its library and prints "shown <recording id>" once someone else's
// recording is in it.
//
//   app_test_helper <folder> <e-mail> <password> [<e-mail of whom to share with>]

#include "app/shell/AppServices.h"
#include "platform/system/Detached.h"
#include "platform/system/EndProcess.h"
#include "platform/system/Environment.h"
#include "platform/system/SystemClock.h"
#include "services/AccountSession.h"
#include "services/ChatRoomService.h"
#include "services/ContactService.h"
#include "services/RecordingChatRooms.h"
#include "services/SessionManager.h"

#include <QDir>
#include <QGuiApplication>
#include <QSet>
#include <QThreadPool>
#include <QTimer>

#include <cstdio>
#include <memory>

using namespace quorvel;

namespace {

// Generous: a sanitized build on a busy machine takes many times as long
// as the plain one to sign up, make a contact and share.
constexpr int giveUpAfterMs = 90000;

void say(const QString &line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

QCoro::Task<> shareARecording(AppServices &services, QString uid, QString otherUid)
{
    Recording recording;
    recording.id = QStringLiteral("recording-1");
    recording.fileName = QStringLiteral("Standup.m4a");
    recording.chatTitle = QStringLiteral("Standup");
    auto creating = RecordingChatRooms::createRoom(services.store(), uid, recording);
    const ChatRoom room = co_await std::move(creating);
    // Not loaded: that would start listeners whose reads could outlive the run.
    ChatRoomService chat(room.id, services.users(), services.store(), services.objects());
    say(QStringLiteral("sharing"));
    auto sharing = chat.addParticipants({otherUid});
    co_await std::move(sharing);
    say(QStringLiteral("shared"));
    QCoreApplication::exit(0);
}

// Asks `otherEmail` to become a contact and shares once they are one.
void shareWithOnceAContact(AppServices &services, const QString &uid, const QString &otherEmail)
{
    ContactService *contacts = services.sessions().session()->contactService();
    auto sharing = std::make_shared<bool>(false);
    QObject::connect(contacts, &ContactService::contactsChanged, &services, [&services, contacts, uid, sharing] {
        if (*sharing || contacts->contacts().isEmpty())
            return;
        *sharing = true;
        detached(shareARecording(services, uid, contacts->contacts().constFirst().uid),
                 QStringLiteral("Sharing a recording"));
    });
    contacts->startListening();
    detached(contacts->sendRequest(otherEmail), QStringLiteral("Asking for a contact"));
}

void acceptEveryRequest(AppServices &services)
{
    ContactService *contacts = services.sessions().session()->contactService();
    auto answered = std::make_shared<QSet<QString>>();
    QObject::connect(contacts, &ContactService::requestsChanged, &services, [contacts, answered] {
        for (const ContactRequest &request : contacts->requests()) {
            if (!answered->contains(request.id)) {
                answered->insert(request.id);
                detached(contacts->respond(request, true), QStringLiteral("Accepting a contact request"));
            }
        }
    });
    contacts->startListening();
}

void watchTheLibrary(AppServices &services)
{
    QObject::connect(&services.recordings(), &RecordingManager::recordingSourcesChanged, &services, [&services] {
        for (const RecordingSource &source : services.recordings().recordingSources()) {
            if (source.kind() == RecordingSource::Kind::remote) {
                say(QStringLiteral("shown ") + source.id());
                QCoreApplication::exit(0);
            }
        }
    });
}

int runComputer(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 4 && argc != 5)
        return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder + QStringLiteral("/data"));
    QDir().mkpath(folder + QStringLiteral("/documents"));
    Environment::install(std::make_shared<Environment>(
        AppInfo(), Paths(folder + QStringLiteral("/data"), folder + QStringLiteral("/documents")),
        std::make_shared<SystemClock>(), std::make_shared<Preferences>(folder + QStringLiteral("/preferences.ini"))));
    if (!AppServices::configuredServerAddress())
        return 3;
    auto ownServices = std::make_unique<AppServices>();
    AppServices &services = *ownServices;
    const QString otherEmail = argc == 5 ? QString::fromUtf8(argv[4]) : QString();
    if (otherEmail.isEmpty())
        watchTheLibrary(services);
    QObject::connect(&services.sessions(), &SessionManager::sessionChanged, &app, [&] {
        const AccountSession *session = services.sessions().session();
        if (!session)
            return;
        say(QStringLiteral("uid ") + session->uid());
        if (otherEmail.isEmpty())
            acceptEveryRequest(services);
        else
            shareWithOnceAContact(services, session->uid(), otherEmail);
    });
    QObject::connect(&services.auth(), &AuthService::authErrorChanged, &app, [&] {
        say(QStringLiteral("failed ") + services.auth().errorDescription());
        app.exit(1);
    });
    detached(services.auth().createAccount(QString::fromUtf8(argv[2]), QString::fromUtf8(argv[3]),
                                           QStringLiteral("Bea"), QString()),
             QStringLiteral("Signing up"));
    QTimer::singleShot(giveUpAfterMs, &app, [&] {
        say(QStringLiteral("timeout"));
        app.exit(1);
    });
    const int status = app.exec();
    // The services, the store and the accounts among them, end before the
    // application, as in the app.
    QThreadPool::globalInstance()->waitForDone();
    ownServices.reset();
    return status;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // As the app ends: its own objects closed, the libraries' teardown left out.
    endProcess(runComputer(argc, argv));
}
