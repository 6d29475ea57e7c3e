// Speed of the library list with 10,000 recordings: merging 10,000 local
// files with 10,000 cloud rooms, the list model taking a change of one
// recording (it must be one row change, not a reset), and a search over the
// whole library as the user types. With 1,000 recordings whose transcripts
// live in their chat rooms: a keystroke in the search (goal: under 16 ms of
// the main thread), and selecting a recording whose room has no summary
// until its window's player and "Transcribe" are ready (goal: under 100 ms).
//
//   QT_QPA_PLATFORM=offscreen build/bench/library_bench [--benchmark_filter=...]

#include "app/library/LibraryFilter.h"
#include "app/library/RecordingListModel.h"
#include "app/recording/RecordingDetailBox.h"
#include "app/shell/AppServices.h"
#include "models/ChatRoom.h"
#include "models/Message.h"
#include "models/StorePaths.h"
#include "models/TextSearchIndex.h"
#include "models/User.h"
#include "platform/store/DocumentStore.h"
#include "platform/store/WriteBatch.h"
#include "platform/system/Environment.h"
#include "platform/system/ManualClock.h"
#include "services/AuthService.h"
#include "services/LibraryMerge.h"
#include "services/RecordingManager.h"
#include "services/SessionManager.h"
#include "services/StoreAccessRules.h"

#include "RunBenchmarks.h"
#include "support/RunTask.h"

#include <benchmark/benchmark.h>

#include <QDataStream>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QSet>
#include <QTemporaryDir>

#include <memory>

using namespace quorvel;

namespace {

constexpr int libraryRecordings = 10'000;
constexpr int windowLibrary = 1'000;
// About half an hour of speech.
constexpr int transcriptWords = 5'000;
constexpr qint64 firstSecond = 1'700'000'000;

QString idOf(int index)
{
    return QString::number(firstSecond + index);
}

QList<Recording> localRecordings(int count = libraryRecordings)
{
    QList<Recording> recordings;
    for (int index = 0; index < count; ++index) {
        Recording recording;
        recording.id = idOf(index);
        recording.fileName = recording.id + QStringLiteral(".m4a");
        recording.createdAt = QDateTime::fromSecsSinceEpoch(firstSecond + index);
        recording.duration = 60 + index % 3600;
        recording.chatTitle = QStringLiteral("Weekly sync %1").arg(index);
        recordings.append(recording);
    }
    return recordings;
}

// Half the rooms carry a local recording, half are cloud-only.
QList<RemoteRecording> cloudRooms()
{
    QList<RemoteRecording> rooms;
    for (int index = 0; index < libraryRecordings; ++index) {
        RemoteRecording room;
        room.id = idOf(index * 2);
        room.chatId = QStringLiteral("room-") + room.id;
        room.fileName = room.id + QStringLiteral(".m4a");
        room.chatTitle = QStringLiteral("Customer call %1").arg(index);
        room.summary = QStringLiteral("The team agreed on the next steps for the quarter.");
        room.timestamp = store::Timestamp(firstSecond + index * 2, 0);
        rooms.append(room);
    }
    return rooms;
}

QSet<QString> fileNames(const QList<Recording> &recordings)
{
    QSet<QString> names;
    for (const Recording &recording : recordings)
        names.insert(recording.fileName);
    return names;
}

QList<RecordingSource> asItems(const QList<Recording> &recordings)
{
    QList<RecordingSource> items;
    for (const Recording &recording : recordings)
        items.append(RecordingSource::local(recording));
    return items;
}

void BM_MergeTenThousandLocalWithTenThousandCloud(benchmark::State &state)
{
    const QList<Recording> local = localRecordings();
    const QList<RemoteRecording> remote = cloudRooms();
    const QSet<QString> present = fileNames(local);
    for (auto _ : state)
        benchmark::DoNotOptimize(LibraryMerge::merge(local, remote, present));
}
BENCHMARK(BM_MergeTenThousandLocalWithTenThousandCloud)->Unit(benchmark::kMillisecond);

// One recording's title changes among 10,000 shown rows; the counters say
// how the model told its views.
void BM_ListModelAppliesOneChangeAmongTenThousand(benchmark::State &state)
{
    QList<Recording> recordings = localRecordings();
    RecordingListModel model;
    model.setItems(asItems(recordings), {});
    int resets = 0;
    int changedRows = 0;
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });
    QObject::connect(&model, &QAbstractItemModel::layoutChanged, [&] { ++resets; });
    QObject::connect(&model, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex &from, const QModelIndex &to) { changedRows += to.row() - from.row() + 1; });
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        recordings[libraryRecordings / 2].chatTitle = QStringLiteral("Renamed %1").arg(++round);
        const QList<RecordingSource> items = asItems(recordings);
        state.ResumeTiming();
        model.setItems(items, {});
    }
    state.counters["resets"] = resets;
    state.counters["changedRowsPerChange"] = double(changedRows) / double(round);
}
BENCHMARK(BM_ListModelAppliesOneChangeAmongTenThousand)->Unit(benchmark::kMillisecond);

