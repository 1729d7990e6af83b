// The audio level bar and waveform of the main window (the AF-OSC button). While it is on, the level
// capture delivers blocks of 8-bit samples; each new block is shown once: its peak (every tenth
// sample) on the level bar and its waveform (every fifth sample) in the wave box. It needs the CAT
// link on, switches off when the link goes down, and stops the capture when it switches off. Lives
// for the run.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QVector>

#include <functional>

namespace pelorin {
class Radio;
namespace voice {
class LevelCapture;
}
}  // namespace pelorin

namespace pelorin::accessories {

class LevelDisplay : public QObject {
    Q_OBJECT
public:
    static constexpr int kWaveStride = 5;  // every fifth sample is drawn
    static constexpr int kDefaultCaptureSamples = 5000;

    using Hint = std::function<void(const QString &)>;
    LevelDisplay(Radio &radio, voice::LevelCapture &capture, Hint speakHint, QObject *parent = nullptr);
    ~LevelDisplay() override;

    // The samples of one block (1 .. 5001); read at each switch-on.
    void setCaptureSamples(int samples) { m_captureSamples = samples; }

    bool isOn() const { return m_on; }
    // The AF-OSC button's caption: the next action.
    QString caption() const { return m_on ? QStringLiteral("AF-OSC OFF") : QStringLiteral("AF-OSC ON"); }
    // A press of the AF-OSC button.
    void press();
    // On or off as asked (nothing when it already is).
    void setOn(bool on);

    // Takes the capture's newest block, if one came that is not shown yet (also what each block runs).
    void tick();

    // The peak of the block shown last (0 .. 128) and that block.
    int level() const { return m_level; }
    const QByteArray &block() const { return m_block; }
    // Blocks shown since the start.
    quint64 blocksShown() const { return m_shown; }

    // The points of a block's waveform in a box `height` high, x in sample indexes: samples 0, 5, 10,
    // ... at y = height - s * height / 255 (255 at the top edge, silence just above the middle).
    static QVector<QPointF> wavePoints(const QByteArray &block, qreal height);

signals:
    void switched(bool on);
    // A new block is shown: the level bar and the wave box are to be drawn again.
    void blockShown();

private:
    void switchOn();
    void switchOff();

    Radio &m_radio;
    voice::LevelCapture &m_capture;
    Hint m_hint;
    int m_captureSamples = kDefaultCaptureSamples;
    bool m_on = false;
    int m_level = 0;
    QByteArray m_block;
    quint64 m_shown = 0;
};

}  // namespace pelorin::accessories
