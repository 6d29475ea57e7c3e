/*
 * Swaps each unwanted QChar of a name for the given replacement, one for one, so the length in
 * UTF-16 units stays the same.
 */
#include "OneLineName.h"

namespace quorvel {

namespace {

bool breaksTheLine(QChar character)
{
    return character.category() == QChar::Other_Control || character == QChar::LineSeparator
        || character == QChar::ParagraphSeparator;
}

bool changesTheDirection(QChar character)
{
    switch (character.direction()) {
    case QChar::DirLRE:
    case QChar::DirLRO:
    case QChar::DirRLE:
    case QChar::DirRLO:
    case QChar::DirPDF:
    case QChar::DirLRI:
    case QChar::DirRLI:
    case QChar::DirFSI:
    case QChar::DirPDI:
        return true;
    default:
        return false;
    }
}

} // namespace

QString oneLineName(const QString &name, QChar replacement)
{
    QString line = name;
    for (QChar &character : line) {
        // A carriage return and line feed pair is two characters here: "a\r\nb" with '_' becomes
        // "a__b".
        if (breaksTheLine(character) || changesTheDirection(character))
            character = replacement;
    }
    return line;
}

} // namespace quorvel