// The first fill of the list with the whole library, as at sign-in.
void BM_ListModelFirstFillWithTenThousand(benchmark::State &state)
{
    const QList<RecordingSource> items = asItems(localRecordings());
    for (auto _ : state) {
        RecordingListModel model;
        model.setItems(items, {});
        benchmark::DoNotOptimize(model.rowCount());
    }
}
BENCHMARK(BM_ListModelFirstFillWithTenThousand)->Unit(benchmark::kMillisecond);

void BM_SearchTenThousand(benchmark::State &state)
{
    const QList<RecordingSource> items = asItems(localRecordings());
    for (auto _ : state)
        benchmark::DoNotOptimize(LibraryFilter::apply(items, std::nullopt, QStringLiteral(" sync 99"), {}, {}));
}
BENCHMARK(BM_SearchTenThousand)->Unit(benchmark::kMillisecond);

// A transcript of made-up words (two or three syllables, some 900 of them,
// as a meeting repeats its words); every tenth one ends with "offsite".
QString transcriptText(int index)
{
    static const char *syllables[] = {"ba", "ke", "lo", "mi", "nu", "ra", "si", "to", "ve", "zu"};
    quint32 seed = 2166136261u ^ quint32(index);
    QString text;
    text.reserve(transcriptWords * 7);
    for (int word = 0; word < transcriptWords; ++word) {
        seed = seed * 1664525u + 1013904223u;
        const quint32 pick = (seed >> 8) % 900;
        text += QLatin1String(syllables[pick % 10]);
        text += QLatin1String(syllables[pick / 10 % 10]);
        if (pick >= 100)
            text += QLatin1String(syllables[pick / 100 % 10]);
        text += word % 12 == 11 ? QStringLiteral(". ") : QStringLiteral(" ");
    }
    if (index % 10 == 0)
        text += QStringLiteral("We meet at the offsite.");
    return text;
}

// One keystroke is the search narrowing the list and the list model taking
// the result, as LibraryViewModel::update does on the main thread; the
// keystrokes type a word some transcripts end with, then one none holds.
void BM_SearchKeystrokeAmongAThousandTranscripts(benchmark::State &state)
{
    const QList<RecordingSource> items = asItems(localRecordings(windowLibrary));
    TextSearchIndex transcripts;
    for (int index = 0; index < windowLibrary; ++index)
        transcripts.insert(items[index].id(), TextSearchIndex::Entry::make(transcriptText(index)));
    RecordingListModel model;
    model.setItems(items, {});
    const QStringList typed = {"o", "of", "off", "offs", "offsi", "offsit", "offsite", "",
                               "q", "qu", "qui", "quin", "quinc", "quince", ""};
    qsizetype keystroke = 0;
    qsizetype shown = 0;
    for (auto _ : state) {
        const QString &query = typed[keystroke++ % typed.size()];
        const QList<RecordingSource> found = LibraryFilter::apply(items, std::nullopt, query, {}, {}, &transcripts);
        model.setItems(found, {});
        shown += found.size();
    }
    state.counters["rowsShownPerKeystroke"] = double(shown) / double(keystroke);
}
BENCHMARK(BM_SearchKeystrokeAmongAThousandTranscripts)->Unit(benchmark::kMillisecond);

