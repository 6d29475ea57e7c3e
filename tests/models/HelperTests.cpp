// The shared helpers: duration text, failure-marker test, transcription
// choice and its preference, and the edition-dependent constants.

#include "models/ByteCountFormat.h"
#include "models/DoubleText.h"
#include "models/DurationFormat.h"
#include "models/Edition.h"
#include "models/Theme.h"
#include "models/TranscriptMarkers.h"
#include "models/TranscriptionModel.h"
#include "models/TranscriptionSettings.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <cmath>
#include <limits>

using namespace quorvel;

// Seconds are cut, not rounded: 59.9 gives 0:59 and 3599.999 gives 59:59. Hours appear from 3600
// on, and only then are the minutes padded: 3661.5 is one hour, one minute and one second, so
// 1:01:01. Negative values, infinities and NaN give 0:00.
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

// The expected text is the largest signed 64-bit count of seconds: 9223372036854775807 is
// 2562047788015215 hours and 1807 seconds, and those are 30:07. A larger duration is held at that
// limit, since converting it directly would be undefined behaviour.
TEST(FormatDurationTest, DurationsTooLargeForWholeSecondsDoNotOverflow)
{
    EXPECT_EQ(formatDuration(1e300), QStringLiteral("2562047788015215:30:07"));
}

// At least one marker must be found and only spaces may remain, so empty text and text of spaces
// alone give false. A tab or line break counts as other content, even between two markers.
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
    EXPECT_TRUE(
        transcriptIsOnlyMarkers(text, {QStringLiteral("[Export error]"), QStringLiteral("[Chunk export error]")}));
    EXPECT_FALSE(
        transcriptIsOnlyMarkers(text, {QStringLiteral("[Chunk export error]"), QStringLiteral("[Export error]")}));
    // Every text contains the empty string, so an empty marker in the list must not count as one
    // that was found.
    EXPECT_FALSE(transcriptIsOnlyMarkers(QStringLiteral("  "), {QString()}));
}

// These texts are what the preference holds, as the settings test below shows, so changing one
// would leave a stored choice without a matching model. The way back is exact: other case or a
// trailing space gives no model. The order of the list is fixed as well.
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

// The object and the preference must agree in both directions: a choice made through the setter
// appears under the key, and a value written under the key is what the object returns.
TEST_F(TranscriptionSettingsTest, SelectedModelIsThePreference)
{
    TranscriptionSettings settings;
    int changed = 0;
    QObject::connect(&settings, &TranscriptionSettings::selectedModelChanged, [&] { ++changed; });
    EXPECT_EQ(settings.selectedModel(), QStringLiteral("OpenAI"));

    settings.setSelectedModel(QStringLiteral("Groq Whisper V3 Large"));
    EXPECT_EQ(environment().preferences().stringValue(QStringLiteral("com.velmont.quorvel.transcriptionModel")),
              QStringLiteral("Groq Whisper V3 Large"));
    EXPECT_EQ(changed, 1);

    // Storing the same choice again must not announce a change, so the count stays at 1.
    settings.setSelectedModel(QStringLiteral("Groq Whisper V3 Large"));
    EXPECT_EQ(changed, 1);

    // A menu bound to the same key writes it directly.
    environment().preferences().setValue(QStringLiteral("com.velmont.quorvel.transcriptionModel"),
                                         QStringLiteral("Groq Whisper Large v3 Turbo"));
    // A copy taken when the object was created or last set would still give the earlier choice
    // here.
    EXPECT_EQ(settings.selectedModel(), QStringLiteral("Groq Whisper Large v3 Turbo"));
}

class EditionTest : public test::TestEnvironment
{
};

// The edition is switched in the middle of the test, so the style has to be worked out at each
// call; a value kept from the first call would still give the radius 14 instead of 20.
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

// Uses the fewest digits that still identify the value, and adds ".0" to whole numbers written
// plainly, so 10 becomes "10.0". Very small and very large values take an exponent and get no
// added fraction: 0.0001 is still written out, but 1e-05 and 1e+16 are not.
TEST(DoubleTextTest, ShortestDecimalAlwaysWithAFraction)
{
    const struct
    {
        double value;
        const char *text;
    } cases[] = {
        {10.0, "10.0"},
        {0.1, "0.1"},
        {1739000000.25, "1739000000.25"},
        {1739000000.0, "1739000000.0"},
        {-3.5, "-3.5"},
        {0.0, "0.0"},
        {0.0001, "0.0001"},
        {1e-05, "1e-05"},
        {1e16, "1e+16"},
        {std::nan(""), "nan"},
        {std::numeric_limits<double>::infinity(), "inf"},
    };
    for (const auto &entry : cases)
        EXPECT_EQ(doubleText(entry.value), entry.text) << entry.text;
}

// Units step by 1000, and the unit is chosen after rounding: 999499 rounds to 999 KB, while 999500
// would round to 1000 KB and so becomes 1 MB. Kilobytes are whole numbers, larger units may carry
// decimals, and trailing zeros are dropped. Zero and a single byte have wordings of their own.
TEST(ByteCountFormatTest, DecimalUnitsLikeAFileManager)
{
    const struct
    {
        qint64 bytes;
        const char *text;
    } cases[] = {
        {0, "Zero KB"},          {1, "1 byte"},      {999, "999 bytes"},      {1000, "1 KB"},
        {1499, "1 KB"},          {960000, "960 KB"}, {999499, "999 KB"},      {999500, "1 MB"},
        {2400000, "2.4 MB"},     {2000000, "2 MB"},  {1250000000, "1.25 GB"}, {1500000000, "1.5 GB"},
        {3000000000000, "3 TB"},
    };
    for (const auto &entry : cases)
        EXPECT_EQ(formatByteCount(entry.bytes), entry.text) << entry.bytes;
}

TEST(ByteCountFormatTest, FollowsTheUsersNumberFormat)
{
    // A default-constructed QLocale is a copy of the current default. That default is shared by
    // the whole process, so it is put back before the result is checked and later tests do not
    // inherit the German format.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QString german = formatByteCount(2400000);
    QLocale::setDefault(previous);

    EXPECT_EQ(german, "2,4 MB");
}
