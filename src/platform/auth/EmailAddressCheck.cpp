#include "EmailAddressCheck.h"

#include "AuthErrorCode.h"

#include "platform/system/ErrorDomains.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <initializer_list>
#include <set>

namespace quorvel {

namespace {

bool isHiddenCodePoint(char32_t codePoint)
{
    const auto character = UChar32(codePoint);
    switch (u_charType(character)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_PRIVATE_USE_CHAR:
    case U_SURROGATE:
    case U_UNASSIGNED:
    case U_SPACE_SEPARATOR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
        return true;
    default:
        return u_hasBinaryProperty(character, UCHAR_DEFAULT_IGNORABLE_CODE_POINT)
            || u_hasBinaryProperty(character, UCHAR_VARIATION_SELECTOR);
    }
}

// The scripts that are written together in one name (Latin with the scripts
// of Chinese, Japanese or Korean text); any other two scripts in one address
// are a disguise.
bool isWrittenTogether(const std::set<UScriptCode> &scripts)
{
    if (scripts.size() <= 1)
        return true;
    const std::initializer_list<std::initializer_list<UScriptCode>> combinations = {
        {USCRIPT_LATIN, USCRIPT_HAN, USCRIPT_HIRAGANA, USCRIPT_KATAKANA},
        {USCRIPT_LATIN, USCRIPT_HAN, USCRIPT_BOPOMOFO},
        {USCRIPT_LATIN, USCRIPT_HAN, USCRIPT_HANGUL},
    };
    return std::any_of(combinations.begin(), combinations.end(), [&](const auto &combination) {
        return std::all_of(scripts.begin(), scripts.end(), [&](UScriptCode script) {
            return std::find(combination.begin(), combination.end(), script) != combination.end();
        });
    });
}

} // namespace

EmailAddressCheck::Flaw EmailAddressCheck::flawOf(const QString &email)
{
    std::set<UScriptCode> scripts;
    for (const char32_t codePoint : email.toUcs4()) {
        if (isHiddenCodePoint(codePoint))
            return Flaw::hiddenCharacter;
        UErrorCode status = U_ZERO_ERROR;
        const UScriptCode script = uscript_getScript(UChar32(codePoint), &status);
        // Digits, punctuation and combining marks belong to every script.
        if (U_SUCCESS(status) && script != USCRIPT_COMMON && script != USCRIPT_INHERITED)
            scripts.insert(script);
    }
    return isWrittenTogether(scripts) ? Flaw::none : Flaw::mixedScripts;
}

QString EmailAddressCheck::sameAddressKey(const QString &email)
{
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2 *normalizer = unorm2_getNFKCCasefoldInstance(&status);
    if (U_FAILURE(status))
        return email.toCaseFolded(); // ICU without its data: case alone
    const auto *source = reinterpret_cast<const UChar *>(email.utf16());
    // Folding may lengthen the text (a ligature becomes several letters).
    QString key(email.size() * 3 + 1, Qt::Uninitialized);
    int32_t length = unorm2_normalize(normalizer, source, int32_t(email.size()), reinterpret_cast<UChar *>(key.data()),
                                      int32_t(key.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        status = U_ZERO_ERROR;
        key.resize(length);
        length = unorm2_normalize(normalizer, source, int32_t(email.size()), reinterpret_cast<UChar *>(key.data()),
                                  int32_t(key.size()), &status);
    }
    if (U_FAILURE(status))
        return email.toCaseFolded();
    key.resize(length);
    return key;
}

AppError EmailAddressCheck::refusal(Flaw flaw)
{
    const QString reason = flaw == Flaw::mixedScripts
        ? QStringLiteral("This email address mixes letters of different alphabets, such as Latin and Cyrillic,"
                         " so it could pass for another address. Type it in one alphabet.")
        : QStringLiteral("This email address contains an invisible or control character, so it could pass for"
                         " another address. Type it again without it.");
    return AppError(errorDomain::auth, int(AuthErrorCode::UnsafeEmail), reason);
}

} // namespace quorvel
