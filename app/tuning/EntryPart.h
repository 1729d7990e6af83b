// Direct frequency entry on the main window: the ENTER buttons, the on-screen keypad, the keyboard
// entry box, and the band home buttons of both VFOs.
//
// An entry opens with ENTER VFO1 (or, in satellite mode, ENTER VFO2): the poll stops, the VFO's
// display is blanked and becomes the entry buffer, and the keypad and the entry box take the typed
// frequency. Keypad OK or Enter in the box commits it: one set-frequency frame, the display showing
// the frequency sent, the entry state cleared and the poll running again. A typed text that is no
// frequency, or one outside the transceiver's range, is refused and the entry stays open. Esc in the
// box, or a second click on the entry's ENTER button, cancels it: the display gets its text back and
// the poll runs again.
#pragma once

#include "core/CatCommands.h"
#include "core/Radio.h"

#include <QObject>
#include <QPalette>
#include <QString>

#include <array>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace pelorin {

// How digits typed without a point read, as every word about the entry says it.
inline const QString kDigitsAloneReading =
    QStringLiteral("digits without a point start at the hundreds of MHz: 1455 is 145.5 MHz; type 7.0 for 7 MHz");
// The entry box's tooltip while nothing is refused.
inline const QString kEntryTip =
    QStringLiteral("Type the frequency in MHz (145.2875, 7.05) and press Enter, Esc cancels; ") + kDigitsAloneReading;

class Station;
class TuningLink;
class VfoDisplays;

class EntryPart : public QObject {
    Q_OBJECT
public:
    // The main window's controls the part uses beside its own.
    struct WindowControls {
        QLabel *vfoLamp = nullptr, *memoryLamp = nullptr;  // VFO and MEM: which view the displays show
    };

    // Builds the entry controls in `entryArea` and the band home buttons in `bandHomeArea`, children
    // of the station's main window.
    EntryPart(Station &station, VfoDisplays &displays, TuningLink &link, const WindowControls &controls,
              QWidget *entryArea, QWidget *bandHomeArea);

    // ---- ENTER buttons ------------------------------------------------------------------------------
    void entervfo1_Click();
    void entervfo2_Click();  // satellite mode only
    // Press and release: stop the poll and blank the display while the VFO's lamp is shown.
    void entervfo1_MouseDown();
    void entervfo1_MouseUp();
    void entervfo2_MouseDown();
    void entervfo2_MouseUp();

    // ---- Keypad -------------------------------------------------------------------------------------
    // Index 0..9 the digit keys, 10 the point.
    void num_Click(int index);
    void numOK_Click();
    void numOK_MouseUp();  // the repeater shift check

    // ---- Keyboard entry box ---------------------------------------------------------------------------
    // A key released in the box: mirrors the text into the entry's display; key 13 (Enter) commits.
    void txtdisplay1_KeyUp(int key, int shift = 0);

    // ---- Band home buttons (index 0 VFO1, 1 VFO2) -----------------------------------------------------
    void qrg160_Click(int index);
    void qrg80_Click(int index);
    void qrg40_Click(int index);
    void qrg30_Click(int index);
    void qrg20_Click(int index);
    void qrg17_Click(int index);
    void qrg15_Click(int index);
    void qrg12_Click(int index);
    void qrg10_Click(int index);
    void qrg6_Click(int index);
    void qrg2_Click(int index);
    void qrg70_Click(int index);
    // A mouse button released over a band button (any button, with or without a click).
    void qrg160_MouseUp(int index);
    void qrg80_MouseUp(int index);
    void qrg40_MouseUp(int index);
    void qrg30_MouseUp(int index);
    void qrg20_MouseUp(int index);
    void qrg17_MouseUp(int index);
    void qrg15_MouseUp(int index);
    void qrg12_MouseUp(int index);
    void qrg10_MouseUp(int index);
    void qrg6_MouseUp(int index);
    void qrg2_MouseUp(int index);
    void qrg70_MouseUp(int index);

    // Ends an open entry without sending anything: the display shows what it showed before the
    // entry, the keypad colours come back and the poll runs again. Nothing while no entry is open.
    void cancelEntry();
    // A display blanked for an entry that never opened (a press without its click) lets the poll
    // run again; an open entry keeps it held.
    void releaseIdleHold();

    // ---- Entry state ------------------------------------------------------------------------------------
    // An entry is open (started by an ENTER button on an open port): the keypad takes keys.
    bool EntryArmed = false;
    bool &KeypadOn = EntryArmed;
    // Where the next keypad character goes in the display text, from 1.
    int KeypadPos = 0;
    // 1 for the VFO whose ENTER button was pressed last, the other 0; no commit resets them.
    int EntryTargetVfo1 = 0, EntryTargetVfo2 = 0;
    int &KeypadToVfo1 = EntryTargetVfo1;
    int &KeypadToVfo2 = EntryTargetVfo2;
    // A VFO's entry is open (set by its ENTER button, cleared by the commit): the remote-control
    // client leaves that VFO's display alone while the frequency is typed.
    bool Vfo1EntryActive = false;
    bool Vfo2EntryActive = false;
    // The key of the band whose home button was pressed last ("160m" .. "70cm"); the start-up sets
    // "2m".
    QString LastBandKey;

