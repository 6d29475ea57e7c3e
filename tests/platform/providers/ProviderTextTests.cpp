#include "fakes/KeyForms.h"

#include "platform/providers/ProviderText.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using test::KeyForms;

// A key whose secret part holds every character that an encoding changes.
const QString key = QStringLiteral(R"(v2|0123abcd|S3cr/t"\%&<Key!Z)");

TEST(ProviderText, RemovesTheKeyAndItsSecretPartInEveryForm)
{
    for (const KeyForms::Form &form : KeyForms::of(key)) {
        SCOPED_TRACE(form.name.toStdString());
        const QString text = QStringLiteral("Invalid key: ") + form.text + QStringLiteral(" (check it)");
        EXPECT_EQ(ProviderText::clean(text, key).toStdString(), "Invalid key: [key removed] (check it)");
    }
}

// Keys as the settings accept them: an account, then a secret of printable
// characters, one of them with characters that base64 writes as '+' and '/'.
TEST(ProviderText, RemovesRealisticKeysInEveryForm)
{
    const QString realisticKeys[] = {QStringLiteral("v2|4f1c09ab|Qm7xT2pLw9ZrK4sN"),
                                     QStringLiteral("v2|9e2d7c31|k>?x~Wq8-Lm_Yz0!")};
    for (const QString &realKey : realisticKeys) {
        for (const KeyForms::Form &form : KeyForms::of(realKey)) {
            SCOPED_TRACE((realKey + QStringLiteral(", ") + form.name).toStdString());
            const QString text = QStringLiteral("Invalid key: ") + form.text + QStringLiteral(" (check it)");
            EXPECT_EQ(ProviderText::clean(text, realKey).toStdString(), "Invalid key: [key removed] (check it)");
        }
    }
}

TEST(ProviderText, RemovesAKeyWrittenInMixedFormsAndEveryRepetition)
{
    const QString mixed = QStringLiteral(R"(v2%7C0123abcd\u007cS3cr\/t&quot;\\%25&amp;%3cKey!Z)");
    EXPECT_EQ(ProviderText::clean(mixed + QStringLiteral(" and ") + key + key.right(16), key).toStdString(),
              "[key removed] and [key removed][key removed]");
}

TEST(ProviderText, LeavesTextsWithoutTheSecretAsTheyAre)
{
    const QString texts[] = {
        QStringLiteral("Rate limit reached for requests."),
        QStringLiteral("The account v2|0123abcd| is over its quota."), // no secret part
        QStringLiteral(R"(Key S3cr/t"\%&<Key!Y is not valid.)"),       // last character differs
        QStringLiteral(R"(Key ending in 3cr/t"\%&<Key!Z.)"),           // 15 characters only
        QStringLiteral(R"(Escapes \u00zz %zz &#xzz; \\\ stay.)"),
        QStringLiteral("The key v2|01\u2026ey!Z was refused."), // masked, last 4 shown
        QStringLiteral(R"(Key ending in ...3cr/t"\%&<KEY!Y.)"), // masked, last character differs
    };
    for (const QString &text : texts)
        EXPECT_EQ(ProviderText::clean(text, key).toStdString(), text.toStdString());
}

TEST(ProviderText, MakesOneShortLine)
{
    const struct
    {
        const char *name;
        QString text;
        QString expected;
    } cases[] = {
        {"line breaks and control characters", QStringLiteral("{\n  \"error\":\r\n\t\"busy\"\x01\n}"),
         QStringLiteral("{ \"error\": \"busy\" }")},
        {"a long body", QString(1000, u'a'), QString(ProviderText::maxLength, u'a') + QChar(0x2026)},
        {"a body of the longest length", QString(ProviderText::maxLength, u'b'),
         QString(ProviderText::maxLength, u'b')},
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(ProviderText::clean(testCase.text, key), testCase.expected) << testCase.name;
}

// The key is removed before the text is cut, so a key across the cut leaves
// no part of its secret behind; nor does a masked key that shows the start
// of its secret before the mask.
TEST(ProviderText, AKeyAcrossTheCutLeavesNothingOfItsSecret)
{
    const QString forms[] = {key, key.left(20) + QChar(0x2026) + key.right(6)};
    for (const QString &form : forms) {
        for (qsizetype start = ProviderText::maxLength - form.size(); start < ProviderText::maxLength; ++start) {
            const QString cleaned = ProviderText::clean(QString(start, u'a') + form + QStringLiteral(" tail"), key);
            EXPECT_LE(cleaned.size(), ProviderText::maxLength + 1);
            for (qsizetype length = 4; length <= 16; ++length) {
                EXPECT_FALSE(cleaned.contains(key.right(16).left(length)))
                    << form.toStdString() << " at " << start << ", length " << length;
            }
        }
    }
}

// White space and control characters collapse to one space, so a key after
// any amount of them is shown: it is found however far into the text it is.
TEST(ProviderText, AKeyAfterAnyAmountOfWhiteSpaceIsRemoved)
{
    const QString forms[] = {key, QStringLiteral(R"(v2|0123abcd|S3cr\/t\"\\%&<Key!Z)")};
    for (const QString &filler : {QStringLiteral(" "), QStringLiteral("\r\n"), QStringLiteral("\x01")}) {
        for (const QString &form : forms) {
            for (qsizetype lead = 4500; lead <= 5100; ++lead) {
                const QString text = filler.repeated(lead) + form + QStringLiteral(" tail");
                ASSERT_EQ(ProviderText::clean(text, key).toStdString(), "[key removed] tail")
                    << lead << " fillers before " << form.toStdString();
            }
        }
    }
}

} // namespace
} // namespace quorvel
