/*
 * Turns a symbol name into the URL of an SVG in the application's resources. QML calls source(),
 * which looks the name up in a constant table and appends the file name found there to the icon
 * folder. A new icon therefore needs both an entry in the table and its SVG in the resources; the
 * lookup does not check that the file exists. The object itself holds no state and serves only as
 * the singleton through which QML reaches the lookup.
 */
#include "Icons.h"

#include <QHash>

namespace quorvel {

namespace {

// Returns a reference to the one table, because source() calls this twice and compares an iterator
// from one call with the end from the other. With a copy returned, the two iterators would belong
// to different hashes and the comparison would be meaningless.
const QHash<QString, QString> &bundledIcons()
{
    // Built at the first call and kept until the process ends; C++ guarantees that this happens
    // once even if threads race to it. Being const, the hash does not change afterwards, so
    // lookups need no lock. The key is the symbol name and the value the file name. Here each
    // value is the key with ".svg" added, but source() uses only the value, so an entry may point
    // to a file of another name or share one with another symbol. Keep keys unique: of two entries
    // with the same key, the later one replaces the earlier.
    static const QHash<QString, QString> table = {
        {QStringLiteral("record.circle"), QStringLiteral("record.circle.svg")},
        {QStringLiteral("pause.fill"), QStringLiteral("pause.fill.svg")},
        {QStringLiteral("play.fill"), QStringLiteral("play.fill.svg")},
        {QStringLiteral("trash"), QStringLiteral("trash.svg")},
        {QStringLiteral("stop.circle.fill"), QStringLiteral("stop.circle.fill.svg")},
        {QStringLiteral("gobackward.15"), QStringLiteral("gobackward.15.svg")},
        {QStringLiteral("goforward.15"), QStringLiteral("goforward.15.svg")},
        {QStringLiteral("play.circle.fill"), QStringLiteral("play.circle.fill.svg")},
        {QStringLiteral("pause.circle.fill"), QStringLiteral("pause.circle.fill.svg")},
        {QStringLiteral("waveform"), QStringLiteral("waveform.svg")},
        {QStringLiteral("graduationcap.fill"), QStringLiteral("graduationcap.fill.svg")},
        {QStringLiteral("person.crop.circle"), QStringLiteral("person.crop.circle.svg")},
        {QStringLiteral("cpu"), QStringLiteral("cpu.svg")},
        {QStringLiteral("checkmark"), QStringLiteral("checkmark.svg")},
        {QStringLiteral("chevron.down"), QStringLiteral("chevron.down.svg")},
        {QStringLiteral("internaldrive"), QStringLiteral("internaldrive.svg")},
        {QStringLiteral("doc.text"), QStringLiteral("doc.text.svg")},
        {QStringLiteral("folder"), QStringLiteral("folder.svg")},
        {QStringLiteral("books.vertical"), QStringLiteral("books.vertical.svg")},
        {QStringLiteral("checklist"), QStringLiteral("checklist.svg")},
        {QStringLiteral("person.2"), QStringLiteral("person.2.svg")},
        {QStringLiteral("qrcode"), QStringLiteral("qrcode.svg")},
        {QStringLiteral("qrcode.viewfinder"), QStringLiteral("qrcode.viewfinder.svg")},
        {QStringLiteral("plus"), QStringLiteral("plus.svg")},
        {QStringLiteral("magnifyingglass"), QStringLiteral("magnifyingglass.svg")},
        {QStringLiteral("square.and.arrow.down"), QStringLiteral("square.and.arrow.down.svg")},
        {QStringLiteral("arrow.clockwise"), QStringLiteral("arrow.clockwise.svg")},
        {QStringLiteral("pencil"), QStringLiteral("pencil.svg")},
        {QStringLiteral("calendar"), QStringLiteral("calendar.svg")},
        {QStringLiteral("clock"), QStringLiteral("clock.svg")},
        {QStringLiteral("text.alignleft"), QStringLiteral("text.alignleft.svg")},
        {QStringLiteral("text.quote"), QStringLiteral("text.quote.svg")},
        {QStringLiteral("sparkles"), QStringLiteral("sparkles.svg")},
        {QStringLiteral("doc.on.doc"), QStringLiteral("doc.on.doc.svg")},
        {QStringLiteral("square.and.arrow.up"), QStringLiteral("square.and.arrow.up.svg")},
        {QStringLiteral("square.and.arrow.up.on.square"), QStringLiteral("square.and.arrow.up.on.square.svg")},
        {QStringLiteral("ellipsis.circle"), QStringLiteral("ellipsis.circle.svg")},
        {QStringLiteral("questionmark.circle"), QStringLiteral("questionmark.circle.svg")},
        {QStringLiteral("waveform.badge.magnifyingglass"), QStringLiteral("waveform.badge.magnifyingglass.svg")},
        {QStringLiteral("calendar.badge.clock"), QStringLiteral("calendar.badge.clock.svg")},
        {QStringLiteral("doc"), QStringLiteral("doc.svg")},
        {QStringLiteral("waveform.path"), QStringLiteral("waveform.path.svg")},
        {QStringLiteral("wand.and.stars"), QStringLiteral("wand.and.stars.svg")},
        {QStringLiteral("text.bubble"), QStringLiteral("text.bubble.svg")},
        {QStringLiteral("text.bubble.fill"), QStringLiteral("text.bubble.fill.svg")},
        {QStringLiteral("photo"), QStringLiteral("photo.svg")},
        {QStringLiteral("photo.stack.fill"), QStringLiteral("photo.stack.fill.svg")},
        {QStringLiteral("arrow.up.circle.fill"), QStringLiteral("arrow.up.circle.fill.svg")},
        {QStringLiteral("arrow.up.left.and.arrow.down.right"),
         QStringLiteral("arrow.up.left.and.arrow.down.right.svg")},
        {QStringLiteral("circle"), QStringLiteral("circle.svg")},
        {QStringLiteral("checkmark.circle.fill"), QStringLiteral("checkmark.circle.fill.svg")},
        {QStringLiteral("person"), QStringLiteral("person.svg")},
        {QStringLiteral("xmark.circle.fill"), QStringLiteral("xmark.circle.fill.svg")},
        {QStringLiteral("list.bullet.rectangle"), QStringLiteral("list.bullet.rectangle.svg")},
        {QStringLiteral("lightbulb.fill"), QStringLiteral("lightbulb.fill.svg")},
        {QStringLiteral("doc.plaintext"), QStringLiteral("doc.plaintext.svg")},
        {QStringLiteral("clock.arrow.circlepath"), QStringLiteral("clock.arrow.circlepath.svg")},
        {QStringLiteral("star.fill"), QStringLiteral("star.fill.svg")},
        {QStringLiteral("arrow.right.circle"), QStringLiteral("arrow.right.circle.svg")},
        {QStringLiteral("quote.bubble"), QStringLiteral("quote.bubble.svg")},
        {QStringLiteral("puzzlepiece.fill"), QStringLiteral("puzzlepiece.fill.svg")},
        {QStringLiteral("rectangle.split.3x1"), QStringLiteral("rectangle.split.3x1.svg")},
        {QStringLiteral("arrow.up.arrow.down"), QStringLiteral("arrow.up.arrow.down.svg")},
        {QStringLiteral("exclamationmark.3"), QStringLiteral("exclamationmark.3.svg")},
        {QStringLiteral("minus.circle"), QStringLiteral("minus.circle.svg")},
        {QStringLiteral("calendar.badge.plus"), QStringLiteral("calendar.badge.plus.svg")},
        {QStringLiteral("person.fill.questionmark"), QStringLiteral("person.fill.questionmark.svg")},
    };
    return table;
}

} // namespace

// The default parent lets this be called without arguments, which a QML engine needs to create a
// singleton type that has no create() function of its own.
Icons::Icons(QObject *parent)
    : QObject(parent)
{
}

QUrl Icons::source(const QString &symbol)
{
    // The match is exact and case-sensitive: "pause.fill" is found, while "Pause.Fill" and
    // "pause.fill.svg" are not.
    const auto file = bundledIcons().constFind(symbol);
    // Must come before the dereference below, as the end iterator points to no entry. A QML Image
    // given the empty URL simply shows nothing.
    if (file == bundledIcons().constEnd())
        return {};
    // "trash" gives qrc:/Quorvel/icons/trash.svg. The URL is absolute, so the result is the same
    // whichever QML file asks; a relative one would be resolved against that file's own folder.
    return QUrl(QStringLiteral("qrc:/Quorvel/icons/") + *file);
}

} // namespace quorvel

#include "moc_Icons.cpp"
