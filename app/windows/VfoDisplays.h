// What the main window's frequency displays show: the two VFO displays (DISPLAY1, DISPLAY2) and the
// two transverter displays (TDISPLAY0, TDISPLAY1). The window draws the labels from the change
// signal, and the handlers read and write the texts here, never the labels.
//
// This is the window's own state, not the radio's frequency (Radio::frequency): a display shows a
// step or a copy before the next poll reads it back, VFO2 outside satellite mode is the program's,
// and an open entry shows what is being typed, cursor mark and all.
#pragma once

#include <QObject>
#include <QString>

#include <array>

namespace pelorin {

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

signals:
    void textChanged(int display, const QString &text);

private:
    std::array<QString, kCount> m_text{QStringLiteral("145.500.000"), QStringLiteral("433.500.000"),
                                       QStringLiteral("145.500.000"), QStringLiteral("433.500.000")};
};

}  // namespace pelorin