    // ---- Controls -------------------------------------------------------------------------------------
    QPushButton *entervfo1 = nullptr, *entervfo2 = nullptr;
    std::array<QPushButton *, 11> num{};  // 0..9 digits, 10 the point
    QPushButton *numOK = nullptr;
    QLineEdit *txtdisplay1 = nullptr;  // Tag (property "Tag"): "vfo1" or "vfo2"
    std::array<QPushButton *, 2> qrg160{}, qrg80{}, qrg40{}, qrg30{}, qrg20{}, qrg17{}, qrg15{}, qrg12{}, qrg10{},
        qrg6{}, qrg2{}, qrg70{};

    // ---- Helpers shared with the band home recall ----------------------------------------------------
    // What a typed text is as a frequency. The first point chooses how the digits are read: before
    // it the MHz, up to three digits (leading zeros aside: "0145.5" is 145.5 MHz), behind it the
    // rest of the frequency down to 1 Hz ("145.2875", "7.05"); a second point closes a kHz group
    // of three digits, and the Hz follow ("145.287.500"). Digits without a point are read from
    // the 100 MHz digit on ("1455" is 145.5 MHz). A sign, another character, a third point, a
    // point with no digit behind it, more digits than down to 1 Hz, or a frequency outside
    // 0.1 .. 512 MHz refuse the text; a refusal of digits alone says how they read.
    struct EntryReading {
        QString text;     // the text the packer reads (leading zeros of the MHz dropped); empty when refused
        QString refusal;  // why the text was refused, in words that say what to type; empty when taken
        bool taken() const { return refusal.isEmpty(); }
    };
    static EntryReading readEntry(const QString &typed);
    // The text with each separator ("-", "<", ",", "/", "*", "+", "#", "'", ";", ":", "_", "ß")
    // turned into a point, except a "-" or "+" in front: that is a sign, and stays one.
    static QString withSeparatorsAsPoints(QString text);
    // Writes a typed frequency text (an entry or a stored home channel) to a radio VFO while the
    // port is open. A write that fails is skipped.
    void sendFrequency(const QString &text, cat::Vfo target);
    // Sends a remote command to the station this copy operates through the remote-control client,
    // when the SendRemoteCommand rule holds; a "VFO1:"/"VFO2:" command's typed frequency goes in
    // the protocol's dotted form (remoteFrequencyText). A send that fails changes nothing here.
    void sendRemote(const QString &command);
    // A typed frequency text as the remote-control protocol carries it: the dotted form of a
    // display ("145.500.000", "7.050.000", "500.000"); empty when readEntry refuses the text.
    static QString remoteFrequencyText(const QString &typed);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildEntryArea(QWidget *area);
    void buildBandHomeArea(QWidget *area);
    void highlight(QPushButton *enterButton);
    void restoreColours();
    void endEntry();
    // Marks the entry box and says why in the status bar (an empty reason takes both back).
    void markRefused(const QString &reason);
    // Takes back the status bar's word on a refused text, once the entry ends.
    void takeBackRefusal();
    // Refuses the text of an entry on a VFO (0 or 1) for `reason`; the entry stays open.
    void refuse(int vfo, const QString &reason);
    // The display of a VFO's entry, as an index of the window's VfoDisplays.
    int entryDisplay(int vfo) const;
    // Blanks a VFO's display for an entry while `on` (CAT on for VFO1, SAT on for VFO2) and no crossband runs.
    void blankOnPress(bool on, int vfo);
    // Keeps what a VFO's display shows before an entry blanks it; an entry already open on that VFO,
    // or a display that is already blank, keeps the text kept before.
    void rememberDisplay(int vfo);
    // The VFO (0 or 1) whose ENTER button opened the running entry.
    int entryVfo() const { return m_entryVfo; }
    // Holds the poll for an entry (its next tick would overwrite the display being typed into).
    void holdPollForEntry();

    Station &m_station;
    Radio &m_radio;
    VfoDisplays &m_displays;
    TuningLink &m_link;
    const WindowControls m_controls;
    // What the keypad has typed since the entry opened (the display text without the cursor mark
    // is this text); empty until a key is taken.
    QString m_keypadText;
    // The radio VFO the keypad types for: the main VFO, or in satellite mode the receive VFO (VFO1)
    // or the transmit VFO (VFO2); nothing before the first key.
    std::optional<cat::Vfo> m_keypadVfo;
    int m_entryVfo = 0;
    // The poll's hold while an entry is open or its display is blanked for one.
    PollHold m_entryHold;
    // The display texts from before the entry blanked them, per VFO.
    std::array<QString, 2> m_displayBefore;
    // The refusal the status bar shows, and what it showed before it.
    QString m_refusalShown;
    QString m_messageBefore;
    // The entry buttons' two faces, assigned at each open and close.
    QPalette m_facePalette, m_highlightPalette;
};

}  // namespace pelorin
