#include "tuning/EntryPart.h"

#include "core/CatFrame.h"
#include "platform/MessageBox.h"
#include "remote/RemoteLink.h"
#include "satellite/DopplerLink.h"
#include "tuning/TuningLink.h"
#include "windows/Controls.h"
#include "windows/Station.h"
#include "windows/VfoDisplays.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStatusBar>

namespace pelorin {

namespace {

const QString kConnectFirst = QStringLiteral("Please connect to the FT847 by pushing the CAT ON button first !");

// The blank displays of an entry that has just started.
const QString kBlankShort = QStringLiteral(".      .      ");
const QString kBlankLong = QStringLiteral(".      .       ");

const QColor kHighlight(0xE0, 0xE0, 0xE0);

constexpr QChar kCursor = QLatin1Char('_');
constexpr int kEnterKey = 13;

QColor buttonFace() { return QApplication::palette().color(QPalette::Button); }

// A button's palette with its face in `colour`, every brush set in it: a widget given a palette
// with roles left open fills them from its parent into a palette new each time, while one that sets
// every role is taken as it is, the same palette at every assignment.
QPalette paletteWithFace(const QPushButton *b, const QColor &colour)
{
    QPalette pal = b->palette();
    for (int group = 0; group < int(QPalette::NColorGroups); ++group)
        for (int role = 0; role < int(QPalette::NColorRoles); ++role)
            pal.setBrush(QPalette::ColorGroup(group), QPalette::ColorRole(role),
                         pal.brush(QPalette::ColorGroup(group), QPalette::ColorRole(role)));
    pal.setColor(QPalette::Button, colour);
    return pal;
}

}  // namespace

EntryPart::EntryPart(Station &station, VfoDisplays &displays, TuningLink &link, const WindowControls &controls,
                     QWidget *entryArea, QWidget *bandHomeArea)
    : QObject(station.mainWidget()),
      m_station(station),
      m_radio(station.radio()),
      m_displays(displays),
      m_link(link),
      m_controls(controls)
{
    buildEntryArea(entryArea);
    buildBandHomeArea(bandHomeArea);
}

// ---- Design ------------------------------------------------------------------------------------------

void EntryPart::buildEntryArea(QWidget *area)
{
    auto button = [&](const char *name, const QString &text, int x, int y, int w, int h) {
        return designButton(area, QLatin1String(name), text, QRect(x, y, w, h));
    };
    entervfo1 = button("entervfo1", QStringLiteral("ENTER &VFO1"), 0, 0, 118, 30);
    entervfo2 = button("entervfo2", QStringLiteral("ENTER VF&O2"), 0, 34, 118, 30);
    entervfo1->setProperty("Tag", QString());
    entervfo2->setProperty("Tag", QString());

    txtdisplay1 = new QLineEdit(area);
    txtdisplay1->setObjectName(QStringLiteral("txtdisplay1"));
    txtdisplay1->setGeometry(0, 72, 118, 28);
    txtdisplay1->setMaxLength(11);
    QFont mono(QStringLiteral("DejaVu Sans Mono"));
    mono.setPointSizeF(11);
    mono.setBold(true);
    txtdisplay1->setFont(mono);
    txtdisplay1->setAlignment(Qt::AlignRight);
    txtdisplay1->setPlaceholderText(QStringLiteral("145.500.000"));
    txtdisplay1->setToolTip(kEntryTip);
    txtdisplay1->setProperty("Tag", QString());
    txtdisplay1->hide();
    txtdisplay1->installEventFilter(this);

    // The keypad: 1 2 3 / 4 5 6 / 7 8 9 / . 0 OK.
    const int colX[3] = {124, 180, 236};
    const int rowY[4] = {0, 50, 100, 150};
    for (int i = 0; i < 11; ++i) {
        const bool point = i == 10;
        int col = 0, row = 3;
        if (point) {
            col = 0;
        } else if (i == 0) {
            col = 1;
        } else {
            col = (i - 1) % 3;
            row = (i - 1) / 3;
        }
        QPushButton *b =
            button(qPrintable(QStringLiteral("num_%1").arg(i)),
                   point ? QStringLiteral(".") : QStringLiteral("&%1").arg(i), colX[col], rowY[row], 52, 44);
        QFont f = b->font();
        f.setPointSizeF(11);
        f.setBold(true);
        b->setFont(f);
        // Tab reaches the keys; a click leaves the keyboard focus in the entry box.
        b->setFocusPolicy(Qt::TabFocus);
        num[i] = b;
        connect(b, &QPushButton::clicked, this, [this, i] { num_Click(i); });
    }
    numOK = button("numOK", QStringLiteral("O&K"), colX[2], rowY[3], 52, 44);
    QFont okFont = numOK->font();
    okFont.setPointSizeF(10);
    okFont.setBold(true);
    numOK->setFont(okFont);
    numOK->installEventFilter(this);

    connect(entervfo1, &QPushButton::clicked, this, &EntryPart::entervfo1_Click);
    connect(entervfo2, &QPushButton::clicked, this, &EntryPart::entervfo2_Click);
    connect(entervfo1, &QPushButton::pressed, this, &EntryPart::entervfo1_MouseDown);
    connect(entervfo1, &QPushButton::released, this, &EntryPart::entervfo1_MouseUp);
    connect(entervfo2, &QPushButton::pressed, this, &EntryPart::entervfo2_MouseDown);
    connect(entervfo2, &QPushButton::released, this, &EntryPart::entervfo2_MouseUp);
    connect(numOK, &QPushButton::clicked, this, &EntryPart::numOK_Click);

    // The two faces of the entry's buttons, made once: every entry assigns them. A palette made
    // afresh at each open and close is a new palette to the style, which keeps what it drew with
    // each one.
    m_facePalette = paletteWithFace(numOK, buttonFace());
    m_highlightPalette = paletteWithFace(numOK, kHighlight);
}

void EntryPart::buildBandHomeArea(QWidget *area)
{
    struct Column {
        std::array<QPushButton *, 2> *buttons;
        const char *name;
        const char *caption;
        void (EntryPart::*click)(int);
    };
    const Column columns[12] = {
        {&qrg160, "qrg160", "160m", &EntryPart::qrg160_Click}, {&qrg80, "qrg80", "80m", &EntryPart::qrg80_Click},
        {&qrg40, "qrg40", "40m", &EntryPart::qrg40_Click},     {&qrg30, "qrg30", "30m", &EntryPart::qrg30_Click},
        {&qrg20, "qrg20", "20m", &EntryPart::qrg20_Click},     {&qrg17, "qrg17", "17m", &EntryPart::qrg17_Click},
        {&qrg15, "qrg15", "15m", &EntryPart::qrg15_Click},     {&qrg12, "qrg12", "12m", &EntryPart::qrg12_Click},
        {&qrg10, "qrg10", "10m", &EntryPart::qrg10_Click},     {&qrg6, "qrg6", "6m", &EntryPart::qrg6_Click},
        {&qrg2, "qrg2", "2m", &EntryPart::qrg2_Click},         {&qrg70, "qrg70", "70cm", &EntryPart::qrg70_Click},
    };
    for (int vfo = 0; vfo < 2; ++vfo) {
        const int y = vfo == 0 ? 2 : 40;
        auto *caption = new QLabel(vfo == 0 ? QStringLiteral("home\nVFO1") : QStringLiteral("home\nVFO2"), area);
        caption->setObjectName(vfo == 0 ? QStringLiteral("bandHomeCaption_0") : QStringLiteral("bandHomeCaption_1"));
        caption->setGeometry(0, y, 40, 34);
        caption->setAlignment(Qt::AlignCenter);
        QFont cf = caption->font();
        cf.setPointSizeF(7);
        cf.setBold(true);
        caption->setFont(cf);
        for (int i = 0; i < 12; ++i) {
            const Column &c = columns[i];
            QPushButton *b = designButton(area, QStringLiteral("%1_%2").arg(QLatin1String(c.name)).arg(vfo),
                                          QLatin1String(c.caption), QRect(42 + i * 43, y, 42, 34));
            b->setProperty("bandIndex", vfo);
            b->installEventFilter(this);
            (*c.buttons)[vfo] = b;
            const auto click = c.click;
            connect(b, &QPushButton::clicked, this, [this, click, vfo] { (this->*click)(vfo); });
        }
    }
}

bool EntryPart::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyRelease && watched == txtdisplay1) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (!key->isAutoRepeat()) {
            const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
            txtdisplay1_KeyUp(enter ? kEnterKey : key->key(), int(key->modifiers()));
        }
    } else if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == numOK) {
            numOK_MouseUp();
        } else if (auto *b = qobject_cast<QPushButton *>(watched); b && b->property("bandIndex").isValid()) {
            // Every band button does the same on a release.
            qrg160_MouseUp(b->property("bandIndex").toInt());
        }
    }
    return QObject::eventFilter(watched, event);
}

