// The transmit state that the TX window shows and that outlives it: the TX-off limit and its
// countdown, the TX-off option it comes from, the "Server TX / TX-OFF Timer" switch, the blinking of
// TX ON, the tone encoder choice, the home-VFO frequency and the rotor bars. The main window's
// transmit part makes one for its radio; the TX window is a view of it and may come and go.
//
// The countdown is a safety timer. It runs while this program holds the transmitter (the radio's
// txActive, or anything keyed through Radio::keyPtt: TX ON, "TXON:", the voice keyer, DTMF, the CW
// keyer) and a TX-off limit is chosen. When the limit runs out it presses the main window's TX OFF
// and then releases whatever PTT is still held through Radio::releasePtt, whether or not the TX
// window is shown. Its ticks run on single-shot timers of the clock in place and count the whole
// seconds that have really passed, so a busy event loop delays the release by no more than its own
// delay.
#pragma once

#include "core/Radio.h"

#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <optional>

namespace pelorin::txwin {

// The TX-off options of the window, Option1 .. Option8.
struct TxOffOption {
    const char *caption;  // "INACTIVE", "1 minute", ...
    int seconds;          // the limit; 0 for "INACTIVE"
    const char *setting;  // TX\TXoffTimer: "off", "1", ..
};
inline constexpr int kTxOffOptions = 8;
inline constexpr int kDesignTxOffOption = 4;  // "3 minutes"
const std::array<TxOffOption, kTxOffOptions> &txOffOptions();
// The option (1 .. 8) a TX\TXoffTimer text selects; nothing for any other text.
std::optional<int> txOffOptionFor(const QString &setting);
// TX\TXoffTimer as the limit its option gives, in seconds; false for a text that selects no option.
bool txOffLimitFor(const QString &setting, int *seconds);

class TxOffTimer : public QObject {
    Q_OBJECT
public:
    // Reads the stored options ("TX", "TXWindow", "TXButton"), each missing key giving its own design
    // state; nothing is written.
    explicit TxOffTimer(Radio &radio, QObject *parent = nullptr);
    ~TxOffTimer() override;

    // The timer of the running main window (the last made), or null.
    static TxOffTimer *current();

    Radio &radio() const { return m_radio; }

    // What ends a transmission: the main window's TX OFF; false when it could not run (no main
    // window). The radio is then told directly. Whatever the action leaves keyed is released after it.
    void setTxOffAction(std::function<bool()> action) { m_txOff = std::move(action); }
    // Ends the transmission as TX OFF does (the action, then any PTT still held released).
    void txOff();

    // ---- The limit -------------------------------------------------------------------------------------
    // The TX-off limit in seconds (0: none) and the seconds left before the automatic TX OFF.
    int TxOffLimit = 0;
    int TxOffCountdown = 0;
    // The selected TX-off option, 1 .. 8 ("INACTIVE" .. "10 minutes"); "3 minutes" at first.
    int option() const { return m_option; }
    void selectOption(int option);
    // Selects the option a stored TX\TXoffTimer text names; false (nothing changes) for any other.
    bool selectStoredOption(const QString &setting);
    // The user chose an option: selected and stored under TX\TXoffTimer. A running countdown goes on.
    void chooseOption(int option);
    // TxOffLimit from the selected option.
    void deriveLimit();

    // ---- "Server TX / TX-OFF Timer OFF" ---------------------------------------------------------------
    // While on, a TX ON from the TX window runs without the automatic TX OFF ("INACTIVE" forced), and
    // the TX ON that ends it selects the option chosen before. Stored as TXWindow\ServerTimer.
    bool serverTimerOff() const { return m_serverTimerOff; }
    void setServerTimerOff(bool off);
    int SavedTxOffOption = 0;    // 0: none; 1 .. 8 the option the forced "INACTIVE" replaced
    bool TxOffSaveArmed = true;  // the next forced "INACTIVE" records the option first

    // ---- Display options ---------------------------------------------------------------------------
    // TX ON blinks while transmitting (TXButton\flash).
    bool blinking() const { return m_blinking; }
    void setBlinking(bool on, bool store);
    // TX ON shows its lit colour (the blink's lit half).
    bool blinkLit() const { return m_blinkLit; }
    // The 1750 Hz and dual tones come from this station ("client", TX\ToneENC "1") or from the remote
    // one ("server", "0").
    bool tonesHere() const { return m_tonesHere; }
    void setTonesHere(bool here, bool store);
    // The TX window hides the main window and the remote windows (its "hide display" box): remote
    // commands then still go out.
    bool hidesDisplay() const { return m_hidesDisplay; }
    void setHidesDisplay(bool on);

    // ---- Home VFO and rotor ----------------------------------------------------------------------------
    QString SavedDisplay1;  // the frequency Home VFO returns to (a display text)
    // A rotor bar is moved by the user here: the status mirror leaves the bars alone meanwhile.
    bool RotorScrollLocal = false;
    int azimuth() const { return m_azimuth; }
    int elevation() const { return m_elevation; }
    // Rotor positions as the bars show them (the user's move or the remote station's report).
    void setRotor(int azimuth, int elevation);

    // ---- The transmission --------------------------------------------------------------------------
    // This program holds the transmitter: the transmit flag, or a PTT keyed and not released.
    bool holding() const;
    // The countdown counts: a transmission is held, a limit is chosen and "INACTIVE" is not selected.
    bool counting() const;

signals:
    // Something the TX window draws changed (countdown, options, blink, lamps, rotor).
    void changed();
    // The limit ran out and the transmission was ended.
    void expired();

private:
    void holdingMayHaveChanged();
    void schedule();
    void tick(quint64 generation);

    Radio &m_radio;
    std::function<bool()> m_txOff;
    int m_option = kDesignTxOffOption;
    bool m_serverTimerOff = false;
    bool m_blinking = true;
    bool m_blinkLit = false;
    bool m_tonesHere = false;
    bool m_hidesDisplay = false;
    int m_azimuth = 0, m_elevation = 0;
    bool m_held = false;
    qint64 m_lastTickMs = 0;
    quint64 m_generation = 0;
};

}  // namespace pelorin::txwin
