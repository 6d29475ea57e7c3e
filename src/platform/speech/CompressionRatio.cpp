#include "CompressionRatio.h"

#include <QByteArray>

#include <cstdint>
#include <vector>

namespace quorvel {

double compressionRatio(std::span<const int> tokens)
{
    if (tokens.empty())
        return 0;
    std::vector<std::int32_t> values(tokens.begin(), tokens.end());
    const QByteArray raw(reinterpret_cast<const char *>(values.data()),
                         qsizetype(values.size() * sizeof(std::int32_t)));
    // qCompress is a zlib stream behind a 4-byte length prefix.
    const qsizetype compressed = qCompress(raw).size() - 4;
    return double(raw.size()) / double(compressed);
}

} // namespace quorvel
