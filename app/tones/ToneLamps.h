// The main window's tone row as the program keeps it: for each of the window's two VFOs (0 VFO1, 1
// VFO2) which squelch lamps are lit, "ENC" the CTCSS encoder, "DEC" the decoder and "DCS", and what
// each lamp's label beside it holds: the encoder tone and the decoder tone (texts of CtcssToneTable;
// "250,3" until a tone is set) and the DCS code ("023" .. "754"). A lamp and its label are shown and
// hidden together; a label keeps its text while hidden. The main window draws the lamps and labels
// from the signals, and the tone handlers ask here, never the labels.
//
// This is what the tone controls did, not the radio's state (Radio::toneMode, ctcssTone, dcsCode),
// and the two part where the program always let them part:
// - VFO1 stands for the main VFO, in satellite mode for the satellite receive VFO; switching
//   satellite mode leaves the lamps as they are (the satellite switch puts them out itself).
// - Tone off puts the lamps out whether or not its frame went out.
// - The encoder and the decoder keep a tone each; the radio has one tone per VFO.
// - The tone steps write both labels of their function, the frames going out or not, and VFO2's
//   label outside satellite mode too.
// - The senders by text (memory recall) give the main VFO a tone or code and change no label.
#pragma once

#include <QObject>
#include <QString>

#include <array>

namespace pelorin::tones {

enum class ToneLamp { Encoder, Decoder, Dcs };

class ToneLamps : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // A VFO index other than 0 and 1 is never lit and holds nothing; setting it does nothing.
    bool lit(int vfo, ToneLamp lamp) const;
    void setLit(int vfo, ToneLamp lamp, bool on);
    // Puts out the three lamps of a VFO.
    void putOut(int vfo);
    // The tone or code beside a lamp.
    QString value(int vfo, ToneLamp lamp) const;
    void setValue(int vfo, ToneLamp lamp, const QString &text);

signals:
    void litChanged(int vfo, pelorin::tones::ToneLamp lamp, bool on);
    void valueChanged(int vfo, pelorin::tones::ToneLamp lamp, const QString &text);

private:
    struct Lamp {
        bool lit = false;
        QString value;
    };
    Lamp *find(int vfo, ToneLamp lamp);
    const Lamp *find(int vfo, ToneLamp lamp) const;

    std::array<std::array<Lamp, 3>, 2> m_lamps{};
};

}  // namespace pelorin::tones
