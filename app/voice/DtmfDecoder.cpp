#include "voice/DtmfDecoder.h"

#include "platform/MessageBox.h"
#include "platform/Pump.h"

#include <QLocale>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace pelorin::voice {

namespace {

const QString kTitle = QStringLiteral("FT847-Vantorel:");

// The bins nearest the rows' tones (697, 770, 852, 941 Hz) and the columns' (1209, 1336, 1477,
// 1633 Hz), at 11 025 / 1024 Hz per bin: a tone more than half a bin off its bin loses too much.
constexpr int kRowBins[4] = {65, 72, 79, 87};
constexpr int kColumnBins[4] = {112, 124, 137, 152};

double powerOf(const std::array<float, AudioFft::kSize> &re, const std::array<float, AudioFft::kSize> &im, int k)
{
    return double(re[k]) * re[k] + double(im[k]) * im[k];
}

// The index (0..3) of the strongest of four bins, or -1 when it does not lead the others.
int leader(const double (&power)[4])
{
    int best = 0;
    for (int i = 1; i < 4; ++i)
        if (power[i] > power[best])
            best = i;
    for (int i = 0; i < 4; ++i)
        if (i != best && power[i] >= power[best])
            return -1;
    return best;
}

}  // namespace

const std::array<DtmfDigitBins, 16> &dtmfDigitBins()
{
    static const std::array<DtmfDigitBins, 16> table{{
        {'0', 87, 124},
        {'1', 65, 112},
        {'2', 65, 124},
        {'3', 65, 137},
        {'4', 72, 112},
        {'5', 72, 124},
        {'6', 72, 137},
        {'7', 79, 112},
        {'8', 79, 124},
        {'9', 79, 137},
        {'*', 87, 112},
        {'#', 87, 137},
        {'A', 65, 152},
        {'B', 72, 152},
        {'C', 79, 152},
        {'D', 87, 152},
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
}

DtmfDecoder::~DtmfDecoder() { m_in.close(); }

void DtmfDecoder::open()
{
    m_open = true;
    m_codeTicks = 0;
    m_latch.fill(false);
    setText(QStringLiteral(" "));
    scheduleTick();
}

void DtmfDecoder::close()
{
    m_open = false;
    ++m_tickGeneration;
    stop();
}

QList<SoundInDevice> DtmfDecoder::devices() { return SoundIn::devices(SoundInFormat{kSampleRate, 16}); }

bool DtmfDecoder::start()
{
    if (m_in.isOpen())
        return true;
    if (!m_in.open(SoundInFormat{kSampleRate, 16}, kBlockSamples * 2)) {
        msgBox(QStringLiteral("Sound device didn't open!!"), MsgIcon::Exclamation, kTitle);
        return false;
    }
    ++m_captureGeneration;
    m_lastBlockMs = monotonicMs();
    m_latch.fill(false);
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
    const qint64 due = m_lastBlockMs + kSilentMs - monotonicMs();
    runAfter(this, int(std::max<qint64>(due, 1)), [this, generation] {
        if (generation != m_captureGeneration || !m_in.isOpen())
            return;
        if (monotonicMs() - m_lastBlockMs < kSilentMs)
            return watchSilence();
        stop();
        msgBox(QStringLiteral("No sound came from the sound input for %1 s: the DTMF decoder stopped.")
                   .arg(kSilentMs / 1000),
               MsgIcon::Exclamation, kTitle);
    });
}

void DtmfDecoder::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    emit textChanged(m_text);
}

void DtmfDecoder::takeBlock(const QByteArray &bytes)
{
    m_lastBlockMs = monotonicMs();
    const int count = int(std::min<qsizetype>(bytes.size() / 2, kBlockSamples));
    qint16 samples[kBlockSamples];
    std::memcpy(samples, bytes.constData(), size_t(count) * 2);
    takeSamples(samples, count);
}

int DtmfDecoder::analyse(const qint16 *samples, int count)
{
    count = std::clamp(count, 0, kBlockSamples);
    double energy = 0;
    for (int i = 0; i < count; ++i) {
        m_samples[i] = samples[i];
        energy += double(samples[i]) * samples[i];
    }
    std::fill(m_samples.begin() + count, m_samples.end(), qint16(0));
    m_fft.run(m_samples, m_re);
    if (energy <= 0)
        return -1;
    // Each tone leads its group and holds its share of the block's power: a block of noise spreads
    // its power over every bin, a lone tone or a pair with a third tone over it does not pass.
    const double floor = kMinShare * AudioFft::kSize * energy;
    double rows[4], columns[4];
    for (int i = 0; i < 4; ++i) {
        rows[i] = powerOf(m_re, m_fft.imag(), kRowBins[i]);
        columns[i] = powerOf(m_re, m_fft.imag(), kColumnBins[i]);
    }
    const int row = leader(rows), column = leader(columns);
    if (row < 0 || column < 0 || rows[row] < floor || columns[column] < floor)
        return -1;
    if (std::abs(10 * std::log10(rows[row] / columns[column])) > kMaxTwistDb)
        return -1;
    const auto &table = dtmfDigitBins();
    for (int i = 0; i < int(table.size()); ++i)
        if (table[i].rowBin == kRowBins[row] && table[i].columnBin == kColumnBins[column])
            return i;
    return -1;
}

void DtmfDecoder::takeSamples(const qint16 *samples, int count)
{
    const int heard = analyse(samples, count);
    emit spectrumChanged();
    QString text = m_text;
    for (int i = 0; i < int(m_latch.size()); ++i) {
        if (i != heard) {
            m_latch[i] = false;
        } else if (!m_latch[i]) {
            m_latch[i] = true;
            text += QLatin1Char(dtmfDigitBins()[i].digit);
        }
    }
    setText(text);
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
