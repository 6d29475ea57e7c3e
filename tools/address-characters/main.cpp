// Writes the server's tables of the address checks (server/2-characters.sql)
// from the ICU data this program is built with:
//   build/tools/address-characters/address-characters server/2-characters.sql
// Run it again when ICU changes; AddressCharacterTablesTest fails until then.

#include "platform/auth/AddressCharacterTables.h"

#include <QFile>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: address-characters <server/2-characters.sql>\n");
        return 2;
    }
    const QByteArray sql = quorvel::AddressCharacterTables::sql();
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (sql.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(sql) != sql.size()) {
        std::fprintf(stderr, "address-characters: the tables could not be written\n");
        return 1;
    }
    return 0;
}
