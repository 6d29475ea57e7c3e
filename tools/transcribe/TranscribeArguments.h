#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace quorvel::tools {

// The transcribe tool's command line, checked before any work starts, and
// the messages for inputs it cannot use:
//
//   transcribe FILE [--model NAME] [--threads N]
class TranscribeArguments
{
public:
    static constexpr int maximumThreads = 256;

    // Reads `arguments` (the program's name first). A mistake leaves
    // error() saying what is wrong.
    static TranscribeArguments parse(const QStringList &arguments);

    // Empty when the arguments can be used.
    const QString &error() const { return m_error; }
    bool helpRequested() const { return m_helpRequested; }
    const QString &helpText() const { return m_helpText; }

    const QString &audioFile() const { return m_audioFile; }
    const std::optional<QString> &modelName() const { return m_modelName; }
    const std::optional<int> &threadCount() const { return m_threadCount; }

    // What keeps `path` from being decoded ("... is a directory"); empty
    // when it is a readable file.
    static QString audioFileProblem(const QString &path);
    // A model missing from the folder that was searched: names the folder
    // and the variable that chooses another.
    static QString missingModelMessage(const QString &modelName, const QString &modelsFolder);

private:
    QString m_error;
    bool m_helpRequested = false;
    QString m_helpText;
    QString m_audioFile;
    std::optional<QString> m_modelName;
    std::optional<int> m_threadCount;
};

} // namespace quorvel::tools
