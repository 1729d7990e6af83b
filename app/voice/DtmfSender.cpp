#include "voice/DtmfSender.h"

#include "core/Radio.h"
#include "platform/MessageBox.h"
#include "platform/Pump.h"
#include "platform/SoundOut.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace pelorin::voice {

namespace {

// Rounds to the nearest whole number, halves to even.
long roundEven(double v) { return std::lrint(v); }

int lengthMsOf(const QVector<qint16> &samples) { return int((samples.size() * 1000LL + kToneRate - 1) / kToneRate); }

}  // namespace

QVector<qint16> makeDtmfTone(float freq, float seconds, int rate)
{
    if (!(freq >= 1 && freq <= 20000) || !(seconds > 0 && seconds <= 60) || rate <= 0)
        return {};
    const long n = roundEven(double(seconds) * rate);
    if (n < 1)
        return {};
    QVector<qint16> out(n);
    float fade = 1;
    const double step = double(rate) / double(freq) / 6.2831853;
    for (long i = 1; i <= n; ++i) {
        long v = roundEven(std::sin(double(i) / step) * (70.0 / 100.0 * 32767));
        if (i > n - 40) {
            v = roundEven(double(float(v) * fade));
            fade -= 1.0f / 40;
        }
        out[i - 1] = qint16(v);
    }
    return out;
}

QVector<qint16> mixTones(const QVector<qint16> &a, const QVector<qint16> &b)
{
    QVector<qint16> out(std::max(a.size(), b.size()));
    for (qsizetype i = 0; i < out.size(); ++i) {
        const qint32 x = i < a.size() ? a[i] : 0, y = i < b.size() ? b[i] : 0;
        out[i] = qint16((x + y) / 2);
    }
    return out;
}

QVector<qint16> dualTone(const QVector<qint16> &a, const QVector<qint16> &b)
{
    QVector<qint16> out = a;
    for (qsizetype i = 0; i < out.size() && i < b.size(); ++i)
        out[i] = qint16((qint32(a[i]) + b[i]) / 2);
    return out;
}

bool dtmfKey(QChar key, int *row, int *column)
{
    const char *at = key.unicode() < 128 ? std::strchr(kDtmfKeys, char(key.toUpper().unicode())) : nullptr;
    if (!at || key.isNull())
        return false;
    const int index = int(at - kDtmfKeys);
    *row = index / 4;
    *column = index % 4;
    return true;
}

DtmfSender::DtmfSender(Radio &radio, SoundOut *sound, QObject *parent)
    : QObject(parent), m_radio(radio), m_radioAlive(&radio), m_sound(sound ? sound : &SoundOut::shared({kToneRate, 1}))
{ }

DtmfSender::~DtmfSender()
{
    if (&txwin::localTones() == this)
        txwin::setLocalTones(nullptr);
    stop();
    if (m_soundOpen)
        m_sound->close();
}

bool DtmfSender::soundReady()
{
    if (m_soundOpen)
        return true;
    // Every tone tries again (the sound server may be back); the user hears of it once until it opens.
    m_soundOpen = m_sound->open();
    if (m_soundOpen)
        m_soundFailed = false;
    else if (!std::exchange(m_soundFailed, true))
        msgBox(QStringLiteral("No sound output: the tones cannot be played.\n%1").arg(m_sound->lastError()));
    return m_soundOpen;
}

bool DtmfSender::playForRemote(bool dual)
{
    if (!m_soundOpen) {
        if (!m_sound->open())
            return false;  // a press here says why
        m_soundOpen = true;
        m_soundFailed = false;
    }
    if (m_playing)
        return false;
    if (dual)
        playDualTone();
    else
        play1750();
    // A failure is not told in a box on this station: the remote station hears nothing. (A tone is
    // found unsent only later, on the output's clock.)
    m_remote = m_playing;
    return m_playing;
}

bool DtmfSender::begin()
{
    if (m_playing || !soundReady())
        return false;
    m_playing = true;
    m_keyed = false;
    m_remote = false;
    m_placing = false;
    m_pauseFrames = 0;
    emit playingChanged(true);
    return true;
}

void DtmfSender::keyWhenTaking(std::function<void()> then)
{
    // Keyed only once the output is seen to take the stream: a sound server that hangs plays
    // nothing, and a transmitter keyed for it would send seconds of carrier with nothing on it.
    const quint64 generation = m_generation;
    m_sound->whenTaking(this, [this, generation, then](bool taking, bool serverAnswers) {
        if (generation != m_generation)
            return;
        if (!taking)
            return notSent(QStringLiteral("The tone was not sent: the sound output took nothing for %1 s (%2); PTT "
                                          "was not keyed.")
                               .arg(SoundOut::kTakeWaitMs / 1000.0)
                               .arg(SoundOut::serverWords(serverAnswers)),
                           false);
        keyIfAllowed();
        watchStall();
        afterKeyOut(then);
    });
}

