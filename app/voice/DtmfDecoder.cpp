#include "voice/DtmfDecoder.h"

#include "platform/MessageBox.h"
#include "platform/Pump.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <utility>

namespace pelorin::voice {

namespace {

const QString kTitle = QStringLiteral("FT847-Vantorel:");

// The power of `frequency` in `count` samples (Goertzel), as |X(f)|² of the unscaled transform.
double tonePower(const qint16 *samples, int count, double frequency)
{
    const double coefficient = 2 * std::cos(2 * std::numbers::pi * frequency / DtmfDecoder::kSampleRate);
    double s1 = 0, s2 = 0;
    for (int i = 0; i < count; ++i) {
        const double s0 = samples[i] + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - coefficient * s1 * s2;
}

// The strongest power of a tone anywhere within the tolerance: measured at its frequency and at
// points half a transform bin apart out to ±kTolerance, so that a tone off its frequency loses
// little of its power.
double tonePowerWithin(const qint16 *samples, int count, double frequency)
{
    const double halfBinHz = double(DtmfDecoder::kSampleRate) / (2.0 * count);
    const int steps = std::max(1, int(std::ceil(frequency * DtmfDecoder::kTolerance / halfBinHz)));
    double best = 0;
    for (int k = -steps; k <= steps; ++k)
        best = std::max(best, tonePower(samples, count, frequency * (1 + DtmfDecoder::kTolerance * k / steps)));
    return best;
}

// The index (0..3) of the strongest of four powers when it leads each of the others by kGroupLead,
// else -1.
int leader(const double (&power)[4])
{
    int best = 0;
    for (int i = 1; i < 4; ++i)
        if (power[i] > power[best])
            best = i;
    for (int i = 0; i < 4; ++i)
        if (i != best && power[i] * DtmfDecoder::kGroupLead > power[best])
            return -1;
    return best;
}

}  // namespace

const std::array<DtmfDigit, 16> &dtmfDigits()
{
    static const std::array<DtmfDigit, 16> table{{
        {'0', 3, 1},
        {'1', 0, 0},
        {'2', 0, 1},
        {'3', 0, 2},
        {'4', 1, 0},
        {'5', 1, 1},
        {'6', 1, 2},
        {'7', 2, 0},
        {'8', 2, 1},
        {'9', 2, 2},
        {'*', 3, 0},
        {'#', 3, 2},
        {'A', 0, 3},
        {'B', 1, 3},
        {'C', 2, 3},
        {'D', 3, 3},
    }};
    return table;
}

const std::array<DtmfCommandCode, 22> &dtmfCommandCodes()
{
    static const std::array<DtmfCommandCode, 22> table{{
        {"#99#", "Passwort time: "},      {"#88#", "DTMF ON time: "},       {"#00#", "DTMF OFF time: "},
        {"#01#", "VFO1 QRG time: "},      {"#02#", "VFO2 QRG time: "},      {"#03#", "CTCSS ENC ON time: "},
        {"#04#", "CTCSS ENC OFF time: "}, {"#05#", "CTCSS DEC ON time: "},  {"#06#", "CTCSS DEC OFF time: "},
        {"#07#", "DCS ON time: "},        {"#08#", "DCS OFF time: "},       {"#09#", "SAT ON time: "},
        {"#10#", "SAT OFF time: "},       {"#11#", "CROSS STOP time: "},    {"#12#", "CROSS CONT time: "},
        {"#13#", "CROSS REP ON time: "},  {"#14#", "CROSS REP OFF time: "}, {"#15#", "CROSSBAND OFF time: "},
        {"#16#", "FM MODE time: "},       {"#17#", "FMN MODE time: "},      {"#18#", "VFO2 FM MODE time: "},
        {"#19#", "VFO2 FMN MODE time: "},
    }};
    return table;
}

DtmfDecoder &DtmfDecoder::instance()
{
    static DtmfDecoder *decoder = new DtmfDecoder;  // lives for the run, past the window
    return *decoder;
}

DtmfDecoder::DtmfDecoder(QObject *parent) : QObject(parent)
{
    connect(&m_in, &SoundIn::block, this, &DtmfDecoder::takeBlock);
    // An input opened anew after it brought blocks has the whole wait for its first block; one that
    // never brought any goes on with the silence counted so far, so that an input that opens and
    // brings nothing is told once, and not started afresh at each reopen.
    connect(&m_in, &SoundIn::reopened, this, [this] {
        if (!std::exchange(m_delivered, false))
            return;
        m_silentMs = 0;
        m_watchedAtMs = monotonicMs();
    });
}

DtmfDecoder::~DtmfDecoder() { m_in.close(); }

void DtmfDecoder::open()
{
    m_open = true;
    m_codeTicks = 0;
    resetDetection();
    setText(QStringLiteral(" "));
    scheduleTick();
}

void DtmfDecoder::close()
{
    m_open = false;
    ++m_tickGeneration;
    stop();
}

void DtmfDecoder::listDevices(QObject *context, SoundIn::DevicesListed then)
{
    SoundIn::listDevices(SoundInFormat{kSampleRate, 16}, context, std::move(then));
}

bool DtmfDecoder::start()
{
    if (m_in.isOpen())
        return true;
    if (!m_in.open(SoundInFormat{kSampleRate, 16}, kBlockSamples * 2)) {
        msgBox(QStringLiteral("Sound device didn't open!!"), MsgIcon::Exclamation, kTitle);
        return false;
    }
    ++m_captureGeneration;
    m_silentMs = 0;
    m_watchedAtMs = monotonicMs();
    m_delivered = false;
    resetDetection();
    emit capturingChanged(true);
    watchSilence();
    return true;
}

void DtmfDecoder::stop()
{
    if (!m_in.isOpen())
        return;
    ++m_captureGeneration;
    m_in.close();
    emit capturingChanged(false);
}

void DtmfDecoder::watchSilence()
{
    const quint64 generation = m_captureGeneration;
    // On time, the checks fall exactly where the silence reaches its bound.
    const qint64 due = std::clamp<qint64>(silentBoundMs() - m_silentMs, 1, kStallTickMs);
    runAfter(this, int(due), [this, generation] {
        if (generation == m_captureGeneration && m_in.isOpen())
            checkSilence();
    });
}

void DtmfDecoder::checkSilence()
{
    // A check that comes far late says that the program did not run (stopped, or not scheduled):
    // the blocks the input kept meanwhile have not had their turn, and that time is not silence.
    const qint64 now = monotonicMs();
    const qint64 counted = std::clamp<qint64>(now - m_watchedAtMs, 0, kStallTickCountedMs);
    m_watchedAtMs = now;
    // An input waiting for the server to give it a device (its first, or one opened anew after a
    // failure, which the user has been told of) is not silent: nothing could come yet.
    if (!m_in.lost())
        m_silentMs += counted;
    const int boundMs = silentBoundMs();
    if (m_silentMs < boundMs)
        return watchSilence();
    stop();
    msgBox(QStringLiteral("No sound came from the sound input for %1 s: the DTMF decoder stopped.").arg(boundMs / 1000),
           MsgIcon::Exclamation, kTitle);
}

void DtmfDecoder::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    emit textChanged(m_text);
}

int DtmfDecoder::silentBoundMs() const { return m_delivered ? kSilentMs : kFirstBlockMs; }

void DtmfDecoder::takeBlock(const QByteArray &bytes)
{
    m_silentMs = 0;
    m_watchedAtMs = monotonicMs();
    m_delivered = true;
    QVector<qint16> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.constData(), size_t(samples.size()) * 2);
    takeSamples(samples.constData(), int(samples.size()));
}

