// What the main window's frequency displays show: the two VFO displays (DISPLAY1, DISPLAY2) and the
// two transverter displays (TDISPLAY0, TDISPLAY1). The window draws the labels from the change
// signal, and the handlers read and write the texts here, never the labels.
//
// The radio's VFOs are drawn here from Radio::frequencyChanged; what is the window's own is VFO2
// outside satellite mode (the program's, kept in Hz beside its caption), the transverter displays,
// and an open entry's typed text, cursor mark and all. Code that tunes asks vfoHz() for the
// frequency a VFO is at and never takes a caption apart.
#pragma once

#include <QObject>
#include <QString>

#include <array>
#include <optional>

namespace pelorin {

class Radio;

class VfoDisplays : public QObject {
    Q_OBJECT
public:
    // The displays by index: 0 VFO1, 1 VFO2, 2 VFO1's transverter display, 3 VFO2's.
    enum Display { Vfo1 = 0, Vfo2 = 1, Transverter1 = 2, Transverter2 = 3 };
    static constexpr int kCount = 4;
    // The transverter display of VFO n (0 or 1).
    static constexpr int transverter(int n) { return Transverter1 + n; }

    using QObject::QObject;

    // An index outside 0..3 shows nothing; setting it does nothing.
    QString text(int display) const;
    void setText(int display, const QString &text);

    // VFO2 outside satellite mode: the frequency it is at, in Hz. Nothing until its display was
    // given one; a caption that is no frequency (an entry being typed) leaves it as it was.
    std::optional<qint64> vfo2Hz() const { return m_vfo2Hz; }
    // Puts VFO2 on a frequency and, when `show`, shows its caption (an entry open on VFO2 keeps its
    // typed text).
    void setVfo2Hz(qint64 hz, bool show = true);

signals:
    void textChanged(int display, const QString &text);

private:
    std::optional<qint64> m_vfo2Hz = 433'500'000;
    std::array<QString, kCount> m_text{QStringLiteral("145.500.000"), QStringLiteral("433.500.000"),
                                       QStringLiteral("145.500.000"), QStringLiteral("433.500.000")};
};

// The frequency window VFO `vfo` (0 VFO1, 1 VFO2) is at, in Hz: VFO1 is the radio's main VFO (its
// satellite receive VFO in satellite mode), VFO2 its satellite transmit VFO in satellite mode and
// the program's own outside it. Nothing while that is not known (before the radio answered).
std::optional<qint64> vfoHz(const Radio &radio, const VfoDisplays &displays, int vfo);
// The caption of where window VFO `vfo` is ("145.500.000"); while that is not known, what its
// display shows.
QString vfoCaption(const Radio &radio, const VfoDisplays &displays, int vfo);

}  // namespace pelorin