void DtmfSender::watchStall()
{
    // While the tone plays, an output that stops taking the stream ends it: released, and what it
    // did not play dropped, never heard after the release.
    const quint64 generation = m_generation;
    auto watch = std::make_shared<TakeWatch>(*m_sound);
    auto step = std::make_shared<std::function<void()>>();
    *step = [this, generation, watch, weak = std::weak_ptr(step)] {
        if (generation != m_generation)
            return;
        if (watch->stalled())
            return notSent(
                QStringLiteral("The tone was not sent whole: the sound output took nothing for %1 s (%2); "
                               "PTT was released.%3")
                    .arg(SoundOut::kStallMs / 1000.0)
                    .arg(SoundOut::serverWords(watch->serverAnswers()), SoundOut::heldWords(watch->serverAnswers())),
                true);
        runAfter(this, SoundOut::kStallMs / 6, [next = weak.lock()] { (*next)(); });
    };
    runAfter(this, SoundOut::kStallMs / 6, [step] { (*step)(); });
}

void DtmfSender::notSent(const QString &why, bool handedOver)
{
    if (handedOver && m_soundOpen)
        m_sound->drop(true);
    // The keys pressed meanwhile would meet the same output: dropped with it.
    m_keys.clear();
    const bool remote = m_remote;
    finish();
    m_lastFailure = why;
    if (!remote && !std::exchange(m_toldNotSent, true))
        showMsgBox(why, MsgIcon::Exclamation);
}

qint64 DtmfSender::placeNext()
{
    const qint64 at = m_placing ? m_lastMark + m_pauseFrames : -1;
    m_placing = true;
    m_pauseFrames = 0;
    return at;
}

void DtmfSender::pause(int ms) { m_pauseFrames += qint64(std::max(0, ms)) * kToneRate / 1000; }

void DtmfSender::keyIfAllowed()
{
    // Never over a transmission held by someone else: only what this tone keys, it releases.
    if (pttOn && m_radio.pttKeyedBy() == Radio::PttKey::None && !m_radio.txActive())
        m_keyed = m_radio.keyPtt();
}

void DtmfSender::afterKeyOut(std::function<void()> then)
{
    // A key asked while a poll exchange waits for its reply goes out after that exchange: the tone
    // waits for it, so that none of it is sent before the transmitter is on.
    if (!m_keyed || !m_radioAlive || !m_radio.exchangeActive())
        return then();
    const quint64 generation = m_generation;
    runAfter(this, 1, [this, generation, then] {
        if (generation == m_generation)
            afterKeyOut(then);
    });
}

void DtmfSender::playAfter(const QVector<qint16> &samples, int startMs, std::function<void()> then, bool placed)
{
    const quint64 generation = m_generation;
    if (placed)
        pause(startMs);
    auto play = [this, samples, generation, then, placed] {
        if (generation != m_generation)
            return;
        // A tone of a number starts its pause after the one before in the stream itself, so that the
        // pauses stay what they are however late the output takes it.
        const qint64 at = placed ? placeNext() : -1;
        if (!(at >= 0 ? m_sound->playAt(samples, at, &m_lastMark) : m_sound->play(samples, &m_lastMark)))
            return finish();  // the device refused: end here, released
        // The next digit follows in the stream, after the tone's length.
        runAfter(this, lengthMsOf(samples), [this, generation, then] {
            if (generation == m_generation)
                then();
        });
    };
    if (startMs <= 0)
        play();
    else
        runAfter(this, startMs, play);
}

void DtmfSender::afterHeard(std::function<void()> then)
{
    // The device plays what was handed over some time later: PTT waits until the last sample has
    // been heard.
    const quint64 generation = m_generation;
    m_sound->whenHeard(this, m_lastMark, 0, [this, generation, then](bool heard, bool serverAnswers) {
        if (generation != m_generation)
            return;
        if (!heard)
            return notSent(QStringLiteral("The tone was not sent whole: the sound output did not play it (%1); PTT "
                                          "was released.%2")
                               .arg(SoundOut::serverWords(serverAnswers), SoundOut::heldWords(serverAnswers)),
                           true);
        m_toldNotSent = false;  // a later failure is told again
        then();
    });
}

void DtmfSender::finish()
{
    ++m_generation;
    if (m_keyed) {
        m_keyed = false;
        if (m_radioAlive)
            m_radio.releasePtt();
    }
    if (m_playing && !m_keys.empty() && m_soundOpen) {
        // The next key pressed meanwhile goes on at once, the sender still playing.
        const WaitingKey next = m_keys.front();
        m_keys.pop_front();
        keyTone(next.key, next.lengthMs);
        return;
    }
    m_keys.clear();
    if (m_playing) {
        m_playing = false;
        emit playingChanged(false);
    }
}

void DtmfSender::stop()
{
    m_keys.clear();
    if (!m_playing)
        return;
    if (m_soundOpen)
        m_sound->clear();
    finish();
}

