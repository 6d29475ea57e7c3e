/*
 * Judges with ICU's character data whether an e-mail address could pass for another. flawOf looks
 * at the address as typed and then at its same-address key, asking kindOf about each code point
 * and gathering the scripts for isWrittenTogether. skeletonOf starts from the same key, so
 * comparing skeletons ignores case and compatibility forms too. flawOf sees one address alone and
 * so does not return lookAlike; refusal has a sentence for that flaw when another caller finds it.
 */
#include "EmailAddressCheck.h"

#include "AuthErrorCode.h"

#include "platform/system/ErrorDomains.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/uscript.h>
#include <unicode/uset.h>
#include <unicode/uspoof.h>

#include <QList>
#include <algorithm>
#include <initializer_list>

#include <set>

namespace quorvel {

namespace {

// Unassigned code points count as hidden, so the answer for a recent character depends on the
// Unicode data of the ICU in use. The default branch catches ignorable characters of an ordinary
// category, such as U+3164, the Hangul filler, which is a letter by category.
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
bool isWrittenTogether(const std::set<QString> &scripts)
{
    if (scripts.size() <= 1)
        return true;
    // As quorvel.address_flaw has them (server/3-access.sql).
    const std::initializer_list<std::initializer_list<const char *>> combinations = {
        {"Latn", "Hani", "Hira", "Kana"},
        {"Latn", "Hani", "Bopo"},
        {"Latn", "Hani", "Hang"},
    };
    // One row must hold all the scripts found. Latn with Hira and Kana fits the first row; Hira
    // with Hang fits none, though each is listed with Latn, so that address is mixed.
    return std::any_of(combinations.begin(), combinations.end(), [&](const auto &combination) {
        return std::all_of(scripts.begin(), scripts.end(), [&](const QString &script) {
            return std::any_of(combination.begin(), combination.end(),
                               [&](const char *member) { return script == QLatin1String(member); });
        });
    });
}

const QString hiddenKind = QStringLiteral("hidden");
const QString unusualKind = QStringLiteral("unusual");
const QString markKind = QStringLiteral("mark");
const QString letterKind = QStringLiteral("letter");
const QString otherKind = QStringLiteral("other");

// The characters Unicode's security mechanisms recommend for identifiers
// (Identifier_Status Allowed): the letters, marks and digits of the scripts
// in use today, without phonetic, historic or look-alike forms.
const USet *recommendedCharacters()
{
    static const USet *const recommended = [] {
        UErrorCode status = U_ZERO_ERROR;
        const USet *set = uspoof_getRecommendedSet(&status);
        return U_SUCCESS(status) ? set : nullptr;
    }();
    return recommended;
}

// The confusables of ICU's data; one for the process, made once (ICU's
// spoof checker may be shared once made: its use is read-only).
const USpoofChecker *spoofChecker()
{
    // A failed open leaves null here for the rest of the process, and skeletonOf then returns the
    // plain same-address key.
    static USpoofChecker *const checker = [] {
        UErrorCode status = U_ZERO_ERROR;
        USpoofChecker *opened = uspoof_open(&status);
        return U_SUCCESS(status) ? opened : nullptr;
    }();
    return checker;
}

} // namespace

EmailAddressCheck::Flaw EmailAddressCheck::flawOf(const QString &email)
{
    // This pass needs the typed text: NFKC case folding drops default-ignorable characters, so a
    // zero-width space would go unseen in the key. UCS-4 keeps a character beyond U+FFFF whole;
    // its two surrogates would each count as hidden.
    const QList<uint> typed = email.toUcs4();
    if (std::any_of(typed.begin(), typed.end(), [](uint codePoint) { return isHiddenCodePoint(codePoint); }))
        return Flaw::hiddenCharacter;
    std::set<QString> scripts;
    bool followsLetter = false;
    for (const char32_t codePoint : sameAddressKey(email).toUcs4()) {
        const QString kind = kindOf(codePoint);
        if (kind == unusualKind || kind == hiddenKind)
            return Flaw::unusualCharacter;
        // A mark belongs on a letter (or on a mark on one): on a digit or a
        // dot it makes a look-alike of the plain character.
        if (kind == markKind) {
            // The digit 1 followed by U+0301 is refused here; e followed by U+0301 is already
            // composed to é in the key and counts as a letter.
            if (!followsLetter)
                return Flaw::unusualCharacter;
            // followsLetter stays true, so a second mark on the same letter is accepted too.
            continue;
        }
        followsLetter = kind.startsWith(letterKind);
        // In "letter Latn" the space is at 6, so "Latn" is added; a bare "other", as for a dot,
        // gives -1 and adds nothing.
        const qsizetype space = kind.indexOf(QLatin1Char(' '));
        if (space > 0)
            scripts.insert(kind.mid(space + 1));
    }
    return isWrittenTogether(scripts) ? Flaw::none : Flaw::mixedScripts;
}

QString EmailAddressCheck::kindOf(char32_t codePoint)
{
    const auto character = UChar32(codePoint);
    if (isHiddenCodePoint(codePoint))
        return hiddenKind;
    // Printable ASCII skips the recommended set, because signs that addresses need, such as @, are
    // not identifier characters.
    const bool isPrintableAscii = codePoint > 0x20 && codePoint < 0x7f;
    if (!isPrintableAscii && !uset_contains(recommendedCharacters(), character))
        return unusualKind;
    const int8_t type = u_charType(character);
    if (type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK)
        return markKind;
    const bool isLetter = type == U_UPPERCASE_LETTER || type == U_LOWERCASE_LETTER || type == U_TITLECASE_LETTER
        || type == U_MODIFIER_LETTER || type == U_OTHER_LETTER;
    const QString base = isLetter ? letterKind : otherKind;
    UErrorCode status = U_ZERO_ERROR;
    const UScriptCode script = uscript_getScript(character, &status);
    // Digits, punctuation and combining marks belong to every script.
    if (U_FAILURE(status) || script == USCRIPT_COMMON || script == USCRIPT_INHERITED)
        return base;
    return base + QLatin1Char(' ') + QString::fromLatin1(uscript_getShortName(script));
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
    // The first buffer is a guess: 20 units of input get 61. If that is too small, ICU reports an
    // overflow and returns the length it needs.
    int32_t length = unorm2_normalize(normalizer, source, int32_t(email.size()), reinterpret_cast<UChar *>(key.data()),
                                      int32_t(key.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        // ICU functions return at once when handed a failed status, so it is cleared before the
        // second try.
        status = U_ZERO_ERROR;
        key.resize(length);
        length = unorm2_normalize(normalizer, source, int32_t(email.size()), reinterpret_cast<UChar *>(key.data()),
                                  int32_t(key.size()), &status);
    }
    if (U_FAILURE(status))
        return email.toCaseFolded();
    // Cuts off the uninitialized tail, without which the keys of equal addresses could differ.
    key.resize(length);
    return key;
}

QString EmailAddressCheck::skeletonOf(const QString &email)
{
    const QString key = sameAddressKey(email);
    UErrorCode status = U_ZERO_ERROR;
    const USpoofChecker *checker = spoofChecker();
    if (!checker)
        return key;
    const auto *source = reinterpret_cast<const UChar *>(key.utf16());
    QString skeleton(key.size() * 4 + 1, Qt::Uninitialized);
    // ICU maps "m" to "rn", so "mia" and "rnia" get the same skeleton. The buffer is sized and
    // retried as in sameAddressKey.
    int32_t length = uspoof_getSkeleton(checker, 0, source, int32_t(key.size()),
                                        reinterpret_cast<UChar *>(skeleton.data()), int32_t(skeleton.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        status = U_ZERO_ERROR;
        skeleton.resize(length);
        length = uspoof_getSkeleton(checker, 0, source, int32_t(key.size()), reinterpret_cast<UChar *>(skeleton.data()),
                                    int32_t(skeleton.size()), &status);
    }
    if (U_FAILURE(status))
        return key;
    skeleton.resize(length);
    return skeleton;
}

// The code is UnsafeEmail whatever the flaw, so only the description tells callers which one it
// was.
AppError EmailAddressCheck::refusal(Flaw flaw)
{
    QString reason;
    switch (flaw) {
    case Flaw::mixedScripts:
        reason = QStringLiteral("This email address mixes letters of different alphabets, such as Latin and Cyrillic,"
                                " so it could pass for another address. Type it in one alphabet.");
        break;
    case Flaw::unusualCharacter:
        reason = QStringLiteral("This email address contains a character not used in addresses (a symbol, a phonetic"
                                " letter or a mark on a digit), so it could pass for another address.");
        break;
    case Flaw::lookAlike:
        reason = QStringLiteral("This email address looks like an existing account's address, so it could pass for"
                                " it. Choose another address.");
        break;
    case Flaw::none:
    case Flaw::hiddenCharacter:
        reason = QStringLiteral("This email address contains an invisible or control character, so it could pass for"
                                " another address. Type it again without it.");
        break;
    }
    return AppError(errorDomain::auth, int(AuthErrorCode::UnsafeEmail), reason);
}

} // namespace quorvel
