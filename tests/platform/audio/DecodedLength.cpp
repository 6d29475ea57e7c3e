/*
 * Decodes the whole file to interleaved stereo and turns the sample count into seconds.
 */
#include "DecodedLength.h"

#include "platform/audio/AudioDecoder.h"

namespace quorvel::test {

double decodedSeconds(const QString &path, int sampleRate)
{
    return double(AudioDecoder::decodeFile(path, sampleRate, 2).size()) / 2 / sampleRate;
}

} // namespace quorvel::test
