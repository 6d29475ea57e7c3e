// Speed of the Ask AI tab's message list, drawn offscreen:
//  - ChatLoad: a chat of 2,000 messages reaching the list model and its
//    view, up to the first frame drawn (goal: under 1 s);
//  - StreamedReply: a reply of 20,000 characters (paragraphs of 400)
//    streamed in 1,000 pieces from the fake provider server, a frame drawn
//    after every piece; the
//    counters give the mean and the longest frame (goal: under 50 ms);
//  - LongMessage: a chat whose one message (a participant's) is 1 MB of
//    text, from its delivery to the first frame drawn, the tab open (goal:
//    under 1 s; laid out whole it held the window for over a minute).
//
//   QT_QPA_PLATFORM=offscreen build/bench/chat_bench

#include "app/askai/ChatMessageListModel.h"
#include "app/shell/AppTheme.h"
#include "app/shell/QmlTypes.h"

#include "RunBenchmarks.h"
#include "ai/AIMessageService.h"
#include "ai/ModelPreferenceManager.h"
#include "fakes/ChatStreams.h"
#include "fakes/FakeProviderServer.h"
#include "fakes/FakeProviderSettings.h"
#include "fakes/FakeReply.h"
#include "models/User.h"
#include "platform/auth/AuthClient.h"
#include "platform/storage/LocalObjectStorage.h"
#include "platform/store/DocumentStore.h"
#include "platform/system/Environment.h"
#include "platform/system/ManualClock.h"
#include "services/ChatRoomService.h"
#include "services/UserService.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>

using namespace quorvel;

namespace {

// Three benchmarks put messages through a ChatRoomService into a ChatMessageListModel shown in a
// real QML window, and time the frames with grabWindow. ChatLoad and LongMessage hand finished
// messages to the room and step benchClock past the delivery pause, timing that by hand.
// StreamedReply sends a request to a local fake server instead and draws from the model's change
// signal while the event loop runs. All of them depend on main, which installs the clock, style,
// theme and QML types before any benchmark starts.
constexpr int chatMessages = 2'000;
// Times pieceLength this gives the 1,000 * 20 = 20,000 characters that StreamedReply checks for,
// so every piece must be exactly pieceLength long.
constexpr int replyPieces = 1'000;
constexpr int pieceLength = 20;

// Shared with the Environment that main installs, so advancing it here moves the time the services
// see.
std::shared_ptr<ManualClock> benchClock;

// The list as the tab draws it: one bubble per row in a list view.
constexpr auto listView = R"(
import QtQuick
import QtQuick.Controls
import Quorvel
AppWindow {
    id: window
    property ChatMessageListModel messages
    width: 1000
    height: 800
    ListView {
        id: list
        anchors.fill: parent
        spacing: 16
        model: window.messages
        onCountChanged: positionViewAtEnd()
        onContentHeightChanged: positionViewAtEnd()
        delegate: Item {
            id: row
            required property string messageId
            required property string messageText
            required property bool isAI
            required property string header
            required property string headerIcon
            required property string contentKind
            required property var actionItems
            required property bool isStreaming
            required property string shownText
            required property int hiddenLength
            width: list.width
            height: bubble.implicitHeight
            MessageBubble {
                id: bubble
                x: 28
                width: row.width - 56
                list: window.messages
                messageId: row.messageId
                messageText: row.messageText
                isAI: row.isAI
                header: row.header
                headerIcon: row.headerIcon
                contentKind: row.contentKind
                actionItems: row.actionItems
                isStreaming: row.isStreaming
                shownText: row.shownText
                hiddenLength: row.hiddenLength
            }
        }
    }
}
)";