bool DtmfSender::sendKey(QChar key)
{
    int row = 0, column = 0;
    if (!dtmfKey(key, &row, &column) || lengthMs < 1 || lengthMs > 2000)
        return false;
    if (m_playing) {
        // After what plays now, with the length set at the press.
        m_keys.push_back({key, lengthMs});
        return true;
    }
    if (!begin())
        return false;
    keyTone(key, lengthMs);
    return true;
}

void DtmfSender::keyTone(QChar key, int ms)
{
    int row = 0, column = 0;
    dtmfKey(key, &row, &column);
    const float seconds = float(ms) / 1000;
    const QVector<qint16> tone =
        mixTones(makeDtmfTone(float(kDtmfRowHz[row]), seconds), makeDtmfTone(float(kDtmfColHz[column]), seconds));
    keyWhenTaking([this, tone] { playAfter(tone, 0, [this] { afterHeard([this] { finish(); }); }); });
}

bool DtmfSender::sendNumber(const QString &number, int gapMs)
{
    QVector<QVector<qint16>> digits;
    const float seconds = float(lengthMs) / 1000;
    for (QChar c : number) {
        int row = 0, column = 0;
        if (dtmfKey(c, &row, &column))
            digits << mixTones(makeDtmfTone(float(kDtmfRowHz[row]), seconds),
                               makeDtmfTone(float(kDtmfColHz[column]), seconds));
    }
    if (digits.isEmpty() || lengthMs < 1 || lengthMs > 2000 || gapMs < 0 || !begin())
        return false;
    // The pending step holds the chain; a stop drops it through the generation.
    auto next = std::make_shared<std::function<void(int)>>();
    *next = [this, digits, gapMs, weak = std::weak_ptr(next)](int i) {
        playAfter(
            digits[i], i == 0 ? 0 : gapMs,
            [this, digits, next = weak.lock(), i] {
                if (i + 1 < digits.size())
                    (*next)(i + 1);
                else
                    afterHeard([this] { finish(); });
            },
            true);
    };
    keyWhenTaking([next] { (*next)(0); });
    return true;
}

bool DtmfSender::playStoredNumber(const QString &number)
{
    if (lengthMs < 1 || lengthMs > 2000 || !begin())
        return false;
    const quint64 generation = m_generation;
    const float seconds = float(lengthMs) / 1000;
    // The pending step holds the chain; a stop drops it through the generation.
    auto step = std::make_shared<std::function<void(qsizetype)>>();
    *step = [this, number, seconds, generation, weak = std::weak_ptr(step)](qsizetype i) {
        if (generation != m_generation)
            return;
        if (i >= number.size())
            return finish();
        pause(kNumberLeadMs);
        runAfter(this, kNumberLeadMs, [this, number, seconds, generation, i, next = weak.lock()] {
            if (generation != m_generation)
                return;
            // After the last character the delay counts from its tone heard: it is the tail before
            // the release.
            auto thenDelay = [this, generation, i, next, last = i + 1 >= number.size()] {
                auto delay = [this, generation, i, next] {
                    pause(numberDelayMs);
                    runAfter(this, std::max(0, numberDelayMs), [this, generation, i, next] {
                        if (generation == m_generation)
                            (*next)(i + 1);
                    });
                };
                if (last)
                    afterHeard(delay);
                else
                    delay();
            };
            const QChar c = number[i];
            int row = 0, column = 0;
            const bool key = c.unicode() > 0 && c.unicode() < 128 && std::strchr(kDtmfKeys, char(c.unicode())) &&
                             dtmfKey(c, &row, &column);
            if (!key)
                return thenDelay();
            playAfter(mixTones(makeDtmfTone(float(kDtmfRowHz[row]), seconds),
                               makeDtmfTone(float(kDtmfColHz[column]), seconds)),
                      0, thenDelay, true);
        });
    };
    keyWhenTaking([step] { (*step)(0); });
    return true;
}

bool DtmfSender::playTone(float hz, float seconds)
{
    const QVector<qint16> tone = makeDtmfTone(hz, seconds);
    if (tone.isEmpty() || !begin())
        return false;
    keyWhenTaking([this, tone] { playAfter(tone, 0, [this] { afterHeard([this] { finish(); }); }); });
    return true;
}

void DtmfSender::play1750()
{
    // Over a transmission already held the burst only sounds, longer, and PTT stays as it is.
    const bool held = m_radio.pttKeyedBy() != Radio::PttKey::None || m_radio.txActive();
    playTone(1750, held ? 2 : 1);
}

void DtmfSender::playDualTone()
{
    const QVector<qint16> a = makeDtmfTone(dualHzA, dualSecondsA), b = makeDtmfTone(dualHzB, dualSecondsB);
    if (a.isEmpty() || b.isEmpty() || !begin())
        return;
    keyWhenTaking([this, tone = dualTone(a, b)] { playAfter(tone, 0, [this] { afterHeard([this] { finish(); }); }); });
}

}  // namespace pelorin::voice