// ---- Helpers ------------------------------------------------------------------------------------------

EntryPart::EntryReading EntryPart::readEntry(const QString &typed)
{
    const auto refused = [](const QString &why) {
        return EntryReading{{},
                            QStringLiteral("Typed frequency %1: type it as 145.500.000, 145.2875 or 7.05").arg(why)};
    };
    if (typed.startsWith(QLatin1Char('-')) || typed.startsWith(QLatin1Char('+')))
        return refused(QStringLiteral("has a sign"));
    static const QRegularExpression digitsAndPoints(QStringLiteral(R"(^[0-9.]*$)"));
    if (!digitsAndPoints.match(typed).hasMatch())
        return refused(QStringLiteral("holds more than digits and points"));
    QStringList groups = typed.split(QLatin1Char('.'));
    if (typed.count(QLatin1Char('.')) == typed.size())
        return refused(QStringLiteral("has no digits"));
    if (groups.size() > 3)
        return refused(QStringLiteral("has more than two points"));
    for (qsizetype i = 1; i < groups.size(); ++i)
        if (groups[i].isEmpty())
            return refused(QStringLiteral("has a point with no digit behind it"));
    if (groups.size() == 1) {
        // Digits alone: from the 100 MHz digit down to 1 Hz. Each refusal of them says how they read,
        // short enough for the status bar to show it whole.
        if (typed.size() > 9)
            return {{}, QStringLiteral("Typed frequency has over 9 digits: ") + kDigitsAloneReading};
        if (!cat::packFrequency(typed, cat::Vfo::Main, cat::FreqTextKind::Typed)) {
            const bool high = typed.leftJustified(9, QLatin1Char('0')).toLongLong() > 512'000'000;
            return {{},
                    QStringLiteral("Typed %1 is %2: ")
                            .arg(typed, high ? QStringLiteral("above 512 MHz") : QStringLiteral("below 0.1 MHz")) +
                        kDigitsAloneReading};
        }
    } else {
        QString &mhz = groups[0];
        while (mhz.size() > 3 && mhz.startsWith(QLatin1Char('0')))
            mhz.remove(0, 1);
        if (mhz.size() > 3)
            return refused(QStringLiteral("has more than 3 MHz digits before the point"));
        if (groups.size() == 3 && groups[1].size() != 3)
            return refused(QStringLiteral("needs 3 kHz digits between its two points"));
        if (groups.size() == 3 && groups[2].size() > 3)
            return refused(QStringLiteral("has more than 3 Hz digits behind the second point"));
        // Behind one point: the MHz fraction, down to 1 Hz.
        if (groups.size() == 2 && groups[1].size() > 6)
            return refused(QStringLiteral("has more than 6 digits behind the point"));
    }
    const QString text = groups.join(QLatin1Char('.'));
    if (!cat::packFrequency(text, cat::Vfo::Main, cat::FreqTextKind::Typed))
        return {{}, QStringLiteral("Typed frequency outside 0.1 to 512 MHz")};
    return {text, {}};
}

