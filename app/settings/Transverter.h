// The transverter translation: up to four transverters, one per antenna jack of the transceiver, each
// turning the transceiver's frequency into a frequency on another band by a fixed offset. The
// `Transverter` lives for the whole run; it holds the stored settings of the four jacks (application
// "VantorelFT857", section "operation"), whether the TRANS button has the translation on, and which
// transverter displays it keeps current. It follows the radio's frequency signals: a shown display
// changes with its VFO, without a message box. The transverter window ("transv") and the main window's
// transverter displays (TDISPLAY, drawn from VfoDisplays and Displays) are its views.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace pelorin {

class Radio;
class VfoDisplays;

namespace transverter {

enum Jack { Jack430 = 0, Jack144 = 1, Jack50 = 2, JackHF = 3 };
inline constexpr int kJackCount = 4;

inline const QString kNoDevice = QStringLiteral("NO DEVICE  ");
inline const QString kPlusOffset = QStringLiteral("Plus offset");
inline const QString kMinusOffset = QStringLiteral("Minus offset");
inline const QString kApp = QStringLiteral("VantorelFT857");

// What is stored for one jack.
struct JackSettings {
    bool active = false;              // a transverter is connected
    QString sign = kPlusOffset;       // "Plus offset" or "Minus offset" (a typed text may be neither)
    std::array<QString, 4> fields{};  // the offset as GHz, MHz, kHz and Hz digits
    QString joined() const;           // the four fields joined, the offset in Hz as text
};
using JackTable = std::array<JackSettings, kJackCount>;

// The jack whose range of base frequencies holds `hz` (both ends included), if any.
std::optional<Jack> jackFor(qint64 hz);

// A whole number with its digits grouped by threes ("144.150.000", "-5.000.000"); four to twelve
// digits are grouped, others stay plain.
QString grouped(qint64 value);

// An offset field as it is stored: its digits, three of them ("28" -> "028").
QString storedField(const QString &field);

struct Translation {
    enum Warning { None, TooHigh, TooLow };
    QString text;            // the final frequency, grouped, or "NO DEVICE  "
    Warning warning = None;  // a sum above 999.999.999.999 Hz or a difference below 0
};

// The final frequency for a base frequency (nothing: no valid frequency) with the jacks as stored. A
// base in no jack's range, on a jack without a transverter, or with a sign that is neither "Plus
// offset" nor "Minus offset" gives "NO DEVICE  ".
Translation translate(std::optional<qint64> baseHz, const JackTable &jacks);

// The three lines of a range warning's message.
QString warningText(Translation::Warning warning);

// Which VFOs (0 VFO1, 1 VFO2) show their transverter display. The main window keeps one and draws
// SplitPic and TDISPLAY from the change signal; a remote panel's is set from the server's status.
class Displays : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool shown(int vfo) const { return m_shown[size_t(vfo)]; }
    void setShown(int vfo, bool on)
    {
        if (m_shown[size_t(vfo)] == on)
            return;
        m_shown[size_t(vfo)] = on;
        emit shownChanged(vfo, on);
    }

signals:
    void shownChanged(int vfo, bool on);

private:
    std::array<bool, 2> m_shown{};
};

class Transverter : public QObject {
    Q_OBJECT
public:
    // The program's transverter.
    static Transverter &instance();

    explicit Transverter(QObject *parent = nullptr);

    // The main window's radio and the state its displays are drawn from. Attaching reads the stored
    // settings afresh (what is missing is the window's first state) and starts with the translation
    // off and no display translated.
    void attach(Radio &radio, VfoDisplays &texts, Displays &shown);
    void detach();

    // ---- Stored settings -----------------------------------------------------------------------------
    // Reads every jack from the store; a missing key leaves the value in force, an active value that
    // is no number counts as 0.
    void load();
    const JackTable &jacks() const { return m_jacks; }
    // The active box of a jack, stored at once ("0" or "1").
    void setActive(int jack, bool on);
    // The sign text of a jack, stored at once.
    void setSign(int jack, const QString &sign);
    // "OK (save)": stores each jack's sign and its offset fields (three digits each); the active
    // boxes were stored when they were clicked.
    void save(const std::array<QString, kJackCount> &signs,
              const std::array<std::array<QString, 4>, kJackCount> &fields);

    // ---- The translation -----------------------------------------------------------------------------
    // The TRANS button's state. Switching it stores "on"/"off" under "operation" "trans"
    // (application "Vantorel"); off hides both displays.
    bool on() const { return m_on; }
    void setOn(bool on);
    // The window's "Cancel": the translation off without storing, both displays hidden (VFO2's first).
    void cancel();
    // "Test offset": reads the stored values, shows VFO1's display (and in satellite mode VFO2's) and
    // translates them; returns the range warnings of the displays it translated, in order.
    std::vector<Translation::Warning> translateNow();
    // Whether the translation keeps display `vfo` current.
    bool translating(int vfo) const { return m_translating[size_t(vfo)]; }
    // What the translation of `vfo` gives now.
    Translation translationOf(int vfo) const;

signals:
    void onChanged(bool on);

private:
    void follow();
    void show(int vfo);
    void hide(int vfo);
    void setOnState(bool on);

    JackTable m_jacks{};
    bool m_on = false;
    std::array<bool, 2> m_translating{};
    QPointer<Radio> m_radio;
    QPointer<VfoDisplays> m_texts;
    QPointer<Displays> m_shown;
};

}  // namespace transverter
}  // namespace pelorin