// The window keeps a plain pointer to the model, so callers declare the model first and the window
// is destroyed before it.
std::unique_ptr<QQuickWindow> makeWindow(QQmlEngine &engine, ChatMessageListModel &model)
{
    QQmlComponent component(&engine);
    // The QML comes from the string above; the URL only serves as its base for resolving relative
    // names and as the place named in errors.
    component.setData(listView, QUrl(QStringLiteral("qrc:/Quorvel/askai/ChatBench.qml")));
    // The model goes in as an initial property, so the list's bindings already find it when they
    // are first evaluated. The cast gives null if creation fails or the root is no window, and
    // either ends the program.
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(
        component.createWithInitialProperties({{QStringLiteral("messages"), QVariant::fromValue(&model)}})));
    if (!window)
        qFatal("%s", qPrintable(component.errorString()));
    window->show();
    return window;
}

// Even rows are from "ann", odd ones from the assistant. Times rise by one second a row, which
// gives the chat a definite order: index 3 is "m3", an AI keyInsights message at 1'700'000'003.
QList<Message> messages()
{
    QList<Message> list;
    for (int index = 0; index < chatMessages; ++index) {
        Message message;
        message.id = QStringLiteral("m%1").arg(index);
        message.chatId = QStringLiteral("c1");
        message.isAI = index % 2 == 1;
        message.fromId = message.isAI ? User::aiAssistant().uid.value() : QStringLiteral("ann");
        message.messageText = QStringLiteral("Message %1: the team agreed on the next steps for the quarter and "
                                             "who owns each of them.")
                                  .arg(index);
        message.timestamp = store::Timestamp(1'700'000'000 + index, 0);
        message.analysisType = message.isAI ? AnalysisType::keyInsights : AnalysisType::defaultType;
        list.append(message);
    }
    return list;
}

// The service, model and window are new in each iteration, so every load starts from an empty
// list; the engine and stores are kept across iterations.
void ChatLoad(benchmark::State &state)
{
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    const QList<Message> chat = messages();
    AuthClient accounts;
    store::DocumentStore documents;
    UserService users(accounts, documents);
    LocalObjectStorage media;
    for (auto _ : state) {
        ChatRoomService service(QStringLiteral("c1"), users, documents, media);
        ChatMessageListModel model;
        const std::unique_ptr<QQuickWindow> window = makeWindow(engine, model);
        // Draws the empty window before the timer starts, which keeps the cost of a window's first
        // frame out of the result.
        window->grabWindow();
        QElapsedTimer timer;
        timer.start();
        model.setSources(&service, nullptr, QStringLiteral("ann"));
        service.receiveMessages(chat);
        // Steps over the debounce instead of waiting for it, so the pause does not count as
        // loading time.
        benchClock->advance(ChatRoomService::messageDebounce);
        // Renders before it returns, so the time read next includes laying out and drawing the
        // rows.
        window->grabWindow();
        // Manual time is given in seconds: 250,000,000 ns becomes 0.25 and is reported as 250 ms.
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (model.rowCount() != chatMessages)
            state.SkipWithError("the messages did not arrive");
    }
}
BENCHMARK(ChatLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void LongMessage(benchmark::State &state)
{
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    Message message;
    message.id = QStringLiteral("long");
    message.chatId = QStringLiteral("c1");
    message.fromId = QStringLiteral("bob");
    // The sentence is 50 ASCII characters with its final space, so 20,000 copies make 1,000,000
    // characters and as many UTF-8 bytes.
    message.messageText = QStringLiteral("A participant's words, pasted in again and again. ").repeated(20'000);
    message.timestamp = store::Timestamp(1'700'000'000, 0);
    AuthClient accounts;
    store::DocumentStore documents;
    UserService users(accounts, documents);
    LocalObjectStorage media;
    for (auto _ : state) {
        ChatRoomService service(QStringLiteral("c1"), users, documents, media);
        ChatMessageListModel model;
        const std::unique_ptr<QQuickWindow> window = makeWindow(engine, model);
        window->grabWindow();
        QElapsedTimer timer;
        timer.start();
        model.setSources(&service, nullptr, QStringLiteral("ann"));
        service.receiveMessages({message});
        benchClock->advance(ChatRoomService::messageDebounce);
        window->grabWindow();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (model.rowCount() != 1)
            state.SkipWithError("the message did not arrive");
    }
    state.counters["message_bytes"] = double(message.messageText.toUtf8().size());
}
BENCHMARK(LongMessage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The benchmark's own time also covers building the window and queueing the reply, so drawing
// speed is to be read from the frame counters.
void StreamedReply(benchmark::State &state)
{
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    test::FakeProviderServer server;
    // Words, and a paragraph break every 20 pieces (400 characters), as a
    // reply in Markdown has.
    const QString words = QStringLiteral("Streaming words of ").leftJustified(pieceLength, QLatin1Char(' '));
    // Padded to 18 characters, plus two line breaks, to keep this piece at 20 like the others.
    const QString paragraphEnd =
        QStringLiteral("the paragraph.").leftJustified(pieceLength - 2, QLatin1Char(' ')) + QStringLiteral("\n\n");
    double longest = 0;
    double total = 0;
    qint64 frames = 0;
    AuthClient accounts;
    store::DocumentStore documents;
    UserService users(accounts, documents);
    ModelPreferenceManager preferences;
    LocalObjectStorage media;
    for (auto _ : state) {
        ChatRoomService service(QStringLiteral("c1"), users, documents, media);
        AIMessageService replies(preferences, documents, std::nullopt, test::FakeProviderSettings::pointingAt(server));
        ChatMessageListModel model;
        model.setSources(&service, &replies, QStringLiteral("ann"));
        const std::unique_ptr<QQuickWindow> window = makeWindow(engine, model);
        window->grabWindow();
        test::FakeReply reply = test::FakeReply::stream();
        // Indexes 19, 39 and so on up to 999 close a paragraph, which makes 50 paragraphs.
        for (int index = 0; index < replyPieces; ++index)
            reply.sendEvent(test::chatDelta(index % 20 == 19 ? paragraphEnd : words));
        reply.sendEvent("[DONE]");
        // Queued before the request is sent, so the server has its answer ready when the request
        // comes in.
        server.enqueue(reply);
        // A frame after every change of the streamed row.
        QObject::connect(&model, &QAbstractItemModel::dataChanged, [&] {
            QElapsedTimer timer;
            timer.start();
            window->grabWindow();
            const double ms = double(timer.nsecsElapsed()) / 1e6;
            longest = std::max(longest, ms);
            total += ms;
            ++frames;
        });
        auto sending = replies.sendMessage(QStringLiteral("Go"), QString(), QString(), QStringLiteral("gpt-6-luna"), {},
                                           AnalysisType::defaultType);
        // The pieces arrive as events, so the wait must keep the loop turning; each pass handles
        // events for at most 50 ms before asking again.
        while (!sending.isReady())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        // The size includes the line breaks at the end, so a lost piece or a trimmed text fails
        // the run.
        if (model.rowCount() != 1
            || model.data(model.index(0), ChatMessageListModel::TextRole).toString().size()
                != replyPieces * pieceLength)
            state.SkipWithError("the reply did not stream in full");
    }
    state.counters["frames"] = double(frames);
    // Without a single frame the mean is reported as 0 rather than dividing by zero.
    state.counters["mean_frame_ms"] = frames ? total / double(frames) : 0;
    state.counters["longest_frame_ms"] = longest;
}
BENCHMARK(StreamedReply)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    // Qt reads this when the application object is built, so it has to be set before that. A
    // platform the caller has chosen is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    QTemporaryDir folder;
    // Must exist before Environment takes it and before the benchmarks advance it.
    benchClock = std::make_shared<ManualClock>();
    Environment::install(std::make_shared<Environment>(
        AppInfo(AppInfo::Edition::Meeting), Paths(folder.path(), folder.path()), benchClock,
        std::make_shared<Preferences>(folder.path() + QStringLiteral("/preferences.ini"))));
    // Qt Quick Controls takes its style when first loaded, so this has to come before any window
    // is made.
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
    AppTheme::apply(AppTheme::Scheme::Light);
    registerQmlTypes();
    return quorvel::bench::runBenchmarks(argc, argv);
}