QString EntryPart::withSeparatorsAsPoints(QString text)
{
    static const QString separators = QStringLiteral("-<,/*+#';:_\u00DF");
    for (qsizetype i = 0; i < text.size(); ++i) {
        QChar &c = text[i];
        const bool sign = i == 0 && (c == QLatin1Char('-') || c == QLatin1Char('+'));
        if (!sign && separators.contains(c))
            c = QLatin1Char('.');
    }
    return text;
}

QString EntryPart::remoteFrequencyText(const QString &typed)
{
    const EntryReading reading = readEntry(typed);
    if (!reading.taken())
        return {};
    return cat::displayOfFrame(cat::packFrequency(reading.text, cat::Vfo::Main, cat::FreqTextKind::Typed)->frame);
}

void EntryPart::sendRemote(const QString &command)
{
    if (!remote::SendRemoteCommand())
        return;
    // A frequency goes to the station in the protocol's dotted form (kHz and Hz groups in full),
    // which it reads as a display text: as typed, "145.500" would be 145.5 kHz there.
    QString text = command;
    for (const QLatin1String key : {QLatin1String("VFO1:"), QLatin1String("VFO2:")}) {
        if (!text.startsWith(key))
            continue;
        QString value = text.mid(key.size());
        const bool lineEnd = value.endsWith(QLatin1String("\r\n"));
        if (lineEnd)
            value.chop(2);
        const QString dotted = remoteFrequencyText(value);
        if (!dotted.isEmpty())
            text = key + dotted + (lineEnd ? QStringLiteral("\r\n") : QString());
    }
    // The local action goes on whatever becomes of the send.
    try {
        remote::clientSend(text);
    } catch (...) { }
}

