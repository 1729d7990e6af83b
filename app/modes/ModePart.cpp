/*
 * Drives the mode buttons of two VFOs from one table of ten modes. A row index ties everything
 * together: it selects the table entry, the button within its VFO and the words spoken. Clicks,
 * the named click handlers and stored mode texts all meet in one press function, which hands the
 * table row to the handler of VFO1 or VFO2. Speech runs apart from this, from mouse releases
 * caught by an event filter, so a mode chosen by text is not announced here.
 */
#include "modes/ModePart.h"

#include "core/CatFrame.h"
#include "windows/Controls.h"
#include "windows/Station.h"
#include "windows/VfoDisplays.h"

#include <QEvent>
#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QStringList>

#include <initializer_list>
#include <optional>

namespace pelorin {

namespace {

// Row indexes of ModeTable.
enum Row { RowLsb, RowUsb, RowCw, RowCwr, RowAm, RowFm, RowCwn, RowCwrn, RowAmn, RowFmn };

// The order must match the Row enum and the button lists in the constructor, since all of them are
// used as indexes into this table. Narrow modes carry the byte of the wide mode with the top bit
// set, as 0x02 for CW and 0x82 for CW n. Each stored text also stands in kTextRows under the same
// row, so a mode kept as text finds its way back: CWr n stores "CW-", which leads to RowCwrn.
const std::array<ModeRow, 10> kModeRows = {{
    {0x00, "LSB1", "VFObLSB", "LSB", "LSB", "LSB", LampLsb, 4, 22, "MODE,  L S B  ", "MODE,  L  S  B "},
    {0x01, "USB1", "VFObUSB", "USB", "USB", "USB", LampUsb, 5, 23, "MODE,  U  S  B ", "MODE,  U  S  B "},
    {0x02, "cw1", "VFObCW", "CW", "CW", "CW", LampCw, 6, 24, "MODE,  C  W ", "MODE,  C W "},
    {0x03, "CWr1", "VFObCWr", "CW r", "CWR", "CWR", LampCw | LampLsb, 9, 27, "mode, reverse  C  W ",
     "MODE,  reverse C W "},
    {0x04, "AM1", "VFObAM", "AM", "AM", "AM", LampAm, 7, 25, "MODE,  a. M  ", "MODE,  A M "},
    {0x08, "FM1", "VFObFM", "FM", "FM", "FM", LampFm, 10, 28, "MODE,  F  M  ", "MODE,  F M "},
    {0x82, "cwn1", "VFObCWn", "CW n", "CWN", "CWN", LampCw | LampNar, 6, 31, "mode, narrow  C  W ",
     "MODE,  narrow C W "},
    {0x83, "cwnr1", "VFObCWrN", "CWr n", "CW-", "CWRN", LampCw | LampLsb | LampNar, 12, 30,
     "mode, narrow reverse C  W ", "MODE,  narrow reverse C W "},
    {0x84, "amnar1", "VFObAMN", "AM n", "AMN", "AMN", LampAm | LampNar, 8, 26, "MODE,  narrow A M ",
     "MODE,  narrow A M "},
    {0x88, "fmnar1", "VFObFMN", "FM n", "FMN", "FMN", LampFm | LampNar, 11, 29, "MODE, narrow  F  M  ",
     "MODE, narrow F M "},
}};

// The mode text table, tested top to bottom; each text must match exactly (case and blanks).
// kByDisplay: USB at or above 10 MHz on the VFO's display, LSB below.
constexpr int kByDisplay = -1;
// The row is a Row index or kByDisplay, which must be resolved to a real row before it is used as
// an index.
struct TextRow {
    std::initializer_list<const char *> texts;
    int row;
};
// Several texts lead to a mode of another name: "PR" selects FM and "RTT" selects USB. Mixed case
// such as "Usb" matches nothing.
const TextRow kTextRows[] = {
    {{"am ", "AM ", " am", " AM", "am", "AM"}, RowAm},
    {{"amn", "AMN"}, RowAmn},
    {{"fm ", "FM ", " fm", " FM", "fm", "FM"}, RowFm},
    {{"fmn", "FMN"}, RowFmn},
    {{"cw ", "CW ", " cw", " CW", "cw", "CW"}, RowCw},
    {{"cwr", "CWR"}, RowCwr},
    {{"cw-", "CW-"}, RowCwrn},
    {{"cwn", "CWN"}, RowCwn},
    {{"pr ", "PR ", " pr", " PR", "pr", "PR"}, RowFm},
    {{"lsb", "LSB"}, RowLsb},
    {{"usb", "USB"}, RowUsb},
    {{"rtt", "RTT"}, RowUsb},
    {{"amt", "AMT", "pac", "PAC"}, kByDisplay},
};

// An empty result means the text is in no row. That differs from kByDisplay (-1), which is a match
// whose sideband is still open.
std::optional<int> textRow(const QString &text)
{
    for (const TextRow &t : kTextRows)
        for (const char *accepted : t.texts)
            if (text == QLatin1String(accepted))
                return t.row;
    return std::nullopt;
}

constexpr qlonglong kSidebandSplitHz = 10'000'000;

}  // namespace

const std::array<ModeRow, 10> &ModeTable::rows() { return kModeRows; }

// True also for "AMT" and "PAC", although recalling them presses nothing while the VFO's frequency
// is unknown.
bool ModeTable::knownText(const QString &text) { return textRow(text).has_value(); }

QString ModeTable::textsToType()
{
    QStringList texts;
    // Of the accepted spellings only those without outer blanks and lower-case letters are listed:
    // of the six for AM, just "AM" remains. "CW-" passes, as its hyphen has no case.
    for (const TextRow &t : kTextRows)
        for (const char *accepted : t.texts)
            if (QLatin1String(accepted) == QLatin1String(accepted).trimmed() &&
                QString::fromLatin1(accepted) == QString::fromLatin1(accepted).toUpper())
                texts.push_back(QLatin1String(accepted));
    return texts.join(QStringLiteral(", "));
}

const ModeRow *ModeTable::forByte(int modeByte)
{
    // The comparison is made as int, so -1 stays -1 and cannot match a byte such as 0x88. The
    // pointer returned leads into the static table and stays valid.
    for (const ModeRow &r : kModeRows)
        if (int(r.byte) == modeByte)
            return &r;
    return nullptr;
}

ModePart::ModePart(Station &station, VfoDisplays &displays, QWidget *discmeter, KeptModes &kept, QWidget *area)
    : QObject(station.mainWidget()),
      m_station(station),
      m_radio(station.radio()),
      m_toneLamps(station.toneLamps()),
      m_displays(displays),
      m_discmeter(discmeter),
      m_kept(kept)
{
    // Addresses of the public button members in table order, so that the loop below can fill them
    // by index. A new mode needs its place here, in the Row enum and in the table alike.
    QPushButton **named[2][10] = {
        {&LSB1, &USB1, &cw1, &CWr1, &AM1, &FM1, &cwn1, &cwnr1, &amnar1, &fmnar1},
        {&VFObLSB, &VFObUSB, &VFObCW, &VFObCWr, &VFObAM, &VFObFM, &VFObCWn, &VFObCWrN, &VFObAMN, &VFObFMN},
    };
    for (int vfo = 0; vfo < 2; ++vfo) {
        const int x0 = vfo == 0 ? 0 : 428;
        auto *caption = new QLabel(vfo == 0 ? QStringLiteral("VFO1") : QStringLiteral("VFO2"), area);
        caption->setGeometry(x0, 6, 34, 18);
        QFont f = caption->font();
        f.setPointSizeF(7);
        f.setBold(true);
        caption->setFont(f);
        for (int i = 0; i < 10; ++i) {
            const ModeRow &row = kModeRows[i];
            // Buttons stand 38 pixels apart and are 37 wide. The tenth of VFO1 starts at 0 + 36 +
            // 9 * 38 = 378 and ends before 428, where the VFO2 group begins.
            QPushButton *b = designButton(area, QLatin1String(vfo == 0 ? row.button1 : row.button2),
                                          QLatin1String(row.caption), QRect(x0 + 36 + i * 38, 2, 37, 26));
            // The VFO and row are captured by value, because the loop variables are gone when the
            // click comes.
            connect(b, &QPushButton::clicked, this, [this, vfo, i] { press(vfo, i); });
            b->installEventFilter(this);
            *named[vfo][i] = b;
            // The position in this list must equal the row index, since the event filter speaks
            // the row at the position where it finds the button.
            buttons[vfo].push_back(b);
        }
    }
}

// ---- Click handlers ---------------------------------------------------------------------------------

void ModePart::press(int vfo, int row)
{
    // Calls the mode handler directly and not the button's click, so no clicked signal is emitted.
    // The row is not range-checked and must be 0 to 9.
    if (vfo == 0)
        vfo1ModeClick(kModeRows[row]);
    else
        vfo2ModeClick(kModeRows[row]);
}

// The named handlers fix the VFO and row and ignore their argument. The buttons' own clicks do not
// pass through them but call press directly.
void ModePart::LSB1_Click(int) { press(0, RowLsb); }
void ModePart::USB1_Click(int) { press(0, RowUsb); }
void ModePart::cw1_Click(int) { press(0, RowCw); }
void ModePart::CWr1_Click(int) { press(0, RowCwr); }
void ModePart::AM1_Click(int) { press(0, RowAm); }
void ModePart::FM1_Click(int) { press(0, RowFm); }
void ModePart::cwn1_Click(int) { press(0, RowCwn); }
void ModePart::cwnr1_Click(int) { press(0, RowCwrn); }
void ModePart::amnar1_Click(int) { press(0, RowAmn); }
void ModePart::fmnar1_Click(int) { press(0, RowFmn); }

void ModePart::VFObLSB_Click(int) { press(1, RowLsb); }
void ModePart::VFObUSB_Click(int) { press(1, RowUsb); }
void ModePart::VFObCW_Click(int) { press(1, RowCw); }
void ModePart::VFObCWr_Click(int) { press(1, RowCwr); }
void ModePart::VFObAM_Click(int) { press(1, RowAm); }
void ModePart::VFObFM_Click(int) { press(1, RowFm); }
void ModePart::VFObCWn_Click(int) { press(1, RowCwn); }
void ModePart::VFObCWrN_Click(int) { press(1, RowCwrn); }
void ModePart::VFObAMN_Click(int) { press(1, RowAmn); }
void ModePart::VFObFMN_Click(int) { press(1, RowFmn); }

// ---- Spoken mode names --------------------------------------------------------------------------------

void ModePart::speak(int vfo, int row)
{
    const ModeRow &r = kModeRows[row];
    m_station.speakHint(QLatin1String(vfo == 0 ? r.spoken1 : r.spoken2));
}

// Callable counterparts of the speech on a mouse release; the event filter calls speak itself and
// does not use them.
void ModePart::LSB1_MouseUp(int) { speak(0, RowLsb); }
void ModePart::USB1_MouseUp(int) { speak(0, RowUsb); }
void ModePart::cw1_MouseUp(int) { speak(0, RowCw); }
void ModePart::CWr1_MouseUp(int) { speak(0, RowCwr); }
void ModePart::AM1_MouseUp(int) { speak(0, RowAm); }
void ModePart::FM1_MouseUp(int) { speak(0, RowFm); }
void ModePart::cwn1_MouseUp(int) { speak(0, RowCwn); }
void ModePart::cwnr1_MouseUp(int) { speak(0, RowCwrn); }
void ModePart::amnar1_MouseUp(int) { speak(0, RowAmn); }
void ModePart::fmnar1_MouseUp(int) { speak(0, RowFmn); }
void ModePart::VFObLSB_MouseUp(int) { speak(1, RowLsb); }
void ModePart::VFObUSB_MouseUp(int) { speak(1, RowUsb); }
void ModePart::VFObCW_MouseUp(int) { speak(1, RowCw); }
void ModePart::VFObCWr_MouseUp(int) { speak(1, RowCwr); }
void ModePart::VFObAM_MouseUp(int) { speak(1, RowAm); }
void ModePart::VFObFM_MouseUp(int) { speak(1, RowFm); }
void ModePart::VFObCWn_MouseUp(int) { speak(1, RowCwn); }
void ModePart::VFObCWrN_MouseUp(int) { speak(1, RowCwrn); }
void ModePart::VFObAMN_MouseUp(int) { speak(1, RowAmn); }
void ModePart::VFObFMN_MouseUp(int) { speak(1, RowFmn); }

bool ModePart::eventFilter(QObject *watched, QEvent *event)
{
    // Any mouse button released on a mode button speaks its mode; the button still gets the event,
    // so a left-button release goes on to the click.
    if (event->type() == QEvent::MouseButtonRelease) {
        // A release is spoken even when the pointer has left the button and no click follows,
        // while a click made by keyboard speaks nothing.
        for (int vfo = 0; vfo < 2; ++vfo)
            for (int i = 0; i < int(buttons[vfo].size()); ++i)
                if (buttons[vfo][i] == watched)
                    speak(vfo, i);
    }
    // The base class returns false, which lets the event travel on to the button.
    return QObject::eventFilter(watched, event);
}

// ---- Mode text mapping --------------------------------------------------------------------------------

void ModePart::switchByText(int vfo, const QString &modeText)
{
    // An unknown text leaves the VFO's mode as it is.
    const std::optional<int> row = textRow(modeText);
    if (!row)
        return;
    // This test must come before the press, because kByDisplay is -1 and would index in front of
    // the table. For "PAC", a VFO at 7,100,000 Hz gets LSB, and one at exactly 10,000,000 Hz gets
    // USB.
    if (*row != kByDisplay) {
        press(vfo, *row);
        return;
    }
    // By the VFO's frequency: the upper sideband from 10 MHz up, the lower one below. A VFO whose
    // frequency is not known chooses neither.
    if (const std::optional<qint64> hz = vfoHz(m_radio, m_displays, vfo))
        press(vfo, *hz >= kSidebandSplitHz ? RowUsb : RowLsb);
}

void ModePart::modeswitch(const QString &modeText) { switchByText(0, modeText); }
void ModePart::modeswitch2(const QString &modeText) { switchByText(1, modeText); }

}  // namespace pelorin
