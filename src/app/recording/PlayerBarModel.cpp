/*
 * Turns an AudioPlayer into values the player bar can bind to, and the bar's actions into calls on
 * that player. Position, duration and playing state are read from the player on demand, so its
 * signals are only passed on as change notices. A drag is the exception: between beginScrub and
 * endScrub the shown position comes from m_scrubValue, and the player's progress stays hidden.
 * Without a player the getters fall back to zero or "not playing", and the transport actions do
 * nothing.
 */
#include "PlayerBarModel.h"

#include "models/DurationFormat.h"
#include "platform/system/AssignIfChanged.h"
#include "platform/system/Localization.h"
#include "services/AudioPlayer.h"

#include <QLocale>

#include <algorithm>
#include <iterator>

namespace quorvel {

PlayerBarModel::PlayerBarModel(QObject *parent)
    : QObject(parent)
{
}

void PlayerBarModel::setPlayer(AudioPlayer *player)
{
    if (m_player == player)
        return;
    if (m_player)
        disconnect(m_player, nullptr, this, nullptr);
    m_player = player;
    if (player) {
        connect(player, &AudioPlayer::isPlayingChanged, this, &PlayerBarModel::playbackChanged);
        connect(player, &AudioPlayer::currentTimeChanged, this, &PlayerBarModel::followPlayerPosition);
        connect(player, &AudioPlayer::durationChanged, this, &PlayerBarModel::durationChanged);
    }
    // Everything derived from the player may differ now, also when the new player is null, so each
    // group of dependent properties is announced.
    emit playerChanged();
    emit playbackChanged();
    emit durationChanged();
    emit shownPositionChanged();
}

bool PlayerBarModel::isPlaying() const
{
    return m_player && m_player->isPlaying();
}

QString PlayerBarModel::playPauseSymbol() const
{
    return isPlaying() ? QStringLiteral("pause.circle.fill") : QStringLiteral("play.circle.fill");
}

double PlayerBarModel::shownPosition() const
{
    if (m_isScrubbing)
        return m_scrubValue;
    return m_player ? m_player->currentTime() : 0;
}

QString PlayerBarModel::elapsedText() const
{
    return formatDuration(shownPosition());
}

double PlayerBarModel::scrubberMaximum() const
{
    // The floor of 1 keeps the scrubber's range from collapsing: no player or a duration of 0.4
    // gives 1.0, while 90 stays 90.
    return std::max(m_player ? m_player->duration() : 0, 1.0);
}

QString PlayerBarModel::totalText() const
{
    return formatDuration(m_player ? m_player->duration() : 0);
}

QString PlayerBarModel::rateLabel() const
{
    return rateTitle(m_rate);
}

QStringList PlayerBarModel::rateTitles() const
{
    QStringList titles;
    for (float offered : rates)
        titles.append(rateTitle(offered));
    return titles;
}

void PlayerBarModel::skipBack()
{
    if (m_player)
        m_player->skipBackward(skipSeconds);
}

void PlayerBarModel::skipForward()
{
    if (m_player)
        m_player->skipForward(skipSeconds);
}

void PlayerBarModel::togglePlayPause()
{
    if (!m_player)
        return;
    if (m_player->isPlaying())
        m_player->pause();
    else
        m_player->play();
}

void PlayerBarModel::beginScrub()
{
    setScrubbing(true);
}

void PlayerBarModel::scrub(double seconds)
{
    // The value is stored outside a drag too, but the shown position depends on it only during
    // one.
    if (assignIfChanged(m_scrubValue, seconds))
        emit scrubValueChanged();
    if (m_isScrubbing)
        emit shownPositionChanged();
}

void PlayerBarModel::endScrub()
{
    if (!m_isScrubbing)
        return;
    // Ending the drag first lets a position change reported during the seek pass
    // followPlayerPosition, which drops them while scrubbing.
    setScrubbing(false);
    if (m_player)
        m_player->seek(m_scrubValue);
}

void PlayerBarModel::chooseRate(int index)
{
    if (index < 0 || index >= int(std::size(rates)))
        return;
    // The choice is kept without a player too. Index 3 stores 1.5, and index 5 was already turned
    // away above. Only the signal depends on a real change: choosing the same rate again still
    // sets it on the platform player.
    if (assignIfChanged(m_rate, rates[index]))
        emit rateChanged();
    if (PlatformAudioPlayer *platformPlayer = m_player ? m_player->player() : nullptr) {
        platformPlayer->setRateEnabled(true);
        platformPlayer->setRate(m_rate);
    }
}

QString PlayerBarModel::rateTitle(float rate)
{
    return localized(QLocale().toString(double(rate)) + QStringLiteral("×"));
}

void PlayerBarModel::setScrubbing(bool scrubbing)
{
    if (assignIfChanged(m_isScrubbing, scrubbing))
        emit scrubbingChanged();
    // Changing the flag swaps the source of shownPosition between the scrub value and the player,
    // so the position is announced along with it.
    emit shownPositionChanged();
}

void PlayerBarModel::followPlayerPosition()
{
    if (!m_isScrubbing)
        emit shownPositionChanged();
}

} // namespace quorvel

#include "moc_PlayerBarModel.cpp"
