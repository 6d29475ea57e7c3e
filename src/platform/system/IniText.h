#pragma once

#include <QByteArray>
#include <QVariantMap>

namespace quorvel {

// The INI text (UTF-8) that QSettings::IniFormat reads back as `values`:
// every key under [General] ("/" in a key stays a group separator), every
// value quoted and escaped. Text, integers, numbers and Booleans are written
// as QSettings writes them (and read back as text, as QSettings reads its
// own); bytes as @ByteArray(...); any other value as its text.
QByteArray iniText(const QVariantMap &values);

} // namespace quorvel