int DtmfDecoder::detect(const qint16 *samples, int count)
{
    if (count <= 0)
        return -1;
    double energy = 0;
    for (int i = 0; i < count; ++i)
        energy += double(samples[i]) * samples[i];
    if (energy <= 0)
        return -1;
    // A tone that is all of a window's sound has |X(f)|² = count · Σx² / 2: the shares below are of that.
    const double whole = count * energy / 2;
    double rows[4], columns[4];
    for (int i = 0; i < 4; ++i) {
        rows[i] = tonePowerWithin(samples, count, kDtmfRowTonesHz[i]) / whole;
        columns[i] = tonePowerWithin(samples, count, kDtmfColumnTonesHz[i]) / whole;
    }
    const int row = leader(rows), column = leader(columns);
    if (row < 0 || column < 0 || rows[row] + columns[column] < kMinPairShare)
        return -1;
    if (std::abs(10 * std::log10(rows[row] / columns[column])) > kMaxTwistDb)
        return -1;
    const auto &table = dtmfDigits();
    for (int i = 0; i < int(table.size()); ++i)
        if (table[i].row == row && table[i].column == column)
            return i;
    return -1;
}

int DtmfDecoder::analyse(const qint16 *samples, int count)
{
    count = std::max(count, 0);
    const int shown = std::min(count, kBlockSamples);
    std::copy(samples, samples + shown, m_samples.begin());
    std::fill(m_samples.begin() + shown, m_samples.end(), qint16(0));
    m_fft.run(m_samples, m_re);
    return detect(samples, count);
}

