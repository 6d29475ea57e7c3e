#include "RecordingManagerFixture.h"

#include "platform/files/FileManager.h"
#include "support/RunTask.h"

#include <QCoreApplication>
#include <QFile>
#include <QThreadPool>

namespace quorvel::test {

void RecordingManagerFixture::SetUp()
{
    TestEnvironment::SetUp();
    m_script = std::make_shared<RecorderScript>();
    m_manager = std::make_unique<RecordingManager>(ScriptedAudioRecorder::factory(m_script));
}

void RecordingManagerFixture::TearDown()
{
    m_manager.reset();
    settle();
    TestEnvironment::TearDown();
}

QString RecordingManagerFixture::recordingsFolder() const
{
    return documentsFolder() + QStringLiteral("/Recordings");
}

QString RecordingManagerFixture::pathInFolder(const QString &name) const
{
    return recordingsFolder() + QLatin1Char('/') + name;
}

void RecordingManagerFixture::writeFile(const QString &name, const QByteArray &content) const
{
    QFile file(pathInFolder(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

QStringList RecordingManagerFixture::folderContents() const
{
    return FileManager::listDirectory(recordingsFolder(), FileManager::HiddenFiles::Include);
}

RecordingManagerFixture::StopOutcome RecordingManagerFixture::stopAndWait()
{
    auto outcome = std::make_shared<StopOutcome>();
    auto returned = std::make_shared<bool>(false);
    m_manager->stopRecording([this, outcome, returned](const std::optional<Recording> &record) {
        ++outcome->completions;
        outcome->calledBeforeReturn = !*returned;
        outcome->record = record;
        outcome->recordingsAtCompletion = m_manager->recordings();
    });
    *returned = true;
    processEventsUntil([&] { return outcome->completions > 0; });
    settle();
    return *outcome;
}

void RecordingManagerFixture::settle()
{
    for (int round = 0; round < 5; ++round) {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
    }
}

} // namespace quorvel::test
