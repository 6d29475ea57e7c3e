// The shared helpers: duration text, failure-marker test, transcription
// choice and its preference, and the edition-dependent constants.

#include "models/DurationFormat.h"
#include "models/Edition.h"
#include "models/Theme.h"
#include "models/TranscriptMarkers.h"
#include "models/TranscriptionModel.h"
#include "models/TranscriptionSettings.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace quorvel;

TEST(FormatDurationTest, FormatsWholeSeconds)
{
    const struct
    {
        double seconds;
        const char *text;
    } cases[] = {
        {0, "0:00"},
        {59.9, "0:59"},
        {61, "1:01"},
        {3599, "59:59"},
        {3599.999, "59:59"},
        {3600, "1:00:00"},
        {3661.5, "1:01:01"},
        {36000, "10:00:00"},
        {360000, "100:00:00"},
        {-5, "0:00"},
        {-0.5, "0:00"},
        {std::nan(""), "0:00"},
        {std::numeric_limits<double>::infinity(), "0:00"},
        {-std::numeric_limits<double>::infinity(), "0:00"},
    };
    for (const auto &entry : cases)
        EXPECT_EQ(formatDuration(entry.seconds), QString::fromLatin1(entry.text)) << entry.seconds;
}

TEST(FormatDurationTest, DurationsTooLargeForWholeSecondsDoNotOverflow)
{
    EXPECT_EQ(formatDuration(1e300), QStringLiteral("2562047788015215:30:07"));
}

TEST(TranscriptMarkersTest, TrueOnlyForMarkersAndSpaces)
{
    const QStringList markers = {QStringLiteral("[Chunk export error]"), QStringLiteral("[Compression error]"),
                                 QStringLiteral("[Export error]"), QStringLiteral("[Unknown error]")};
    const struct
    {
        const char *text;
        bool onlyMarkers;
    } cases[] = {
        {"[Compression error] [Export error]", true},
        {"[Compression error][Compression error]  ", true},
        {"[Compression error] and [Export error]", false},
        {"[Compression error]\n[Export error]", false},
        {"[Compression error]\t", false},
        {"   ", false},
        {"", false},
        {"Hello there.", false},
        {"[Chunk export error]", true},
    };
    for (const auto &entry : cases)
        EXPECT_EQ(transcriptIsOnlyMarkers(QString::fromUtf8(entry.text), markers), entry.onlyMarkers) << entry.text;
}

TEST(TranscriptMarkersTest, MarkersAreRemovedInListOrder)
{
    // Removing the inner marker first makes the outer one whole, and it is
    // removed next; in the other order the outer one is not whole at its turn.
    const QString text = QStringLiteral("[Chunk [Export error]export error]");
    EXPECT_TRUE(transcriptIsOnlyMarkers(text, {QStringLiteral("[Export error]"), QStringLiteral("[Chunk export error]")}));
    EXPECT_FALSE(transcriptIsOnlyMarkers(text, {QStringLiteral("[Chunk export error]"), QStringLiteral("[Export error]")}));
    EXPECT_FALSE(transcriptIsOnlyMarkers(QStringLiteral("  "), {QString()}));
}

TEST(TranscriptionModelTest, RawValuesMatchExactly)
{
    const QList<TranscriptionModel> expected = {TranscriptionModel::openAI, TranscriptionModel::groqWhisperV3Large,
                                                TranscriptionModel::groqWhisperV3Turbo};
    EXPECT_EQ(allTranscriptionModels(), expected);
    EXPECT_EQ(rawValue(TranscriptionModel::openAI), QStringLiteral("OpenAI"));
    EXPECT_EQ(rawValue(TranscriptionModel::groqWhisperV3Large), QStringLiteral("Groq Whisper V3 Large"));
    EXPECT_EQ(rawValue(TranscriptionModel::groqWhisperV3Turbo), QStringLiteral("Groq Whisper Large v3 Turbo"));
    for (TranscriptionModel model : expected)
        EXPECT_EQ(transcriptionModelFromRawValue(rawValue(model)), model);
    for (const char *text : {"openai", "OpenAI ", "groq whisper v3 large", ""})
        EXPECT_FALSE(transcriptionModelFromRawValue(QString::fromUtf8(text)).has_value()) << text;
}

class TranscriptionSettingsTest : public test::TestEnvironment
{
};

TEST_F(TranscriptionSettingsTest, SelectedModelIsThePreference)
{
    auto &settings = TranscriptionSettings::shared();
    int changed = 0;
    QObject::connect(&settings, &TranscriptionSettings::selectedModelChanged, [&] { ++changed; });
    EXPECT_EQ(settings.selectedModel(), QStringLiteral("OpenAI"));

    settings.setSelectedModel(QStringLiteral("Groq Whisper V3 Large"));
    EXPECT_EQ(environment().preferences().stringValue(QStringLiteral("com.velmont.quorvel.transcriptionModel")),
              QStringLiteral("Groq Whisper V3 Large"));
    EXPECT_EQ(changed, 1);

    settings.setSelectedModel(QStringLiteral("Groq Whisper V3 Large"));
    EXPECT_EQ(changed, 1);

    // A menu bound to the same key writes it directly.
    environment().preferences().setValue(QStringLiteral("com.velmont.quorvel.transcriptionModel"),
                                         QStringLiteral("Groq Whisper Large v3 Turbo"));
    EXPECT_EQ(settings.selectedModel(), QStringLiteral("Groq Whisper Large v3 Turbo"));
}

class EditionTest : public test::TestEnvironment
{
};

TEST_F(EditionTest, StyleFollowsTheEdition)
{
    EXPECT_FALSE(isLectureEdition());
    EXPECT_EQ(Theme::fontDesign(), Theme::FontDesign::standard);
    EXPECT_EQ(Theme::cornerRadius(), 14);

    useEdition(AppInfo::Edition::Lecture);
    EXPECT_TRUE(isLectureEdition());
    EXPECT_EQ(Theme::fontDesign(), Theme::FontDesign::rounded);
    EXPECT_EQ(Theme::cornerRadius(), 20);
}