void DtmfDecoder::resetDetection()
{
    m_pending.clear();
    m_heard = -1;
    m_misses = 0;
    m_candidate = -1;
    m_candidateWindows = 0;
}

void DtmfDecoder::takeWindowVerdict(int digit)
{
    if (m_heard >= 0) {
        if (digit == m_heard) {
            m_misses = 0;
            return;
        }
        if (++m_misses >= kWindowsToEnd)
            m_heard = -1;
    }
    if (digit < 0 || digit == m_heard) {
        m_candidate = -1;
        m_candidateWindows = 0;
        return;
    }
    m_candidateWindows = digit == m_candidate ? m_candidateWindows + 1 : 1;
    m_candidate = digit;
    if (m_heard < 0 && m_candidateWindows >= kWindowsToHear) {
        m_heard = digit;
        m_misses = 0;
        m_candidate = -1;
        m_candidateWindows = 0;
        setText(m_text + QLatin1Char(dtmfDigits()[size_t(digit)].digit));
    }
}

void DtmfDecoder::takeSamples(const qint16 *samples, int count)
{
    if (count <= 0)
        return;
    const int shown = std::min(count, kBlockSamples);
    std::copy(samples, samples + shown, m_samples.begin());
    std::fill(m_samples.begin() + shown, m_samples.end(), qint16(0));
    m_fft.run(m_samples, m_re);
    emit spectrumChanged();
    m_pending.append(QVector<qint16>(samples, samples + count));
    qsizetype at = 0;
    for (; at + kWindowSamples <= m_pending.size(); at += kHopSamples)
        takeWindowVerdict(detect(m_pending.constData() + at, kWindowSamples));
    m_pending.remove(0, at);
}

int DtmfDecoder::barHeight(int column, int divisor) const
{
    if (column < 0 || column > 255 || divisor == 0)
        return 0;
    auto part = [&](int k) { return std::sqrt(double(std::abs(std::lrint(m_re[k]) / divisor))); };
    return int(part(2 * column) + part(2 * column + 1));
}

void DtmfDecoder::scheduleTick()
{
    const quint64 generation = ++m_tickGeneration;
    runAfter(this, kTickMs, [this, generation] {
        if (generation != m_tickGeneration)
            return;
        tick();
        scheduleTick();
    });
}

void DtmfDecoder::tick()
{
    if (!m_detect)
        return;
    ++m_codeTicks;
    // A code must be all there is in the text at the fifth tick since it was last emptied.
    if (!m_text.isEmpty() && m_codeTicks == 5 && (m_text.startsWith(QLatin1Char('*')) || m_text.startsWith('#'))) {
        for (const DtmfCommandCode &c : dtmfCommandCodes()) {
            if (m_text != QLatin1String(c.code))
                continue;
            const QDateTime at = now();
            const QString line = m_text + QLatin1String(c.logText) + at.time().toString(QStringLiteral("HH:mm:ss")) +
                                 QStringLiteral(" date: ") +
                                 QLocale::system().toString(at.date(), QLocale::ShortFormat);
            m_log << line;
            emit logAppended(line);
            setText(QString());
            m_codeTicks = 0;
            break;
        }
    }
    if (m_codeTicks > 5) {
        m_codeTicks = 0;
        setText(QString());
    }
}

}  // namespace pelorin::voice