void EntryPart::sendFrequency(const QString &text, cat::Vfo target)
{
    // A failed write is skipped: the port reports its own failure.
    m_radio.writeFrequency(text, target, cat::FreqTextKind::Typed);
}

int EntryPart::entryDisplay(int vfo) const { return vfo == 1 ? VfoDisplays::Vfo2 : VfoDisplays::Vfo1; }

void EntryPart::rememberDisplay(int vfo)
{
    if (EntryArmed && m_entryVfo == vfo)
        return;
    const QString text = m_displays.text(entryDisplay(vfo));  // the text to give back when the entry is cancelled
    if (text == kBlankShort || text == kBlankLong)
        return;
    m_displayBefore[size_t(vfo)] = text;
}

void EntryPart::cancelEntry()
{
    if (!EntryArmed)
        return;
    const QString before = m_displayBefore[size_t(m_entryVfo)];
    if (!before.isEmpty())
        m_displays.setText(entryDisplay(m_entryVfo), before);
    restoreColours();
    m_keypadText.clear();
    txtdisplay1->clear();
    endEntry();
}

void EntryPart::highlight(QPushButton *enterButton)
{
    entervfo1->setPalette(enterButton == entervfo1 ? m_highlightPalette : m_facePalette);
    entervfo2->setPalette(enterButton == entervfo2 ? m_highlightPalette : m_facePalette);
    for (QPushButton *b : num)
        b->setPalette(m_highlightPalette);
    numOK->setPalette(m_highlightPalette);
}

void EntryPart::restoreColours()
{
    for (QPushButton *b : {entervfo1, entervfo2, numOK})
        b->setPalette(m_facePalette);
    for (QPushButton *b : num)
        b->setPalette(m_facePalette);
}

void EntryPart::markRefused(const QString &reason)
{
    // Why, where the user looks for it: the window's status bar, until the entry ends.
    if (!reason.isEmpty()) {
        if (auto *window = qobject_cast<QMainWindow *>(m_station.mainWidget())) {
            QStatusBar *bar = window->statusBar();
            if (m_refusalShown.isEmpty() || bar->currentMessage() != m_refusalShown)
                m_messageBefore = bar->currentMessage();
            bar->showMessage(reason);
            m_refusalShown = reason;
        }
    }
    const bool refused = !reason.isEmpty();
    txtdisplay1->setStyleSheet(refused ? QStringLiteral("QLineEdit { border: 2px solid #c00000; }") : QString());
    txtdisplay1->setToolTip(refused ? reason + QStringLiteral("; Esc cancels") : kEntryTip);
}

void EntryPart::takeBackRefusal()
{
    if (m_refusalShown.isEmpty())
        return;
    // The status bar gets back what it said before, unless something else has been said since.
    if (auto *window = qobject_cast<QMainWindow *>(m_station.mainWidget()))
        if (window->statusBar()->currentMessage() == m_refusalShown)
            window->statusBar()->showMessage(m_messageBefore);
    m_refusalShown.clear();
    m_messageBefore.clear();
}

void EntryPart::refuse(int vfo, const QString &reason)
{
    markRefused(reason);
    // The display goes back to the frequency it showed before the entry: a refused text is no
    // frequency of the radio's. The keypad starts its text afresh; the entry box keeps the text
    // for the user to mend.
    const QString before = m_displayBefore[size_t(vfo)];
    m_displays.setText(entryDisplay(vfo), before.isEmpty() ? QString(vfo == 1 ? kBlankLong : kBlankShort) : before);
    KeypadPos = 1;
    m_keypadText.clear();
}