// A one-second WAV file: the folder scan reads each file's length.
void writeShortWav(const QString &path)
{
    constexpr quint32 rate = 8000;
    QByteArray samples(int(rate) * 2, '\0');
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    QDataStream out(&file);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + samples.size());
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << rate << rate * 2 << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(samples.size());
    out.writeRawData(samples.constData(), int(samples.size()));
}

// A signed-in account with 1,000 recordings in the folder, each with a chat
// room that has a transcript and no summary, as after a failed summary.
class WindowLibrary
{
public:
    WindowLibrary()
    {
        m_clock = std::make_shared<ManualClock>();
        Environment::install(std::make_shared<Environment>(
            AppInfo(AppInfo::Edition::Meeting), Paths(m_folder.path(), m_folder.path() + QStringLiteral("/Documents")),
            m_clock, std::make_shared<Preferences>(m_folder.path() + QStringLiteral("/preferences.ini"))));
        m_services = std::make_unique<AppServices>();
        installAccessRules(m_services->store());
        test::runTask(m_services->auth().createAccount(QStringLiteral("ada@example.org"), QStringLiteral("secret1"),
                                                       QStringLiteral("Ada"), QString()));
        test::processEventsUntil([this] { return m_services->sessions().session() != nullptr; });
        const QString uid = m_services->sessions().session()->uid();
        // The rules let a message copy be written once its room is stored.
        store::WriteBatch rooms = m_services->store().batch();
        store::WriteBatch messages = m_services->store().batch();
        for (int index = 0; index < windowLibrary; ++index) {
            const QString id = QStringLiteral("meeting-%1").arg(index);
            writeShortWav(m_services->recordings().recordingsFolder() + QLatin1Char('/') + id + QStringLiteral(".wav"));
            addRoom(rooms, messages, uid, id, transcriptText(index));
            m_ids.append(id);
        }
        test::runTask(rooms.commit());
        test::runTask(messages.commit());
        test::runTask(m_services->recordings().refreshRecordings(false, true));
    }

    AppServices &services() { return *m_services; }
    const QStringList &ids() const { return m_ids; }

private:
    static void addRoom(store::WriteBatch &rooms, store::WriteBatch &messages, const QString &uid, const QString &id,
                        const QString &transcript)
    {
        const QString ai = User::aiAssistant().uid.value();
        ChatRoom room;
        room.id = QStringLiteral("room-") + id;
        room.type = ChatType::transcription;
        room.createdAt = store::Timestamp::deviceNow();
        room.lastActivity = room.createdAt;
        room.participantIds = QStringList{uid, ai};
        room.chatTitle = id;
        room.recordingId = id;
        room.fileName = id + QStringLiteral(".wav");
        rooms.setDocument(StorePaths::chatRoom(room.id), room.encode());
        Message message;
        message.id = QStringLiteral("t-") + id;
        message.chatId = room.id;
        message.isAI = true;
        message.fromId = ai;
        message.messageText = transcript;
        message.timestamp = room.createdAt;
        message.analysisType = AnalysisType::transcription;
        store::Map fields = message.encode();
        fields.insert_or_assign(QString::fromLatin1(Message::requesterKey), store::Value(uid));
        messages.setDocument(StorePaths::message(uid, room.id, message.id), std::move(fields));
    }

    QTemporaryDir m_folder;
    std::shared_ptr<ManualClock> m_clock;
    std::unique_ptr<AppServices> m_services;
    QStringList m_ids;
};

// From selecting a recording to its window's player and "Transcribe" being
// ready. The clock never moves: the rooms' summary checks, which wait on it,
// are all still waiting.
void BM_SelectionToReadyAmongAThousand(benchmark::State &state)
{
    static WindowLibrary library;
    RecordingDetailBox box;
    box.setServices(&library.services());
    box.setManager(&library.services().recordings());
    box.setSession(library.services().sessions().session());
    box.appear();
    int selection = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        box.setSourceId(library.ids().at(selection++ % windowLibrary));
        const bool ready = test::processEventsUntil([&] { return box.audioReady() && box.canTranscribeHere(); });
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (!ready)
            state.SkipWithError("the window did not get ready");
    }
}
BENCHMARK(BM_SelectionToReadyAmongAThousand)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(100);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return quorvel::bench::runBenchmarks(argc, argv);
}
