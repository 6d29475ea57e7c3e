#include "AddressCharacterTables.h"

#include "EmailAddressCheck.h"

#include <QString>

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/uspoof.h>
#include <unicode/uversion.h>

#include <functional>

namespace quorvel {

namespace {

constexpr char32_t lastCodePoint = 0x10FFFF;

bool isSurrogate(char32_t codePoint)
{
    return codePoint >= 0xD800 && codePoint <= 0xDFFF;
}

// A value in PostgreSQL's COPY text form.
QByteArray copyValue(const QString &text)
{
    QByteArray value = text.toUtf8();
    value.replace('\\', "\\\\").replace('\t', "\\t").replace('\n', "\\n").replace('\r', "\\r");
    return value;
}

QString ofCodePoint(char32_t codePoint)
{
    return QString::fromUcs4(&codePoint, 1);
}

// ICU's `transform` of one character as a string (a normalization or a
// skeleton), or the character itself when ICU fails.
using Transform = std::function<int32_t(const UChar *, int32_t, UChar *, int32_t, UErrorCode *)>;

QString transformed(const Transform &transform, const QString &text)
{
    UErrorCode status = U_ZERO_ERROR;
    QString result(64, Qt::Uninitialized);
    const int32_t length = transform(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()),
                                     reinterpret_cast<UChar *>(result.data()), int32_t(result.size()), &status);
    if (U_FAILURE(status))
        return text;
    result.resize(length);
    return result;
}

void appendTable(QByteArray &sql, const char *name, const char *columns, const QByteArray &rows)
{
    sql += QByteArray("TRUNCATE quorvel.") + name + ";\nCOPY quorvel." + name + " (" + columns + ") FROM stdin;\n"
        + rows + "\\.\n\n";
}

} // namespace

QByteArray AddressCharacterTables::sql()
{
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2 *nfd = unorm2_getNFDInstance(&status);
    const UNormalizer2 *folding = unorm2_getNFKCCasefoldInstance(&status);
    USpoofChecker *checker = uspoof_open(&status);
    if (U_FAILURE(status))
        return {};
    const Transform fold = [&](const UChar *source, int32_t length, UChar *target, int32_t capacity, UErrorCode *s) {
        return unorm2_normalize(folding, source, length, target, capacity, s);
    };
    const Transform skeleton = [&](const UChar *source, int32_t length, UChar *target, int32_t capacity,
                                   UErrorCode *s) {
        return uspoof_getSkeleton(checker, 0, source, length, target, capacity, s);
    };

    QByteArray kinds;
    QByteArray foldings;
    QByteArray prototypes;
    char32_t rangeStart = 0;
    QString rangeKind = EmailAddressCheck::kindOf(0);
    for (char32_t codePoint = 0; codePoint <= lastCodePoint + 1; ++codePoint) {
        const QString kind = codePoint <= lastCodePoint ? EmailAddressCheck::kindOf(codePoint) : QString();
        if (kind != rangeKind) {
            kinds += QByteArray::number(rangeStart) + '\t' + QByteArray::number(codePoint - 1) + '\t'
                + copyValue(rangeKind) + '\n';
            rangeStart = codePoint;
            rangeKind = kind;
        }
        if (codePoint > lastCodePoint || isSurrogate(codePoint))
            continue;
        // Only characters an NFD text holds: the server maps the NFD form.
        status = U_ZERO_ERROR;
        const UChar32 character = UChar32(codePoint);
        if (unorm2_getDecomposition(nfd, character, nullptr, 0, &status) > 0 || status == U_BUFFER_OVERFLOW_ERROR)
            continue;
        const QString text = ofCodePoint(codePoint);
        if (const QString folded = transformed(fold, text); folded != text)
            foldings += QByteArray::number(codePoint) + '\t' + copyValue(folded) + '\n';
        if (const QString prototype = transformed(skeleton, text); prototype != text)
            prototypes += QByteArray::number(codePoint) + '\t' + copyValue(prototype) + '\n';
    }
    uspoof_close(checker);

    QByteArray sql = QByteArray("-- Made by tools/address-characters from ICU ") + U_ICU_VERSION + " (Unicode "
        + U_UNICODE_VERSION + "): do not edit. What the server's address checks\n"
        + "-- know of each character, as the app's EmailAddressCheck asks ICU (server/3-access.sql).\n\n"
        + "CREATE TABLE IF NOT EXISTS quorvel.address_character_kinds (\n"
        + "    first integer PRIMARY KEY, last integer NOT NULL, kind text NOT NULL);\n"
        + "CREATE TABLE IF NOT EXISTS quorvel.address_character_foldings (\n"
        + "    code_point integer PRIMARY KEY, folded text NOT NULL);\n"
        + "CREATE TABLE IF NOT EXISTS quorvel.address_character_prototypes (\n"
        + "    code_point integer PRIMARY KEY, prototype text NOT NULL);\n\n";
    appendTable(sql, "address_character_kinds", "first, last, kind", kinds);
    appendTable(sql, "address_character_foldings", "code_point, folded", foldings);
    appendTable(sql, "address_character_prototypes", "code_point, prototype", prototypes);
    return sql;
}

} // namespace quorvel