void EntryPart::holdPollForEntry()
{
    if (!m_entryHold)
        m_entryHold = m_radio.holdPoll();
}

void EntryPart::releaseIdleHold()
{
    if (!EntryArmed)
        m_entryHold.release();
}

void EntryPart::endEntry()
{
    EntryArmed = false;
    m_entryHold.release();
    Vfo1EntryActive = false;
    Vfo2EntryActive = false;
    markRefused({});
    takeBackRefusal();
    txtdisplay1->hide();
}

// ---- ENTER buttons ------------------------------------------------------------------------------------

void EntryPart::entervfo1_Click()
{
    // A press blanked the display and held the poll: a click that opens no entry lets it go.
    const auto settle = qScopeGuard([this] { releaseIdleHold(); });
    entervfo1->setProperty("Tag", QStringLiteral("TRUE"));
    entervfo2->setProperty("Tag", QStringLiteral("FALSE"));
    // A second click on the button of the open entry takes it back.
    if (EntryArmed && m_entryVfo == 0) {
        cancelEntry();
        return;
    }
    // The link in use: the CAT link, or on a remote panel the client's connection.
    if (!m_radio.catOn() && !remote::SendRemoteCommand()) {
        msgBox(kConnectFirst, MsgIcon::Information);
        return;
    }
    if (m_radio.crossOn())
        return;
    if (doppler::windowShown())
        doppler::stopRetuning(m_station.activity());
    Vfo1EntryActive = true;
    EntryTargetVfo2 = 0;
    EntryTargetVfo1 = 1;
    highlight(entervfo1);
    m_controls.vfoLamp->show();
    m_controls.memoryLamp->hide();
    holdPollForEntry();
    if (!m_radio.port()->portOpen() && !remote::SendRemoteCommand())
        return;
    rememberDisplay(0);
    // An entry open on VFO2 gives way: its display gets its text back.
    if (EntryArmed && m_entryVfo == 1 && !m_displayBefore[1].isEmpty())
        m_displays.setText(VfoDisplays::Vfo2, m_displayBefore[1]);
    m_entryVfo = 0;
    EntryArmed = true;
    KeypadPos = 1;
    m_keypadText.clear();
    m_displays.setText(VfoDisplays::Vfo1, kBlankShort);
    markRefused({});
    txtdisplay1->show();
    txtdisplay1->setFocus();
    txtdisplay1->clear();
    txtdisplay1->setProperty("Tag", QStringLiteral("vfo1"));
    m_station.speakHint(
        QStringLiteral("Please Enter a frequency for V F O 1, using the mouse or the keyboard number pad"));
}

void EntryPart::entervfo2_Click()
{
    // A press blanked the display and held the poll: a click that opens no entry lets it go.
    const auto settle = qScopeGuard([this] { releaseIdleHold(); });
    entervfo2->setProperty("Tag", QStringLiteral("TRUE"));
    entervfo1->setProperty("Tag", QStringLiteral("FALSE"));
    if (EntryArmed && m_entryVfo == 1) {
        cancelEntry();
        return;
    }
    if (!m_radio.satOn())
        return;
    // The link in use: the CAT link, or on a remote panel the client's connection.
    if (!m_radio.catOn() && !remote::SendRemoteCommand()) {
        msgBox(kConnectFirst, MsgIcon::Information);
        return;
    }
    if (m_radio.crossOn())
        return;
    if (doppler::windowShown())
        doppler::stopRetuning(m_station.activity());
    Vfo2EntryActive = true;
    EntryTargetVfo2 = 1;
    EntryTargetVfo1 = 0;
    highlight(entervfo2);
    m_controls.vfoLamp->show();
    m_controls.memoryLamp->hide();
    if (!m_radio.satOn() || (!m_radio.port()->portOpen() && !remote::SendRemoteCommand()))
        return;
    rememberDisplay(1);
    if (EntryArmed && m_entryVfo == 0 && !m_displayBefore[0].isEmpty())
        m_displays.setText(VfoDisplays::Vfo1, m_displayBefore[0]);
    m_entryVfo = 1;
    EntryArmed = true;
    KeypadPos = 1;
    m_keypadText.clear();
    holdPollForEntry();
    m_displays.setText(VfoDisplays::Vfo2, kBlankLong);
    markRefused({});
    txtdisplay1->show();
    txtdisplay1->setFocus();
    txtdisplay1->clear();
    txtdisplay1->setProperty("Tag", QStringLiteral("vfo2"));
    m_station.speakHint(
        QStringLiteral("Please Enter a frequency for V F O 2, using the mouse or the keyboard number pad"));
}

