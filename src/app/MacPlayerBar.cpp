/*
 * Stands between a playback bar and the AudioPlayer it is given, which may be null: times then
 * read as 0 and the playback commands do nothing. The shown position is the player's time or,
 * during a scrub, the dragged value. A drag runs beginScrub(), scrub() for each move and
 * endScrub(), which does the seek. The chosen rate is kept here, apart from the player.
 */
#include "MacPlayerBar.h"

#include "models/DurationFormat.h"
#include "platform/system/Localization.h"
#include "services/AudioPlayer.h"

#include <QLocale>

#include <algorithm>
#include <iterator>

namespace quorvel {

MacPlayerBar::MacPlayerBar(QObject *parent)
    : QObject(parent)
{
}

void MacPlayerBar::setPlayer(AudioPlayer *player)
{
    if (m_player == player)
        return;
    // Without this the previous player's signals would go on moving the bar.
    if (m_player)
        disconnect(m_player, nullptr, this, nullptr);
    m_player = player;
    if (player) {
        connect(player, &AudioPlayer::isPlayingChanged, this, &MacPlayerBar::playbackChanged);
        connect(player, &AudioPlayer::currentTimeChanged, this, &MacPlayerBar::followPlayerPosition);
        connect(player, &AudioPlayer::durationChanged, this, &MacPlayerBar::durationChanged);
    }
    // Everything shown may differ with the new player, or without one, so all of it is announced.
    emit playerChanged();
    emit playbackChanged();
    emit durationChanged();
    emit shownPositionChanged();
}

bool MacPlayerBar::isPlaying() const
{
    return m_player && m_player->isPlaying();
}

QString MacPlayerBar::playPauseSymbol() const
{
    return isPlaying() ? QStringLiteral("pause.circle.fill") : QStringLiteral("play.circle.fill");
}

double MacPlayerBar::shownPosition() const
{
    if (m_isScrubbing)
        return m_scrubValue;
    return m_player ? m_player->currentTime() : 0;
}

QString MacPlayerBar::elapsedText() const
{
    return formatDuration(shownPosition());
}

double MacPlayerBar::scrubberMaximum() const
{
    // At least 1, so the slider has a range before a duration is known: 0 gives 1, while 90 stays
    // 90.
    return std::max(m_player ? m_player->duration() : 0, 1.0);
}

QString MacPlayerBar::totalText() const
{
    return formatDuration(m_player ? m_player->duration() : 0);
}

QString MacPlayerBar::rateLabel() const
{
    return rateTitle(m_rate);
}

QStringList MacPlayerBar::rateTitles() const
{
    QStringList titles;
    for (float offered : rates)
        titles.append(rateTitle(offered));
    return titles;
}

void MacPlayerBar::skipBack()
{
    if (m_player)
        m_player->skipBackward(skipSeconds);
}

void MacPlayerBar::skipForward()
{
    if (m_player)
        m_player->skipForward(skipSeconds);
}

void MacPlayerBar::togglePlayPause()
{
    if (!m_player)
        return;
    if (m_player->isPlaying())
        m_player->pause();
    else
        m_player->play();
}

void MacPlayerBar::beginScrub()
{
    setScrubbing(true);
}

void MacPlayerBar::scrub(double seconds)
{
    if (m_scrubValue == seconds)
        return;
    m_scrubValue = seconds;
    emit scrubValueChanged();
    // Outside a scrub the shown position comes from the player, so a new scrub value does not move
    // it.
    if (m_isScrubbing)
        emit shownPositionChanged();
}

void MacPlayerBar::endScrub()
{
    // An end without a begin must not seek to the value left from an earlier drag.
    if (!m_isScrubbing)
        return;
    setScrubbing(false);
    if (m_player)
        m_player->seek(m_scrubValue);
}

void MacPlayerBar::chooseRate(int index)
{
    if (index < 0 || index >= int(std::size(rates)))
        return;
    // The signal needs a real change, but the rate is applied below in either case, so choosing
    // the same entry again reaches a platform player that was not there before.
    if (m_rate != rates[index]) {
        m_rate = rates[index];
        emit rateChanged();
    }
    if (PlatformAudioPlayer *platformPlayer = m_player ? m_player->player() : nullptr) {
        platformPlayer->setRateEnabled(true);
        platformPlayer->setRate(m_rate);
    }
}

QString MacPlayerBar::rateTitle(float rate)
{
    // The number follows the user's locale: 1.5 reads "1.5×" in English and "1,5×" in German.
    return localized(QLocale().toString(double(rate)) + QStringLiteral("×"));
}

void MacPlayerBar::setScrubbing(bool scrubbing)
{
    if (m_isScrubbing == scrubbing)
        return;
    m_isScrubbing = scrubbing;
    emit scrubbingChanged();
    emit shownPositionChanged();
}

void MacPlayerBar::followPlayerPosition()
{
    if (!m_isScrubbing)
        emit shownPositionChanged();
}

} // namespace quorvel
