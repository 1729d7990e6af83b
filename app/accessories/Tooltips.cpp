/*
 * Holds the English and German tooltip texts of the main window's controls and the switch that
 * turns them on and off. The texts sit in one constant table whose rows are keyed by control name
 * and index; tooltipTable() hands it out and tooltipRowName() spells a row's key as one string.
 * TooltipSwitch keeps the on/off state and the language, and text() picks a row's wording from
 * both. press() and languageChosen() change that state first and then emit tooltipsChanged(),
 * after which a listener has to fetch the texts again through text(), since the signal carries
 * none.
 */
#include "accessories/Tooltips.h"

#include "platform/MessageBox.h"
#include "platform/SettingsStore.h"

namespace pelorin::accessories {

namespace {

// Texts several rows share.
constexpr const char *kListEn = " Click on a field to take it over to VFO1, doubleclick to take it over to VFO2 ";
// The German texts hold umlauts and sharp s as multi-byte UTF-8, which is why text() decodes with
// fromUtf8. This file has to stay UTF-8 encoded, and the literals have to reach the program in
// that encoding, or these letters come out garbled.
constexpr const char *kListDe =
    " Ein normaler Mausklick übernimmt die QRG nach VFO1, ein Doppelklick übernimmt die QRG nach VFO2 ";
// Used by ListSAT and ListCROSS alone. A row in those lists stands for a pair of frequencies, so
// the text speaks of one click that fills both VFOs, where kListEn tells a single click from a
// double one.
constexpr const char *kSatListEn = " Click on a field to take it over to VFO1 and VFO2 and it turns on satellite mode ";
constexpr const char *kSatListDe =
    " Ein normaler Mausklick übernimmt die QRG nach VFO1 und VFO2 (Satellitenmodus wird gestartet) ";
// Shared by the digit keys num(0) to num(9). The wording therefore says "this number" and names no
// digit. num(10), the decimal point key, is no digit and has its own text in the table.
constexpr const char *kNumEn =
    " Click to take over this number to the VFO-display after you pressed the -ENTER VFOx- button ";
constexpr const char *kNumDe =
    " Übernehmen dieser Nummer in das VFO-display nachdem die Schaltfläche -ENTER VFOx- benutzt wurde ";
// Both transverter displays, TDISPLAY(0) and TDISPLAY(1), show this text, so it does not say which
// VFO it belongs to. A text per VFO would need separate constants or texts written out in the two
// rows.
constexpr const char *kTransEn = " Transverter target frequency display ";
constexpr const char *kTransDe = " Transverter Endfrequenzanzeige ";
// Shown by Command9(0) and Command9(1) alike; a change here reaches both buttons.
constexpr const char *kHomeEn = " Click to set the home-frequencies of the band buttons ";
constexpr const char *kHomeDe = " Einstellen der Hausfrequenzen für die Band-Schaltflächen ";
// The eight CTCSS texts cover sixteen table entries: the encoder and the decoder step buttons of a
// VFO use the same pair. ENCMinusbut1(0) and DECMinusbut1(0), for example, both show kCtcssDown1En
// and kCtcssDown1De. The wording must stay true for both, so it speaks of CTCSS codes and mentions
// neither encoder nor decoder. The digit in the constant's name is the VFO number, while the rows
// count the VFOs from index 0.
constexpr const char *kCtcssDown1En = " Click to choose between different CTCSS-codes for VFO1 (downward) ";
constexpr const char *kCtcssDown1De = " Schrittweise Änderung der CTCSS-Codes für VFO1 (abwärts) ";
constexpr const char *kCtcssUp1En = " Click to choose between different CTCSS-codes for VFO1 (upward) ";
constexpr const char *kCtcssUp1De = " Schrittweise Änderung der CTCSS-Codes für VFO1 (aufwärts) ";
constexpr const char *kCtcssDown2En = " Click to choose between different CTCSS-codes for VFO2 (downward) ";
constexpr const char *kCtcssDown2De = " Schrittweise Änderung der CTCSS-Codes für VFO2 (abwärts) ";
constexpr const char *kCtcssUp2En = " Click to choose between different CTCSS-codes for VFO2 (upward) ";
constexpr const char *kCtcssUp2De = " Schrittweise Änderung der CTCSS-Codes für VFO2 (aufwärts) ";

// One use yields two table rows, index 0 for VFO1 and index 1 for VFO2, and the comma between them
// is part of the macro; the one after the second row comes from the table. HOME("70", "70cm")
// gives qrg70(0) and qrg70(1) with "70cm-band" in the text, so the control name and the readable
// label may differ. Both arguments must be string literals, because the preprocessor only places
// them side by side and the compiler joins adjacent literals. The macros are undefined again right
// after the table.
#define HOME(band, label)                                                                                              \
    {"qrg" band, 0, " Click to put the home-frequency for the " label "-band to VFO1 ",                                \
     " Übernehmen der vorbelegten Hausfrequenz des " label "-Bandes auf VFO1 "},                                       \
    {                                                                                                                  \
        "qrg" band, 1, " Click to put the home-frequency for the " label "-band to VFO2 ",                             \
            " Übernehmen der vorbelegten Hausfrequenz des " label "-Bandes auf VFO2 "                                  \
    }

// A row for a list without an index whose click goes to VFO1 and double-click to VFO2. Lists that
// behave differently, such as ListSAT and ListCROSS, are written out in the table, since this
// macro leaves no choice of text.
#define LIST(name)                                                                                                     \
    TooltipRow { name, -1, kListEn, kListDe }

// The macro supplies the opening words and the blanks at both ends, so the arguments carry
// neither: LAMP("NAR1", "the narrow filter of VFO1", ...) reads " Indicator for the narrow filter
// of VFO1 ". The German argument follows "für" and so needs its article in the accusative, as in
// "den Satelliten-Modus" or "einen laufenden Suchlauf". The index is fixed at -1; lamps that
// belong to an indexed group, such as SplitPic and Label6, have to be written as plain rows.
#define LAMP(name, en, de)                                                                                             \
    TooltipRow { name, -1, " Indicator for " en " ", " Indikator für " de " " }

// Each row gives control name, index, English text and German text, in that order. An index of -1
// marks a control that stands alone; 0 and above pick one control out of several with the same
// name, so a name by itself is not a key. Indexes need not start at 0 or run without gaps: cmd1
// has 1 to 8 and then 14. Neither name nor index tells the VFO reliably: MHZvfo1down(1) tunes
// VFO2, cwn1(1) belongs to VFO1 and VFObCWn(0) to VFO2. Where a long text is split over two
// literals, the blank at the break has to be inside one of them.
const TooltipRow kTable[] = {
    // Switches and program buttons.
    {"TipsOn", -1, " Click to turn on/off tooltip texts ", " An-/Ausschalten der ToolTip-Informationstexte "},
    {"voice", 0, " Click to turn on/off voice-announcements ", " An-/Ausschalten der Sprachausgabe "},
    {"voice", 1, " Click to turn on/off the spectrum display ", " An-/Ausschalten des Spectrum-Display's "},
    {"voice", 2, " Click to engage automatic tuning! You'll need the tuner control interface connected ",
     " Ein- und Ausschalten des LDG-Tuners! Voraussetzung ist das Tuner-Control Interface! "},
    {"OpenSer", -1, " Click to turn on/off the communication between the FT-847 and the software ",
     " An-/Ausschalten der Kommunikation zwischen dem PC und des FT-847 Transceivers "},
    {"Option3", -1, " Click to turn on/off the satellite mode (VFO1 receives, VFO2 transmits) ",
     " An-/Ausschalten des Satelliten-Modus (VFO1 empfängt, VFO2 sendet) "},
    {"Option1", -1, " Click to turn on/off the fullduplex crossband-repeater (turn on satellite-mode first) ",
     " An-/Ausschalten des Vollduplex Crossband-Repeaters (setzt aktiven Satelliten-Modus voraus!) "},
    {"ARS", -1, " Click to turn on/off ARS-capabilities ", " An-/Ausschalten der automatischen Relais-Ablage (ARS) "},
    {"cmdTrans", -1, " Click to turn on/off the transverter final frequency calculation ",
     " An-/Ausschalten der Transverter-Berechnung im VFO2-Display "},
    {"Command10", -1, " Click to turn on/off priority channel scanning ",
     "  An-/Ausschalten des Prioritäts-Kanal-Scanners "},
    {"TXon", 0, " Click to turn on transmitter (CAUTION!!!) ", " Sender auf TX schalten (VORSICHT!!!) "},
    {"TXoff", 1, " Click to turn off transmitter ", " Sender auf RX zurückschalten "},
    {"ProgExit", 0, " Click to reset the program after a communication-error ",
     " Neustart von FT847-Vantorel nach einem Kommunikationsfehler "},
    {"ProgExit", 1, " Click to exit the program ", " Beenden von FT847-Vantorel "},

    // Window launchers and view buttons.
    {"cmd1", 1, " Click to display the special memory banks ",
     " Umschalten auf die Ansicht der Spezial-Speicherdatenbanken "},
    {"cmd1", 2, " Click to start the clone window (memory transfer of the FT-847) ",
     " Öffnet das Startfenster für den Clone-Betrieb (Speicherübertragung des FT-847) "},
    {"cmd1", 3, " Click to start the visual scanner (bandscope) ",
     " Öffnet des Startfenster für den visuellen Suchlauf (Bandscope) "},
    {"cmd1", 4, " Click to start the telnet DX-cluster terminal ",
     " Öffnet das Startfenster für das Telnet DX-Cluster Terminal "},
    {"cmd1", 5, " Click to start the audio recorder ", " Öffnet das Startfenster für den Audio-Recorder "},
    {"cmd1", 6, " Click to start the doppler correction for satellite operation ",
     " Öffnet das Startfenster für die Doppler-Korrektur im Satellitenbetrieb "},
    {"cmd1", 7,
     " Doubleclick to automatically save a memory with offset, dcs, dec and enc to the MEM-S special memory bank ",
     " Mit einem Doppelklick automatisch die VFO1-Frequenz, Offset, DCS, DEC und ENC, in die MEM-S "
     "Spezial-Speicherdatenbank schreiben "},
    {"cmd1", 8, " Click to start the voice keyer and the 10 minute station identification ",
     " Öffnet das Startfenster für den Voice-Keyer und die 10-Minuten Stationskennung "},
    {"cmd1", 14, " Click to display the normal memory banks ",
     " Umschalten auf die Ansicht der normalen Speicherdatenbanken "},
    {"Command4", -1, " Click to start the memory scanner ", " Öffnet das Startfenster für den Speicher-Suchlauf "},
    {"VFOscan", -1, " Click to start the VFO scanner ", " Öffnet das Startfenster für den VFO-Suchlauf "},
    {"MEMSWITCH", 9, " Click to display standard memory channels ",
     " Umschalten auf die Ansicht für die standard-Speicherdatenbanken (160m - 70cm) "},
    {"CMEM", 13, " Click to display the broadcast and private memory channels ",
     " Umschalten auf die Ansicht für die Rundfunk- und Privat-Speicherdatenbanken "},
    {"SMEM", 15, " Click to display the satellite, crossband and beacon memory channels ",
     " Umschalten auf die Ansicht für die Satelliten-, Crossband- und Baken-Speicherdatenbanken "},
    {"RMEM", 0, " Click to display the repeater memory channels ",
     " Umschalten auf die Ansicht für die Relais-Speicherdatenbanken "},
    {"VFOSWITCH1", 17, " Click to turn off memory display and use vfo functions instead ",
     " Umschalten von Speicherdatenbankfunktionen auf normalen VFO-Betrieb "},
    {"STEP", 2, " Click to choose the tuning step of the kHz buttons ",
     " Auswahl der Schrittweite für die kHz-Schaltflächen "},
    {"logbook1", -1, " Click to display the logbook ", " Umschalten auf die Ansicht des Logbuchs "},
    {"Skeds1", -1, " Click to display the skedbook ", " Umschalten auf die Ansicht des Skedbuchs "},
    {"Command9", 0, kHomeEn, kHomeDe},
    {"Command9", 1, kHomeEn, kHomeDe},

    // Store buttons.
    {"EntMEM", -1, " Doubleclick to automatically save VFO1 to the memory bank of its band ",
     " Mit einem Doppelklick automatisch die VFO1-Frequenz in die Speicherdatenbank ihres Bandes schreiben "},
    {"EntMEMBC", -1, " Doubleclick to save VFO1 to the broadcast memory bank ",
     " Mit einem Doppelklick die VFO1-Frequenz in die Rundfunk-Speicherdatenbank schreiben "},
    {"EntMEMSat", -1,
     " Doubleclick to save a channel to the satellite memory bank. NOTE: Function is only working when satellite mode "
     "is activated ! ",
     "Mit einem Doppelklick automatisch die beiden VFO-Frequenzen in die Satelliten-Speicherdatenbank schreiben (Nur "
     "wenn Satelliten-Modus aktiv!) "},
    {"EnterLog", -1, " Doubleclick to write a new entry to the logbook ",
     " Mit einem Doppelklick einen neuen Eintrag in das Logbuch schreiben "},
    {"EntMEMpriv", -1, " Doubleclick to save VFO1 to the private memory bank ",
     " Mit einem Doppelklick die VFO1-Frequenz in die Privat-Speicherdatenbank schreiben "},
    {"EntMEMcross", -1, " Doubleclick to save both VFOs to the crossband memory bank ",
     " Mit einem Doppelklick die beiden VFO-Frequenzen in die Crossband-Speicherdatenbank schreiben "},
    {"EntmemREP", 0,
     " Doubleclick to automatically save a channel to the correct repeater memory bank. NOTE: Function is only working "
     "when a repeater offset is selected !!! ",
     " Mit einem Doppelklick automatisch die VFO1-Frequenz in eine Relais-Speicherdatenbank schreiben (Nur mit "
     "aktivierter Relais-Ablage) "},
    {"EnterSKED", -1, " Doubleclick to write a new entry to the skedbook ",
     " Mit einem Doppelklick einen neuen Eintrag in das Skedbuch schreiben "},
    {"EntMEMPriv2", -1, " Doubleclick to save VFO1 to the second private memory bank ",
     " Mit einem Doppelklick die VFO1-Frequenz in die zweite Privat-Speicherdatenbank schreiben "},
    {"EntMEMBeac", -1, " Doubleclick to save VFO1 to the beacon memory bank ",
     " Mit einem Doppelklick die VFO1-Frequenz in die Baken-Speicherdatenbank schreiben "},

    // Memory lists and grids.
    LIST("ListBC"),
    LIST("ListPRIV"),
    LIST("ListPRIV2"),
    LIST("ListREPhf"),
    LIST("ListREPvhf"),
    LIST("ListREPuhf"),
    {"ListSAT", -1, kSatListEn, kSatListDe},
    {"ListCROSS", -1, kSatListEn, kSatListDe},
    LIST("ListBEACON"),
    LIST("List160m"),
    LIST("List80m"),
    LIST("List40m"),
    LIST("List30m"),
    LIST("List20m"),
    LIST("List17m"),
    LIST("List15m"),
    LIST("List12m"),
    LIST("List10m"),
    LIST("List6m"),
    LIST("List2m"),
    LIST("List070m"),
    {"DataGrid1", -1,
     " You can edit each entry of the skedbook! Simply click on a field and type in your wanted changes! ",
     " Jedes Feld im Skedbuch ist editierbar! Klicken Sie auf ein Feld um darin zu schreiben! "},
    {"DataGrid2", -1,
     " You can edit each entry of the logbook! Simply click on a field and type in your wanted changes! ",
     " Jedes Feld im Logbuch ist editierbar! Klicken Sie auf ein Feld um darin zu schreiben! "},

    // Frequency entry and tuning.
    {"num", 0, kNumEn, kNumDe},
    {"num", 1, kNumEn, kNumDe},
    {"num", 2, kNumEn, kNumDe},
    {"num", 3, kNumEn, kNumDe},
    {"num", 4, kNumEn, kNumDe},
    {"num", 5, kNumEn, kNumDe},
    {"num", 6, kNumEn, kNumDe},
    {"num", 7, kNumEn, kNumDe},
    {"num", 8, kNumEn, kNumDe},
    {"num", 9, kNumEn, kNumDe},
    {"num", 10,
     " Click to take over this seperation-point to the VFO-display after you pressed the -ENTER VFOx- button ",
     " Übernehmen dieses Dezimalkommas in das VFO-display nachdem die Schaltfläche -ENTER VFOx- benutzt wurde "},
    {"numOK", -1,
     " Click to take over the previous by hand entered numbers as a new frequency to the VFOx (Format: 999.999.999) ",
     " Übernehmen der zuvor eingegebenen Nummernfolge in das VFO-display des FT-847 (Format: 999.999.999) "},
    {"entervfo1", -1,
     " Click to edit the VFO1 frquency by hand (use the keypad like numbers and push ok to end (use two seperation "
     "points!!!) ",
     " Handeingabe der Frequenz für VFO1 (Klicken Sie auf die Zahlen (Achtung: 2 Dezimalkommas einfügen) und schließen "
     "die Eingabe mit dem OK-Button ab) "},
    {"entervfo2", -1,
     " Click to edit the VFO2 frquency by hand (use the keypad like numbers and push ok to end (use two seperation "
     "points!!!) ",
     " Handeingabe der Frequenz für VFO2 (Klicken Sie auf die Zahlen (Achtung: 2 Dezimalkommas einfügen) und schließen "
     "die Eingabe mit dem OK-Button ab) "},
    {"MHZvfo1down", 0, " Click to tune VFO1 one MHz down ", " VFO1 um ein MHz abwärts stimmen "},
    {"MHZvfo1up", 0, " Click to tune VFO1 one MHz up ", " VFO1 um ein MHz aufwärts stimmen "},
    {"MHZvfo1down", 1, " Click to tune VFO2 one MHz down ", " VFO2 um ein MHz abwärts stimmen "},
    {"MHZvfo1up", 1, " Click to tune VFO2 one MHz up ", " VFO2 um ein MHz aufwärts stimmen "},
    {"KHZvfo1down", 0, " Click to tune VFO1 one kHz-step down ", " VFO1 um einen kHz-Schritt abwärts stimmen "},
    {"KHZvfo1up", 0, " Click to tune VFO1 one kHz-step up ", " VFO1 um einen kHz-Schritt aufwärts stimmen "},
    {"KHZvfo1down", 1, " Click to tune VFO2 one kHz-step down ", " VFO2 um einen kHz-Schritt abwärts stimmen "},
    {"KHZvfo1up", 1, " Click to tune VFO2 one kHz-step up ", " VFO2 um einen kHz-Schritt aufwärts stimmen "},
    {"HZVFO1down", 0, " Click to tune VFO1 one Hz-step down ", " VFO1 um einen Hz-Schritt abwärts stimmen "},
    {"HZVFO1up", 0, " Click to tune VFO1 one Hz-step up ", " VFO1 um einen Hz-Schritt aufwärts stimmen "},
    {"HZVFO1down", 1, " Click to tune VFO2 one Hz-step down ", " VFO2 um einen Hz-Schritt abwärts stimmen "},
    {"HZVFO1up", 1, " Click to tune VFO2 one Hz-step up ", " VFO2 um einen Hz-Schritt aufwärts stimmen "},
    {"fast1", 0, " Click to turn on fast continuous tuning ", " Umschalten auf schnelle kontinuierliche Frequenzwahl "},
    {"slow1", 0, " Click to turn off fast continuous tuning ",
     " Umschalten auf langsamere vom Mausklick abhängige Frequenzwahl "},
    HOME("160", "160m"),
    HOME("80", "80m"),
    HOME("40", "40m"),
    HOME("30", "30m"),
    HOME("20", "20m"),
    HOME("17", "17m"),
    HOME("15", "15m"),
    HOME("12", "12m"),
    HOME("10", "10m"),
    HOME("6", "6m"),
    HOME("2", "2m"),
    HOME("70", "70cm"),
    {"BandVfo1Down", -1, " Click to put VFO1 to the next lower band ", " VFO1 auf das nächstniedrigere Band schalten "},
    {"BandVfo1Up", -1, " Click to put VFO1 to the next higher band ", " VFO1 auf das nächsthöhere Band schalten "},
    {"BandVfo2down", -1, " Click to put VFO2 to the next lower band ", " VFO2 auf das nächstniedrigere Band schalten "},
    {"BandVfo2Up", -1, " Click to put VFO2 to the next higher band ", " VFO2 auf das nächsthöhere Band schalten "},
    {"AB", 2, " Click to copy the VFO1 frequency to VFO2 ", " Übernehmen der VFO1-Frequenz nach VFO2 "},
    {"BA", 3, " Click to copy the VFO2 frequency to VFO1 ", " Übernehmen der VFO2-Frequenz nach VFO1 "},
    {"AoB", 0, " Click to exchange the frequencies of VFO1 and VFO2 ",
     " Vertauschen der Frequenzen von VFO1 und VFO2 "},

    // Mode buttons.
    {"cw1", 0, " Click to turn on CW mode for VFO1 ", " Umschalten auf CW-Betrieb für VFO1 "},
    {"cwn1", 1, " Click to turn on CW narrow mode for VFO1 ", " Umschalten auf CW-Schmal-Betrieb für VFO1 "},
    {"CWr1", 0, " Click to turn on CW reverse mode for VFO1 ", " Umschalten auf CW-Revers-Betrieb für VFO1 "},
    {"cwnr1", 1, " Click to turn on CW reverse narrow mode for VFO1 ",
     " Umschalten auf CW-Revers-Schmal-Betrieb für VFO1 "},
    {"FM1", 0, " Click to turn on FM mode for VFO1 ", " Umschalten auf FM-Betrieb für VFO1 "},
    {"fmnar1", 1, " Click to turn on FM narrow mode for VFO1 ", " Umschalten auf FM-Schmal-Betrieb für VFO1 "},
    {"AM1", 0, " Click to turn on AM mode for VFO1 ", " Umschalten auf AM-Betrieb für VFO1 "},
    {"amnar1", 1, " Click to turn on AM narrow mode for VFO1 ", " Umschalten auf AM-Schmal-Betrieb für VFO1 "},
    {"LSB1", 0, " Click to turn on LSB mode for VFO1 ", " Umschalten auf LSB-Betrieb für VFO1 "},
    {"USB1", 0, " Click to turn on USB mode for VFO1 ", " Umschalten auf USB-Betrieb für VFO1 "},
    {"VFObCW", 1, " Click to turn on CW mode for VFO2 ", " Umschalten auf CW-Betrieb für VFO2 "},
    {"VFObCWn", 0, " Click to turn on CW narrow mode for VFO2 ", " Umschalten auf CW-Schmal-Betrieb für VFO2 "},
    {"VFObCWr", 1, " Click to turn on CW reverse mode for VFO2 ", " Umschalten auf CW-Revers-Betrieb für VFO2 "},
    {"VFObCWrN", 0, " Click to turn on CW reverse narrow mode for VFO2 ",
     " Umschalten auf CW-Revers-Schmal-Betrieb für VFO2 "},
    {"VFObFM", 1, " Click to turn on FM mode for VFO2 ", " Umschalten auf FM-Betrieb für VFO2 "},
    {"VFObFMN", 0, " Click to turn on FM narrow mode for VFO2 ", " Umschalten auf FM-Schmal-Betrieb für VFO2 "},
    {"VFObAM", 1, " Click to turn on AM mode for VFO2 ", " Umschalten auf AM-Betrieb für VFO2 "},
    {"VFObAMN", 0, " Click to turn on AM narrow mode for VFO2 ", " Umschalten auf AM-Schmal-Betrieb für VFO2 "},
    {"VFObLSB", 1, " Click to turn on LSB mode for VFO2 ", " Umschalten auf LSB-Betrieb für VFO2 "},
    {"VFObUSB", 1, " Click to turn on USB mode for VFO2 ", " Umschalten auf USB-Betrieb für VFO2 "},

    // Tone, code, repeater and tracking buttons.
    {"ENC1", 0, " Click to turn on the CTCSS encoder for VFO1 ", " Anschalten des CTCSS-Codierers (ENC) für VFO1 "},
    {"ENCoff", 0, " Click to turn off the CTCSS encoder for VFO1 ", " Abschalten des CTCSS-Codierers (ENC) für VFO1 "},
    {"ENCMinusbut1", 0, kCtcssDown1En, kCtcssDown1De},
    {"ENCPlusbut1", 0, kCtcssUp1En, kCtcssUp1De},
    {"ENC1", 1, " Click to turn on the CTCSS encoder for VFO2 ", " Anschalten des CTCSS-Codierers (ENC) für VFO2 "},
    {"ENCoff", 1, " Click to turn off the CTCSS encoder for VFO2 ", " Abschalten des CTCSS-Codierers (ENC) für VFO2 "},
    {"ENCMinusbut1", 1, kCtcssDown2En, kCtcssDown2De},
    {"ENCPlusbut1", 1, kCtcssUp2En, kCtcssUp2De},
    {"DEC1", 0, " Click to turn on the CTCSS decoder for VFO1 ", " Anschalten des CTCSS-Decodierers (DEC) für VFO1 "},
    {"DECoff", 0, " Click to turn off the CTCSS decoder for VFO1 ",
     " Abschalten des CTCSS-Decodierers (DEC) für VFO1 "},
    {"DECMinusbut1", 0, kCtcssDown1En, kCtcssDown1De},
    {"DECPlusbut1", 0, kCtcssUp1En, kCtcssUp1De},
    {"DEC1", 1, " Click to turn on the CTCSS decoder for VFO2 ", " Anschalten des CTCSS-Decodierers (DEC) für VFO2 "},
    {"DECoff", 1, " Click to turn off the CTCSS decoder for VFO2 ",
     " Abschalten des CTCSS-Decodierers (DEC) für VFO2 "},
    {"DECMinusbut1", 1, kCtcssDown2En, kCtcssDown2De},
    {"DECPlusbut1", 1, kCtcssUp2En, kCtcssUp2De},
    {"DCS1", 0, " Click to turn on the digital coded squelch for VFO1 ",
     " Anschalten des Digital Code Squelch-Codierers (DCS) für VFO1 "},
    {"Toneoff1", 0, " Click to turn off every tone and code for VFO1 ", " Abschalten aller Töne und Codes für VFO1 "},
    {"DCSMinusbut1", 0, " Click to choose between different DCS-codes for VFO1 (downward) ",
     " Schrittweise Änderung der DCS-Codes für VFO1 (abwärts) "},
    {"DCSPlusbut1", 0, " Click to choose between different DCS-codes for VFO1 (upward) ",
     " Schrittweise Änderung der DCS-Codes für VFO1 (aufwärts) "},
    {"DCS1", 1, " Click to turn on the digital coded squelch for VFO2 ",
     " Anschalten des Digital Code Squelch-Codierers (DCS) für VFO2 "},
    {"Toneoff1", 1, " Click to turn off every tone and code for VFO2 ", " Abschalten aller Töne und Codes für VFO2 "},
    {"DCSMinusbut1", 1, " Click to choose between different DCS-codes for VFO2 (downward) ",
     " Schrittweise Änderung der DCS-Codes für VFO2 (abwärts) "},
    {"DCSPlusbut1", 1, " Click to choose between different DCS-codes for VFO2 (upward) ",
     " Schrittweise Änderung der DCS-Codes für VFO2 (aufwärts) "},
    {"RPT1", 0, " Click to turn on the repeater offset for VFO1 ", " Anschalten der Relais-Ablage für VFO1 "},
    {"Rptoff1", 0, " Click to turn off the repeater offset for VFO1 ", " Abschalten der Relais-Ablage für VFO1 "},
    {"RPTMinusbut1", 0, " Click to choose the minus repeater shift for VFO1 ",
     " Auswahl der Minus-Relais-Ablage für VFO1 "},
    {"RPTPlusbut1", 0, " Click to choose the plus repeater shift for VFO1 ",
     " Auswahl der Plus-Relais-Ablage für VFO1 "},
    {"RPT1", 1, " Click to turn on the *VIRTUAL* repeater offset for VFO2 (only crossband-function) ",
     " Anschalten der Relais-Ablage für VFO2 "},
    {"Rptoff1", 1, " Click to turn off the repeater offset for VFO2 ", " Abschalten der Relais-Ablage für VFO2 "},
    {"RPTMinusbut1", 1, " Click to choose the minus repeater shift for VFO2 ",
     " Auswahl der Minus-Relais-Ablage für VFO2 "},
    {"RPTPlusbut1", 1, " Click to choose the plus repeater shift for VFO2 ",
     " Auswahl der Plus-Relais-Ablage für VFO2 "},
    {"NORpic", 0, " Click to turn off the reverse function ", " Abschalten der Reverse-Funktion "},
    {"REV", 1, " Click to turn on the reverse function (listen on the input of the repeater) ",
     " Anschalten der Reverse-Funktion (Abhören der Relais-Eingabe) "},
    {"TCKN", 10, " Click to turn on normal satellite tracking (VFO2 follows VFO1) ",
     " Anschalten der normalen Satelliten-Nachführung (VFO2 folgt VFO1) "},
    {"TCKR", 11, " Click to turn on reverse satellite tracking (VFO2 moves against VFO1) ",
     " Anschalten der reversen Satelliten-Nachführung (VFO2 läuft gegen VFO1) "},
    {"TCKoff", 12, " Click to turn off satellite tracking ", " Abschalten der Satelliten-Nachführung "},

    // Displays, meters, clocks and other controls.
    {"DISPLAY1", -1, " VFO1 frequency display ", " Frequenzanzeige des VFO1 "},
    {"DISPLAY2", -1, " VFO2 frequency display ", " Frequenzanzeige des VFO2 "},
    {"TDISPLAY", 0, kTransEn, kTransDe},
    {"TDISPLAY", 1, kTransEn, kTransDe},
    {"smeter", -1, " S-meter ", " S-Meter Anzeige "},
    {"digsmeter", -1, " Digital S-meter reading ", " Digitale S-Meter Anzeige "},
    {"pometer", -1, " TX POWER/ALC meter ", " Power/ALC-Meter Anzeige "},
    {"discmeter", -1, " Discriminator meter (centre of an FM signal) ",
     " Diskriminator-Anzeige (Mitte eines FM-Signals) "},
    {"Uhr1", -1, " Local time display ", " Zeigt die Ortszeit "},
    {"Uhr2", -1, " UTC time display ", " Zeigt die Uhrzeit in UTC "},
    {"Command1", -1, " Click to move the UTC offset one hour up ", " Erhöht die UTC-Zeitverschiebung um eine Stunde "},
    {"Command2", -1, " Click to move the UTC offset one hour down ",
     " Verringert die UTC-Zeitverschiebung um eine Stunde "},
    {"slider1", -1, " Click to set the switching speed of the crossband-repeater ",
     " Verändert die Umschaltgeschwindigkeit des Crossband-Repeaters "},
    {"Picture1", -1, " Please visit the FT847-Vantorel homepage for the latest infos and updates ! ",
     " Bitte besuchen Sie die FT847-Vantorel-Homepage, um mehr über neue Updates zu erfahren ! "},

    // Indicator labels.
    LAMP("REVersepic", "the reverse function", "die Reverse-Funktion"),
    LAMP("Minus1", "a minus repeater shift of VFO1", "eine Minus-Relais-Ablage des VFO1"),
    LAMP("RPTpic1", "the repeater offset of VFO1", "die Relais-Ablage des VFO1"),
    LAMP("Plus1", "a plus repeater shift of VFO1", "eine Plus-Relais-Ablage des VFO1"),
    LAMP("FASTTUNE1", "fast continuous tuning", "die schnelle kontinuierliche Frequenzwahl"),
    LAMP("crosspic1", "the crossband-repeater", "den Crossband-Repeater"),
    LAMP("satpic1", "the satellite mode", "den Satelliten-Modus"),
    LAMP("Minus2", "a minus repeater shift of VFO2", "eine Minus-Relais-Ablage des VFO2"),
    LAMP("RptPic2", "the repeater offset of VFO2", "die Relais-Ablage des VFO2"),
    LAMP("Plus2", "a plus repeater shift of VFO2", "eine Plus-Relais-Ablage des VFO2"),
    LAMP("com1pic", "the serial port of the CAT communication", "die serielle Schnittstelle der CAT-Kommunikation"),
    LAMP("catpic1", "an active CAT communication", "eine aktive CAT-Kommunikation"),
    {"BUSYpic1", -1, " Indicator for an opened squelch / received signal ",
     " Indikator für eine geöffnete Rauschsperre / Squelch "},
    {"SplitPic", 0, " Indicator for the transverter display of VFO1 ",
     " Indikator für die Transverter-Anzeige des VFO1 "},
    {"SplitPic", 1, " Indicator for the transverter display of VFO2 ",
     " Indikator für die Transverter-Anzeige des VFO2 "},
    LAMP("sat_pic1", "VFO2 in use (satellite mode or crossband-repeater)",
         "einen benutzten VFO2 (Satelliten-Modus oder Crossband-Repeater)"),
    LAMP("TXPIC1", "the transmitter on air", "einen aktiven Sender (TX)"),
    LAMP("RECPIC1", "a running audio recording", "eine laufende Audio-Aufnahme"),
    LAMP("lsb1pic", "LSB mode of VFO1", "LSB-Betrieb des VFO1"),
    LAMP("usb1pic", "USB mode of VFO1", "USB-Betrieb des VFO1"),
    LAMP("cw1pic", "CW mode of VFO1", "CW-Betrieb des VFO1"),
    LAMP("AM1pic", "AM mode of VFO1", "AM-Betrieb des VFO1"),
    LAMP("FM1pic", "FM mode of VFO1", "FM-Betrieb des VFO1"),
    LAMP("NAR1", "the narrow filter of VFO1", "das Schmal-Filter des VFO1"),
    {"rxtx", -1, " Indicator for the way rx-tx acts ",
     " Indikator welcher VFO die TX- bzw. die RX-Funktionen übernimmt (Nur Satelliten-Modus) "},
    LAMP("lsb2pic", "LSB mode of VFO2", "LSB-Betrieb des VFO2"),
    LAMP("usb2pic", "USB mode of VFO2", "USB-Betrieb des VFO2"),
    LAMP("cw2pic", "CW mode of VFO2", "CW-Betrieb des VFO2"),
    LAMP("AM2pic", "AM mode of VFO2", "AM-Betrieb des VFO2"),
    LAMP("fm2pic", "FM mode of VFO2", "FM-Betrieb des VFO2"),
    LAMP("NAR2", "the narrow filter of VFO2", "das Schmal-Filter des VFO2"),
    LAMP("skip1pic", "a memory channel marked to be skipped", "einen zum Überspringen markierten Speicherkanal"),
    LAMP("DCSpic1", "the DCS of VFO1", "den DCS des VFO1"),
    LAMP("DCSnum", "the DCS code of VFO1", "den DCS-Code des VFO1"),
    LAMP("DECpic1", "the CTCSS decoder of VFO1", "den CTCSS-Decodierer des VFO1"),
    LAMP("DECnum", "the CTCSS decoder tone of VFO1", "den CTCSS-Decodierer-Ton des VFO1"),
    LAMP("ENCpic1", "the CTCSS encoder of VFO1", "den CTCSS-Codierer des VFO1"),
    LAMP("ENCnum", "the CTCSS encoder tone of VFO1", "den CTCSS-Codierer-Ton des VFO1"),
    LAMP("TCKrevPIC", "reverse satellite tracking", "die reverse Satelliten-Nachführung"),
    LAMP("TCKnorPIC", "normal satellite tracking", "die normale Satelliten-Nachführung"),
    LAMP("DCSpic2", "the DCS of VFO2", "den DCS des VFO2"),
    LAMP("DCSnum2", "the DCS code of VFO2", "den DCS-Code des VFO2"),
    LAMP("DECpic2", "the CTCSS decoder of VFO2", "den CTCSS-Decodierer des VFO2"),
    LAMP("DECnum2", "the CTCSS decoder tone of VFO2", "den CTCSS-Decodierer-Ton des VFO2"),
    LAMP("ENCpic2", "the CTCSS encoder of VFO2", "den CTCSS-Codierer des VFO2"),
    LAMP("ENCnum2", "the CTCSS encoder tone of VFO2", "den CTCSS-Codierer-Ton des VFO2"),
    {"Label6", 0, " Indicator for the doppler correction ", " Indikator für die Doppler-Korrektur "},
    {"Label6", 1, " Indicator for voice-announcements ", " Indikator für eine aktivierte Sprachausgabe "},
    {"Label6", 2, " Indicator for priority channel scanning ", " Indikator für den Prioritäts-Kanal-Scanner "},
    LAMP("VFOpic", "the VFO mode", "den VFO-Betrieb"),
    LAMP("ScanPic", "a running scanner", "einen laufenden Suchlauf"),
    LAMP("MEMPIC1", "the memory mode", "den Speicher-Betrieb"),
    LAMP("STEPpic", "the tuning step of the kHz buttons", "die Schrittweite der kHz-Schaltflächen"),
    LAMP("ARSpic", "automatic repeater shift (ARS)", "die automatische Relais-Ablage (ARS)"),
};

#undef HOME
#undef LIST
#undef LAMP

}  // namespace

// The span views the constant table itself, without a copy. The table has static storage, so the
// span and the text pointers in its rows stay valid for the whole run, and a caller may keep them.
// The length comes from the array, so a new row needs no count changed elsewhere. Rows come in
// table order, which groups controls by purpose and is not sorted by name; a lookup has to compare
// both name and index.
std::span<const TooltipRow> tooltipTable() { return kTable; }

// Gives a lone control its bare name and a member of a group its name with the index in brackets:
// {"ARS", -1} becomes "ARS" and {"cmd1", 7} becomes "cmd1(7)". Rows that share a name but differ
// in index thus get different strings.
QString tooltipRowName(const TooltipRow &row)
{
    // Latin-1 is enough here because the control names in the table are plain ASCII; the tooltip
    // texts are not and go through fromUtf8 in text().
    const QString name = QLatin1String(row.name);
    // The test is for below zero, not for zero, since 0 is a real index: {"voice", 0} has to
    // become "voice(0)". The arguments are filled in one after the other, so a name containing a
    // percent sign and a digit would be taken for a place marker by the second call. The names in
    // the table have none.
    return row.index < 0 ? name : QStringLiteral("%1(%2)").arg(name).arg(row.index);
}

// Only stores the two functions; neither is called here and no signal goes out. The language
// function is asked later, at switch-on and in languageChosen(), so it can follow a setting that
// changes during the run. Either function may be empty: a missing language function counts as
// stored value 0, and a missing hint function means no hint is given.
TooltipSwitch::TooltipSwitch(StoredLanguage language, Hint speakHint, QObject *parent)
    : QObject(parent), m_storedLanguage(std::move(language)), m_hint(std::move(speakHint))
{ }

// The text a control should show at this moment, made from the switch state and the language taken
// over last. It reads members only and does not ask for the stored language, so a newly stored
// choice has no effect here until languageChosen() or a switch-on has taken it over. The result is
// a fresh string on each call and does not refer to the row.
QString TooltipSwitch::text(const TooltipRow &row) const
{
    // While the tips are off, each row gives an empty string. A listener can therefore treat
    // switching on, switching off and a change of language alike: on tooltipsChanged() it sets
    // whatever text() returns, and in the off state that clears the old tips. It needs no check of
    // the state of its own.
    if (!m_on)
        return QString();
    // English is the fallback: any language value other than German selects it. A third language
    // would need its own text in each row as well as a further case here. fromUtf8 turns the two
    // bytes of an umlaut back into one character, which a Latin-1 conversion would show as two.
    return QString::fromUtf8(m_language == Language::German ? row.german : row.english);
}

// To be called after the user's language choice has been stored, because the new value is read
// through the stored-language function and not passed in. It updates the shown texts without
// touching the on/off state, the button caption or the stored tooltip status, and unlike press()
// it gives no hint and opens no box.
void TooltipSwitch::languageChosen()
{
    // Nothing is lost by ignoring the change while the tips are off: text() returns empty strings
    // then whatever the language, and press() reads the stored language again when it switches on.
    // m_language may therefore be out of date in the off state.
    if (!m_on)
        return;
    // With no language function set, 0 goes to languageOf(), the same fallback as in press(). Both
    // places have to agree, or switching on and choosing a language could lead to different texts
    // for the same setting.
    const Language chosen = languageOf(m_storedLanguage ? m_storedLanguage() : 0);
    // The languages are compared after languageOf() and not as stored numbers. If two stored
    // values stand for the same language, or the same one is chosen again, no signal goes out and
    // the listeners are spared setting all texts anew.
    if (chosen == m_language)
        return;
    // The member has to change before the signal: a directly connected listener calls text() from
    // inside the emit and would otherwise fetch the texts in the previous language.
    m_language = chosen;
    emit tooltipsChanged();
}

// Flips the state and tells everyone concerned. Both directions take the same steps: change the
// flag, announce the caption, store the status, announce the texts, give the hint and open the
// box. Switching on also takes over the stored language before the texts are announced. The flag
// comes first because text() depends on it, and the box comes last, so that state, stored status
// and signals are settled by the time it opens.
void TooltipSwitch::press()
{
    // Both directions write through this helper, so the place and key of the setting stand in one
    // spot and cannot drift apart. The status is saved as the words "on" and "off", not as a
    // number or a boolean, and code that reads it back has to expect these words. The result of
    // the save is not looked at here, so the switch goes on in the same way whatever it was.
    const auto store = [](const char *value) {
        SettingsStore::save(QStringLiteral("Vantorel"), QStringLiteral("operation"), QStringLiteral("tooltipstatus"),
                            QLatin1String(value));
    };
    // The hint function is optional, and checking it here spares both branches the test; calling
    // an empty std::function would throw. The Latin-1 conversion suits the two ASCII texts passed
    // below. A hint with umlauts would need fromUtf8, as in text().
    const auto hint = [this](const char *text) {
        if (m_hint)
            m_hint(QLatin1String(text));
    };
    // The branch is chosen by the state before the press. It is entered with the tips on and has
    // to leave through its own return, because the switch-on steps follow without an else.
    if (m_on) {
        m_on = false;
        // caption() is asked after the flag has changed, so it is evaluated in the new state. The
        // signal carries the finished string and a listener need not call back for it.
        emit captionChanged(caption());
        store("off");
        // Sent after m_on is false, so that a listener which now asks text() for each row gets
        // empty strings and clears the tips. Sent before the change, it would set the old texts
        // once more and they would stay.
        emit tooltipsChanged();
        hint("tooltip text offf");
        // The notice comes after the saving and both signals. If the box holds up this function
        // until it is closed, the tips are already gone and the status is already stored.
        msgBox(QStringLiteral("Tooltips turned off !"), MsgIcon::Information);
        // Without this return the code would run on into the switch-on steps, set m_on back to
        // true and store "on" over the "off" just written.
        return;
    }
    // From here on the tips were off. The flag is set before the first signal, as in the other
    // branch, so text() gives real texts from now on.
    m_on = true;
    // Listeners should use this signal for the caption only. The language has not been read again
    // at this point, so text() may still answer in the one used before; the texts are announced
    // separately further down.
    emit captionChanged(caption());
    store("on");
    // The language is read afresh at each switch-on, because languageChosen() ignores changes made
    // while the tips were off. If the user went from English to German in that time, this line is
    // what brings the German texts in. It has to stay ahead of tooltipsChanged(), which makes
    // listeners fetch them. Unlike languageChosen() it does not compare with the old value, since
    // the texts have to be set again after an off state in any case.
    m_language = languageOf(m_storedLanguage ? m_storedLanguage() : 0);
    // Emitted once both m_on and m_language hold their new values, the two things text() depends
    // on.
    emit tooltipsChanged();
    hint("tooltip text onn");
    // The notice follows the language read a few steps above, so it matches the tips the user is
    // about to see. As in text(), anything but German gets the English wording.
    if (m_language == Language::German)
        msgBox(QStringLiteral("Tooltips aktiviert ! \r\nBitte bewegen Sie Ihre Maus auf eine Schaltfläche und warten "
                              "für eine Funktionsbeschreibung !"),
               MsgIcon::Information);
    else
        msgBox(QStringLiteral(" Tooltips turned on ! Move your mouse to a button and wait for a description !"),
               MsgIcon::Information);
}

}  // namespace pelorin::accessories