void EntryPart::blankOnPress(bool on, int vfo)
{
    if (!on || m_radio.crossOn())
        return;
    holdPollForEntry();
    rememberDisplay(vfo);
    m_displays.setText(entryDisplay(vfo), kBlankLong);
}

void EntryPart::entervfo1_MouseDown() { blankOnPress(m_radio.catOn(), 0); }
void EntryPart::entervfo1_MouseUp() { blankOnPress(m_radio.catOn(), 0); }
void EntryPart::entervfo2_MouseDown() { blankOnPress(m_radio.satOn(), 1); }
void EntryPart::entervfo2_MouseUp() { blankOnPress(m_radio.satOn(), 1); }

// ---- Keypad ----------------------------------------------------------------------------------------------

void EntryPart::num_Click(int index)
{
    if (m_radio.crossOn() || !EntryArmed || index < 0 || index > 10)
        return;
    cat::Vfo target = cat::Vfo::Main;
    int vfo = 0;
    if (m_radio.satOn()) {
        if (EntryTargetVfo1 == 1 && EntryTargetVfo2 == 0) {
            target = cat::Vfo::SatRx;
        } else if (EntryTargetVfo2 == 1 && EntryTargetVfo1 == 0) {
            target = cat::Vfo::SatTx;
            vfo = 1;
        } else {
            return;
        }
    }
    const int display = entryDisplay(vfo);
    // A key that changes the target VFO starts the text afresh.
    int p = target == m_keypadVfo ? KeypadPos : 1;
    QString text = m_displays.text(display);  // the entry being typed, not the radio's frequency
    if (p <= 1) {
        text.clear();
        p = 1;
    } else {
        text.chop(1);  // the cursor mark, or the last character of a full text
        --p;
    }
    if (index == 10) {
        if (p <= 9)
            text += QLatin1Char('.');
        m_station.speakHint(QStringLiteral("dot"));
    } else {
        text += QString::number(index);
        ++p;
        m_station.speakHint(QString::number(index));
    }
    m_keypadText = text;
    // The entry box holds the keypad's text too: the keyboard's Enter commits what the keys typed.
    txtdisplay1->setText(text);
    if (p != 11)
        text += kCursor;
    m_displays.setText(display, text);
    m_keypadVfo = target;
    KeypadPos = int(text.size()) + 1;
}

void EntryPart::numOK_Click()
{
    // Nothing to commit: no entry open, or no digit typed on the keypad.
    static const QRegularExpression digit(QStringLiteral("\\d"));
    if (!EntryArmed || !m_keypadText.contains(digit))
        return;
    // The link in use: the CAT link, or on a remote panel the client's connection.
    if (!m_radio.catOn() && !remote::SendRemoteCommand()) {
        msgBox(kConnectFirst, MsgIcon::Information);
        return;
    }
    if (m_radio.crossOn())
        return;
    const int vfo = m_keypadVfo == cat::Vfo::SatTx ? 1 : 0;
    const EntryReading reading = readEntry(m_keypadText);
    if (!reading.taken()) {
        refuse(vfo, reading.refusal);
        return;
    }
    const QString freq = reading.text;
    sendRemote((vfo == 0 ? QStringLiteral("VFO1:") : QStringLiteral("VFO2:")) + freq + QStringLiteral("\r\n"));
    restoreColours();
    m_station.speakHint(QStringLiteral("confirming frequency input. O K"));
    // Until the next poll the display shows the frequency sent, in its own layout: a step taken
    // before then reads it as the frequency the radio got.
    m_displays.setText(entryDisplay(vfo),
                       cat::displayOfFrame(cat::packFrequency(freq, cat::Vfo::Main, cat::FreqTextKind::Typed)->frame));
    sendFrequency(freq, cat::windowVfo(vfo, m_radio.satOn()));
    m_keypadText.clear();
    endEntry();
}

void EntryPart::numOK_MouseUp() { m_link.arsCheck(); }

