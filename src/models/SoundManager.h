#pragma once

#include <QString>

#include <memory>
#include <optional>

namespace quorvel {

class PlatformAudioPlayer;

// Fields of a sound player, without operations; nothing creates it yet, so
// no preference holds `sound` until something does.
struct SoundManager
{
    std::shared_ptr<PlatformAudioPlayer> audioPlayer;
    std::optional<QString> sound;
};

} // namespace quorvel