// ---- Keyboard entry box -----------------------------------------------------------------------------

void EntryPart::txtdisplay1_KeyUp(int key, int)
{
    const QString tag = txtdisplay1->property("Tag").toString();
    int vfo = -1;
    if (tag == QLatin1String("vfo1"))
        vfo = 0;
    else if (tag == QLatin1String("vfo2"))
        vfo = 1;
    if (vfo < 0)
        return;
    if (key == Qt::Key_Escape) {
        cancelEntry();
        return;
    }
    m_displays.setText(entryDisplay(vfo), txtdisplay1->text());
    if (key != kEnterKey && key != Qt::Key_Return && key != Qt::Key_Enter) {
        markRefused({});
        return;
    }
    // Only an open entry commits: the box is shown and cleared by the ENTER buttons alone.
    if (!EntryArmed)
        return;
    const EntryReading reading = readEntry(withSeparatorsAsPoints(txtdisplay1->text()));
    if (!reading.taken()) {
        refuse(vfo, reading.refusal);
        return;
    }
    const QString freq = reading.text;
    txtdisplay1->setText(freq);
    m_displays.setText(entryDisplay(vfo),
                       cat::displayOfFrame(cat::packFrequency(freq, cat::Vfo::Main, cat::FreqTextKind::Typed)->frame));
    restoreColours();
    const cat::Vfo target = cat::windowVfo(vfo, m_radio.satOn());
    sendFrequency(freq, target);
    if ((vfo == 0 && EntryTargetVfo1 == 1) || (vfo == 1 && EntryTargetVfo2 == 1))
        sendRemote((vfo == 0 ? QStringLiteral("VFO1:") : QStringLiteral("VFO2:")) + freq + QStringLiteral("\r\n"));
    m_keypadText.clear();
    endEntry();
}

// ---- Band home buttons ------------------------------------------------------------------------------

void EntryPart::qrg160_Click(int index) { m_link.recallBandHome(QStringLiteral("160"), index); }
void EntryPart::qrg80_Click(int index) { m_link.recallBandHome(QStringLiteral("80"), index); }
void EntryPart::qrg40_Click(int index) { m_link.recallBandHome(QStringLiteral("40"), index); }
void EntryPart::qrg30_Click(int index) { m_link.recallBandHome(QStringLiteral("30"), index); }
void EntryPart::qrg20_Click(int index) { m_link.recallBandHome(QStringLiteral("20"), index); }
void EntryPart::qrg17_Click(int index) { m_link.recallBandHome(QStringLiteral("17"), index); }
void EntryPart::qrg15_Click(int index) { m_link.recallBandHome(QStringLiteral("15"), index); }
void EntryPart::qrg12_Click(int index) { m_link.recallBandHome(QStringLiteral("12"), index); }
void EntryPart::qrg10_Click(int index) { m_link.recallBandHome(QStringLiteral("10"), index); }
void EntryPart::qrg6_Click(int index) { m_link.recallBandHome(QStringLiteral("6"), index); }
void EntryPart::qrg2_Click(int index) { m_link.recallBandHome(QStringLiteral("2"), index); }
void EntryPart::qrg70_Click(int index) { m_link.recallBandHome(QStringLiteral("70"), index); }

void EntryPart::qrg160_MouseUp(int) { m_link.arsCheck(); }
void EntryPart::qrg80_MouseUp(int) { m_link.arsCheck(); }
void EntryPart::qrg40_MouseUp(int) { m_link.arsCheck(); }
void EntryPart::qrg30_MouseUp(int) { m_link.arsCheck(); }
void EntryPart::qrg20_MouseUp(int) { m_link.arsCheck(); }
void EntryPart::qrg17_MouseUp(int) { m_link.arsCheck(); }
void EntryPart::qrg15_MouseUp(int) { m_link.arsCheck(); }
void EntryPart::qrg12_MouseUp(int) { m_link.arsCheck(); }
void EntryPart::qrg10_MouseUp(int) { m_link.arsCheck(); }
void EntryPart::qrg6_MouseUp(int) { m_link.arsCheck(); }
void EntryPart::qrg2_MouseUp(int) { m_link.arsCheck(); }
void EntryPart::qrg70_MouseUp(int) { m_link.arsCheck(); }

}  // namespace pelorin
