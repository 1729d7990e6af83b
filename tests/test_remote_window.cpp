// The server window frmTCPIP with a main window whose CAT port reaches the simulator, and raw sockets
// on 127.0.0.1 as remote stations: the panel and accessory commands, the rights they need, the on/off
// pairs that act only on a change, going online and offline, and the event log and its viewer.
#include "mainwindow/ButtonBar.h"
#include "mainwindow/Menus.h"
#include "mainwindow/Root.h"
#include "remote/Accessories.h"
#include "remote/EventLog.h"
#include "remote/RemoteProtocol.h"
#include "remote/ServerWindow.h"
#include "settings/Transverter.h"
#include "tests/Fixture.h"
#include "transmit/TransmitPart.h"
#include "tuning/TuningPart.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace pelorin::test {
namespace {

using remote::ServerWindow;

// A port of 127.0.0.1 kept for the test while it lives: a socket bound to it with SO_REUSEADDR that
// does not listen. The system gives that port to no other socket meanwhile, not even as a
// connection's own port, yet the server's listener (QTcpServer binds with SO_REUSEADDR too) may bind
// it. A port only probed and let go could be taken on a busy machine before the server listens.
class HeldPort {
public:
    // sin_port stays zero from the value-initialised address, so bind() lets the system pick a
    // free port and getsockname() reads back which one. If either call fails, m_port stays 0 and
    // text() gives "0", a port the window refuses to listen on.
    HeldPort()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The option has to be set before bind(): Linux lets two sockets share an address and port
        // only if both carry it and neither is listening at that moment.
        const int on = 1;
        ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // getsockname() takes the buffer size through this variable and writes the real address
        // length back, so it cannot be a constant.
        socklen_t length = sizeof a;
        if (::bind(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 &&
            ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&a), &length) == 0)
            m_port = ntohs(a.sin_port);
    }
    // Closing the descriptor gives the port back. As a member of the fixture the object outlives
    // TearDown(), so the port is still held while the server is taken down.
    ~HeldPort() { ::close(m_fd); }
    // A copy would close the same descriptor a second time, and by then the number could belong to
    // another socket.
    HeldPort(const HeldPort &) = delete;
    HeldPort &operator=(const HeldPort &) = delete;

    QString text() const { return QString::number(m_port); }

private:
    int m_fd = -1;
    quint16 m_port = 0;
};

// Reads in binary mode, so "\r\n" reaches the comparisons as it stands in the file. A file that
// cannot be opened gives the same empty result as an empty one; tests that care about the
// difference ask QFile::exists().
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces whatever the file held, since WriteOnly alone truncates. The ASSERT leaves only this
// helper: on failure the test is marked failed but its body goes on. The bytes are flushed when f
// is destroyed on return.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Gives each test a main window with the CAT link on, the server window still offline, and lists
// of what the server logs and what the accessories receive. The usual course is Command2_Click()
// to go online, connectPeer() for a station, send() for the commands, then sync() before looking
// at results.
class RemoteWindowTest : public RootFixture {
protected:
    void SetUp() override
    {
        RootFixture::SetUp();
        // The settings go in before the main window and the server window are obtained, because
        // most tests go online with them without filling in a field first.
        store(QStringLiteral("TCP"), QStringLiteral("serpass"), QStringLiteral("abc"));
        store(QStringLiteral("TCP"), QStringLiteral("serport"), port.text());
        store(QStringLiteral("TCP"), QStringLiteral("serbind"), QStringLiteral("127.0.0.1"));
        rootWithCatOn();
        window = &remote::frmTCPIP();
        // The connection has no context object, so it lasts as long as the server that emits. A
        // window opened later in a test has another server, whose lines do not arrive in `log`.
        QObject::connect(&window->server(), &remote::RemoteServer::logLine, [this](const QString &l) { log << l; });
    }

    void TearDown() override
    {
        // The handlers capture the fixture or a test's local variables, while the registry is
        // reached through free functions and is not owned by the fixture. Left registered, they
        // would point at dead objects in the next test. The loop also covers tokens the test did
        // not register.
        for (const char *token : kAccessoryTokens)
            remote::unregisterAccessory(token);
        // The stations' sockets are closed while the main window and the server still stand,
        // before the base class takes those down.
        peers.clear();
        RootFixture::TearDown();
    }

    static constexpr const char *kAccessoryTokens[] = {
        "TRANSON:", "TRANSOFF:", "TUNERON:", "TUNEROFF:", "TONE1750:", "TONEDUAL:",
        "RCW_ON:",  "RCW_OFF:",  "RCW_C:",   "RCW_JC:",   "AZROTOR:",  "ELROTOR:"};

    // Every accessory records what reaches it as "TOKEN value".
    void recordAccessories()
    {
        // Registering again under a token a test has already used is not needed; this is called
        // once, after going online. The second callable, which reports the current state of an
        // on/off pair, is left empty, so these handlers only record.
        for (const char *token : kAccessoryTokens)
            remote::registerAccessory(token, {[this, token](const QByteArray &value) {
                                                  // `+` binds tighter than `<<`, so token and value
                                                  // become one entry: "AZROTOR:" with the value "45"
                                                  // is recorded as "AZROTOR:45".
                                                  reached << QLatin1String(token) + QString::fromLatin1(value);
                                                  return true;
                                              },
                                              {}});
    }

    // A peer logged in with `password`, from 127.0.0.1 or the loopback address `from`.
    QTcpSocket *connectPeer(const QString &password, const QString &from = QString())
    {
        auto socket = std::make_unique<QTcpSocket>();
        // The local address must be bound before connecting, since it is what the server sees as
        // the station's address. Without it the station comes from 127.0.0.1.
        if (!from.isEmpty()) {
            EXPECT_TRUE(socket->bind(QHostAddress(from)));
        }
        remote::RemoteServer &server = window->server();
        // Taken before connecting, so that the wait below is ended by this connection and not by a
        // station accepted earlier in the test.
        const qint64 before = server.acceptedCount();
        socket->connectToHost(QStringLiteral("127.0.0.1"), server.port());
        EXPECT_TRUE(pumpEventsUntil([&] { return server.acceptedCount() > before; }, kEventWaitMs));
        // The vector owns the socket through a unique_ptr, so the raw pointer handed to the test
        // stays valid when further peers make the vector grow. It ends with peers.clear() in
        // TearDown().
        peers.push_back(std::move(socket));
        QTcpSocket *peer = peers.back().get();
        // Any password goes through here, a wrong one too: the server then admits the station as a
        // guest, and the frequency command in sync() works for guests as well.
        send(peer, remote::loginText(password));
        sync(peer);  // logged in
        log.clear();
        return peer;
    }

    // Returns once the bytes have left the socket's own buffer, which does not mean that the
    // server has read them. That is why sync() or a wait of its own follows wherever a result is
    // checked.
    void send(QTcpSocket *peer, const QByteArray &bytes)
    {
        peer->write(bytes);
        pumpEventsUntil([&] { return peer->bytesToWrite() == 0; }, kEventWaitMs);
    }

    // Sends a frequency after everything else and waits for its frame: all before it has been handled
    // (a command that waits may see the frequency handled inside its wait, and ends before this returns).
    void sync(QTcpSocket *peer)
    {
        // The frequency as digits in steps of 10 Hz, two to a byte: 430.000.000 gives 43 00 00 00.
        // The last byte tells the VFOs apart, 0x21 for VFO2 here and 0x01 for VFO1 in the keypad
        // test.
        const QByteArray marker = bytes({0x43, 0x00, 0x00, 0x00, 0x21});
        send(peer, "VFO2:430.000.000\r\n");
        ASSERT_TRUE(pumpEventsUntil([&] { return writes().contains(marker); }, kEventWaitMs));
        // The frame is the same every time, so it has to be wiped here or the next sync() would
        // find it at once and not wait. Frames written by the commands under test go with it:
        // check those before calling sync().
        link.clearRecords();
        // The marker command writes an event line of its own. Taking it out lets tests count lines
        // and use log.last() as if only their commands had been sent.
        log.removeIf([](const QString &l) { return l.contains(QStringLiteral(" ### VFO2 FREQUENCY CHANGE ")); });
    }

    // Matches part of a line, so callers pass the text with its words around it: " ### SATELLITE
    // MODE ACTIVATED " is not found in a line saying "SATELLITE MODE DE-ACTIVATED".
    int logged(const QString &event) const
    {
        return int(std::count_if(log.begin(), log.end(), [&](const QString &l) { return l.contains(event); }));
    }

    HeldPort port;
    // Not owned. It dangles once the window is unloaded, and connectPeer() goes through it, so a
    // test that opens another window must point it there first.
    ServerWindow *window = nullptr;
    std::vector<std::unique_ptr<QTcpSocket>> peers;
    // `log` holds the server's event lines, `reached` what recordAccessories() saw.
    QStringList log, reached;
};

TEST_F(RemoteWindowTest, PanelCommandsReachTheMainWindow)
{
    ASSERT_TRUE(window->Command2_Click());
    Root &r = *root;
    QTcpSocket *peer = connectPeer(QStringLiteral("abc"));
    // `done` is asked only after sync(), when the command has been handled, and looks at the state
    // the command should have left.
    struct Case {
        const char *command;
        std::function<bool()> done;
        const char *event;  // the event text of its line, or nothing for no line
    };
    // The order matters, as each command starts from the state the one before left. OFFON: selects
    // the minus shift, OFFPLUS: moves to plus, OFFMINUS: goes back and OFFOFF: clears both; each
    // OFF command for a picture likewise has its ON counterpart next to it.
    const Case cases[] = {
        {"FAST:", [&] { return r.tuning->fastTune() && r.FASTTUNE1->isVisibleTo(&r); }, " ### FAST TUNE ACTIVATED "},
        {"SLOW:", [&] { return !r.tuning->fastTune() && !r.FASTTUNE1->isVisibleTo(&r); }, " ### SLOW TUNE ACTIVATED "},
        {"SCANPICON:",
         [&] {
             // The command only shows the picture and sets the status flag. The scan activity must
             // stay off, or a remote station would start a scan by switching a display.
             return r.ScanPic->isVisibleTo(&r) && !r.activity->isOn(Activity::Scan) && window->server().status.scan();
         },
         " ### SCAN MODE ACTIVATED "},
        {"SCANPICOFF:", [&] { return !r.ScanPic->isVisibleTo(&r) && !window->server().status.scan(); },
         " ### SCAN MODE DE-ACTIVATED "},
        {"MEMPICON:", [&] { return r.MEMPIC1->isVisibleTo(&r); }, " ### MEMORY MODE ACTIVATED "},
        {"MEMPICOFF:", [&] { return !r.MEMPIC1->isVisibleTo(&r); }, " ### MEMORY MODE DE-ACTIVATED "},
        {"VFOPICOFF:", [&] { return !r.VFOpic->isVisibleTo(&r); }, " ### VFO MODE DE-ACTIVATED "},
        {"VFOPICON:", [&] { return r.VFOpic->isVisibleTo(&r); }, " ### VFO MODE ACTIVATED "},
        {"STEPPICOFF:", [&] { return !r.STEPpic->isVisibleTo(&r); }, nullptr},
        {"STEPPICON:", [&] { return r.STEPpic->isVisibleTo(&r); }, nullptr},
        {"OFFON:", [&] { return r.transmit->vfo1Minus(); }, " ### REPEATER OFFSET TURNED ON"},
        {"OFFPLUS:", [&] { return r.transmit->vfo1Plus(); }, " ### PLUS REPEATER OFFSET SELECTED"},
        {"OFFMINUS:", [&] { return r.transmit->vfo1Minus(); }, " ### MINUS REPEATER OFFSET SELECTED"},
        {"OFFOFF:", [&] { return !r.transmit->vfo1Minus() && !r.transmit->vfo1Plus(); },
         " ### REPEATER OFFSET TURNED OFF"},
        {"A>B:", [] { return true; }, " ### VFO COPY A > B "},
        {"A<B:", [] { return true; }, " ### VFO COPY A < B "},
        {"A<>B:", [] { return true; }, " ### VFO COPY A < > B "},
    };
    for (const Case &c : cases) {
        log.clear();
        send(peer, QByteArray(c.command) + "\r\n");
        sync(peer);
        EXPECT_TRUE(c.done()) << c.command;
        if (c.event) {
            ASSERT_EQ(log.size(), 1) << c.command;
            // Only the start is compared, because most of these lines go on with a time and date
            // that change from run to run.
            EXPECT_TRUE(log[0].startsWith(QStringLiteral("127.0.0.1") + QLatin1String(c.event)))
                << log[0].toStdString();
        } else {
            EXPECT_TRUE(log.isEmpty()) << c.command;
        }
    }
    // The repeater shift lines carry neither time nor date.
    send(peer, "OFFOFF:\r\n");
    // The offset is off already from the table above, yet the command writes its line again,
    // unlike the satellite, tuner and transverter pairs, which stay silent when nothing changes.
    sync(peer);
    EXPECT_EQ(log.last(), QStringLiteral("127.0.0.1 ### REPEATER OFFSET TURNED OFF "));
}

TEST_F(RemoteWindowTest, TheStatusReportsTheRadiosStateNotWhatTheLabelsShow)
{
    Root &r = *root;
    // The status is read directly, without going online, so what a station would be told is
    // checked without any network traffic.
    const remote::StatusSource &status = window->server().status;
    link.sim().setFrequency(7'050'000);
    link.sim().setRxStatus(19);  // S 9.0, squelch shut
    r.radio->poll();
    // Labels changed behind the window's back, and an entry being typed on VFO1.
    r.smeter->setText(QStringLiteral("III"));
    // Every label is set to something the radio did not report. A status built from the labels
    // would give "S 1.0" and "14.2_" below.
    r.digsmeter->setText(QStringLiteral("S-METER: S 1.0"));
    r.displays->setText(VfoDisplays::Vfo1, QStringLiteral("14.2_"));

    EXPECT_EQ(status.display(0), "7.050.000");
    EXPECT_EQ(status.display(1), "433.500.000");  // VFO2 outside satellite mode: the program's own
    // Two bars for each step of the value set on the simulator: 19 gives 38 here, and the power
    // row 21 gives 42 while transmitting.
    EXPECT_EQ(status.smeter(), QString(38, QLatin1Char('I')));
    EXPECT_EQ(status.digsmeter(), "S-METER: S 9.0");
    EXPECT_TRUE(status.pometer().isEmpty());

    // Transmitting: the power meter, the S-meter empty.
    link.sim().setPtt(true);
    link.sim().setTxPowerRow(21);
    // Reads the meters at once, so the test does not depend on the timing of a periodic poll.
    r.radio->readMeters();
    EXPECT_TRUE(status.smeter().isEmpty());
    EXPECT_EQ(status.digsmeter(), "P-METER: 50 WATT");
    EXPECT_EQ(status.pometer(), QString(42, QLatin1Char('I')));
    link.sim().setPtt(false);
}

TEST_F(RemoteWindowTest, ModeTuningAndKeypadCommandsPressTheMainWindowsButtons)
{
    ASSERT_TRUE(window->Command2_Click());
    QTcpSocket *peer = connectPeer(QStringLiteral("abc"));

    send(peer, "USB_1:\r\n");
    sync(peer);
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].startsWith(QStringLiteral("127.0.0.1 ### VFO1 USB MODE ACTIVATED "))) << log[0].toStdString();

    // Clears earlier frames, so the VFO1 frame awaited below can only come from the keypad entry.
    link.clearRecords();
    // NUM10 is the decimal point: the keys spell 145.5, which is 145.500.00 in steps of 10 Hz and
    // goes out as 14 55 00 00 followed by 0x01.
    send(peer, "ENTER_1:\r\nNUM1:\r\nNUM4:\r\nNUM5:\r\nNUM10:\r\nNUM5:\r\nOK:\r\n");
    // The frame has to be awaited before sync(), which wipes the record of frames written.
    ASSERT_TRUE(pumpEventsUntil(
        [&] {
            return writes().contains(bytes({0x14, 0x55, 0x00, 0x00, 0x01}));
        },
        kEventWaitMs));
    sync(peer);
    EXPECT_TRUE(log.last().contains(QStringLiteral(" ### BUTTON -OK- PUSHED "))) << log.last().toStdString();

    log.clear();
    send(peer, "MHZplus_1:\r\n");
    sync(peer);
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].contains(QStringLiteral(" ### VFO1 FREQUENCY CHANGE MHZ/PLUS ")));
    // The line must carry the frequency after the step, the one DISPLAY1 shows once the command is
    // done, not the one it started from.
    EXPECT_TRUE(log[0].endsWith(QStringLiteral("frequency: ") + root->DISPLAY1->text())) << log[0].toStdString();

    log.clear();
    send(peer, "STEP 5.0 khz:\r\n");
    sync(peer);
    // A step change writes no event line; it shows in the stored setting, in hertz (5.0 khz is
    // "5000"), and in the label.
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(stored(QStringLiteral("KHZ"), QStringLiteral("Step")), QStringLiteral("5000"));
    EXPECT_EQ(root->STEPpic->text(), QStringLiteral("KHZ-STEP:  5.0 khz"));
}

TEST_F(RemoteWindowTest, RemoteCommandsOpenNoMessageBoxOnTheServer)
{
    ASSERT_TRUE(window->Command2_Click());
    QTcpSocket *peer = connectPeer(QStringLiteral("abc"));
    root->CloseSer_Click();  // the keypad would ask for the CAT link with a message box
    messages.clear();
    send(peer, "ENTER_1:\r\nENTER_2:\r\nOK:\r\nTUNERON:\r\nTONE1750:\r\nFAST:\r\n");
    // sync() cannot be used, since it waits for a frame on the CAT link that was just closed.
    // FAST: is sent last and needs no link, so its line shows that the server has got through the
    // commands before it.
    ASSERT_TRUE(
        pumpEventsUntil([&] { return logged(QStringLiteral(" ### FAST TUNE ACTIVATED ")) == 1; }, kEventWaitMs));
    EXPECT_TRUE(messages.empty());
}

TEST_F(RemoteWindowTest, AccessoryCommandsReachTheirSeamWithTheKeyOrNumberTheyName)
{
    ASSERT_TRUE(window->Command2_Click());
    recordAccessories();
    QTcpSocket *peer = connectPeer(QStringLiteral("abc"));
    struct Case {
        QByteArray command;
        QString reached;   // empty: the seam is not called
        const char *line;  // the line after the address, time and date left out
    };
    // The code for a key is padded to three characters: the keyer gets it trimmed ("A"), while the
    // event line keeps the padding. Japanese codes of letters get the prefix JAP_, the digit 1
    // does not. The rotator values come without a line end and are directly followed by the next
    // command; "045" arrives as 45, and "xyz", which is no number, as 0.
    const Case cases[] = {
        {"TONE1750:\r\n", "TONE1750:", " ### 1750 HZ TONE SENT "},
        {"TONEDUAL:\r\n", "TONEDUAL:", " ### DUAL HZ TONE SENT "},
        {"RCW_ON:\r\n", "RCW_ON:", " ### CW-KEYER STARTED "},
        {"RCW_OFF:\r\n", "RCW_OFF:", " ### CW-KEYER CLOSED "},
        {"RCW_C:A  \r\n", "RCW_C:A", " ### CW CODE SENT: A   "},
        {"RCW_C:AR \r\n", "RCW_C:AR", " ### CW CODE SENT: AR  "},
        {"RCW_JC:SHI\r\n", "RCW_JC:JAP_SHI", " ### JAPANESE CW CODE SENT: SHI "},
        {"RCW_JC:1  \r\n", "RCW_JC:1", " ### JAPANESE CW CODE SENT: 1   "},
        // Names of no key of their table reach no keyer and are told as refused; a word space
        // keys nothing and writes nothing.
        {"RCW_C:<  \r\n", "", " ### CW CODE REFUSED: <   "},
        {"RCW_C:>  \r\n", "", " ### CW CODE REFUSED: >   "},
        {"RCW_C:\xE4  \r\n", "", " ### CW CODE REFUSED: \xE4   "},
        {"RCW_JC:XYZ\r\n", "", " ### JAPANESE CW CODE REFUSED: XYZ "},
        {"RCW_C:SP \r\n", "", nullptr},
        {"AZROTOR:045", "AZROTOR:45", " ### ARS AZIMUTHAL ROTATOR TURNED: Value = 045 "},
        {"ELROTOR:xyz", "ELROTOR:0", " ### ARS ELEVATIONAL ROTATOR TURNED: Value = "},
        {"TUNERON:\r\n", "TUNERON:", " ### LDG-TUNER ACTIVATED "},
        {"TRANSON:\r\n", "TRANSON:", " ### TRANSVERTER DISPLAY ACTIVATED "},
    };
    for (const Case &c : cases) {
        reached.clear();
        log.clear();
        send(peer, c.command);
        sync(peer);
        // The whole list is compared, so a command that reaches its accessory twice fails as
        // surely as one that does not reach it.
        EXPECT_EQ(reached, c.reached.isEmpty() ? QStringList() : QStringList{c.reached}) << c.command.constData();
        if (!c.line) {
            EXPECT_TRUE(log.isEmpty()) << c.command.constData();
            continue;
        }
        ASSERT_EQ(log.size(), 1) << c.command.constData();
        EXPECT_TRUE(log[0].startsWith(QStringLiteral("127.0.0.1") + QLatin1String(c.line))) << log[0].toStdString();
    }

    // A command whose window is not there yet is noted in the list and writes no event line.
    remote::unregisterAccessory("TONE1750:");
    log.clear();
    send(peer, "TONE1750:\r\n");
    sync(peer);
    EXPECT_TRUE(log.isEmpty());
    QStringList listed;
    // The list also holds the lines of the connection and the earlier commands, so the note is
    // looked for among them rather than expected alone.
    for (int i = 0; i < window->List1->count(); ++i)
        listed << window->List1->item(i)->text();
    EXPECT_TRUE(listed.contains(QStringLiteral("TONE1750: not available yet")))
        << listed.join(QLatin1Char('|')).toStdString();
}

TEST_F(RemoteWindowTest, GuestsCannotKeyButMayWorkThePanel)
{
    ASSERT_TRUE(window->Command2_Click());
    recordAccessories();
    // Any password other than the stored one makes the station a guest while guests are admitted,
    // which is how the window starts here.
    QTcpSocket *guest = connectPeer(QStringLiteral("wrong"));
    send(guest, "TXON:\r\nTONE1750:\r\nTONEDUAL:\r\nTUNERON:\r\nTUNEROFF:\r\nRCW_ON:\r\nRCW_C:A  \r\nRCW_JC:KA \r\n"
                "RCW_OFF:\r\nAZROTOR:090");
    sync(guest);
    // Stopping the keyer and turning a rotator are open to guests; transmitting, the tones, the
    // tuner and sending code are not. The entries come in the order the commands were sent.
    EXPECT_EQ(reached, (QStringList{"RCW_OFF:", "AZROTOR:90"}));
    EXPECT_FALSE(root->radio->txActive());
    EXPECT_FALSE(root->radio->pttKeyed());
}

TEST_F(RemoteWindowTest, OnOffPairsActOnlyWhenTheStateDiffers)
{
    ASSERT_TRUE(window->Command2_Click());
    Root &r = *root;
    bool tuner = false;
    // The assignment both sets the flag and returns true for success. The second callable tells
    // whether the tuner is on. It is given with TUNERON: only, and TUNEROFF: is judged by it too:
    // the second of two in a row must do nothing.
    remote::registerAccessory("TUNERON:", {[&](const QByteArray &) { return tuner = true; }, [&] { return tuner; }});
    remote::registerAccessory("TUNEROFF:", {[&](const QByteArray &) {
                                                tuner = false;
                                                return true;
                                            },
                                            {}});
    // The transverter button switches only with its window there.
    menus::registerWindow(QStringLiteral("transv"), [] {});
    // The guard removes the registration even when an ASSERT leaves the test early, so that no
    // later test finds the window registered.
    auto forgetWindow = qScopeGuard([] { menus::unregisterWindow(QStringLiteral("transv")); });
    QTcpSocket *peer = connectPeer(QStringLiteral("abc"));

    send(peer, "SATOFF:\r\nTUNEROFF:\r\nTRANSOFF:\r\n");  // all off already
    sync(peer);
    EXPECT_TRUE(log.filter(QStringLiteral("DE-ACTIVATED")).isEmpty());

    // Each command goes out twice: the first changes the state and writes its line, the second
    // finds the state already there. A count of 2 would mean that it acted again.
    send(peer, "SATON:\r\nSATON:\r\nTUNERON:\r\nTUNERON:\r\nTRANSON:\r\nTRANSON:\r\n");
    sync(peer);
    EXPECT_EQ(logged(QStringLiteral(" ### SATELLITE MODE ACTIVATED ")), 1);
    EXPECT_EQ(logged(QStringLiteral(" ### LDG-TUNER ACTIVATED ")), 1);
    EXPECT_EQ(logged(QStringLiteral(" ### TRANSVERTER DISPLAY ACTIVATED ")), 1);
    EXPECT_TRUE(r.radio->satOn());
    EXPECT_TRUE(tuner);
    // No accessory is registered for TRANSON: and TRANSOFF: in this test, so the two work through
    // the main window's button alone.
    EXPECT_TRUE(r.buttonBar->transverterOn());

    send(peer, "SATOFF:\r\nSATOFF:\r\nTUNEROFF:\r\nTUNEROFF:\r\nTRANSOFF:\r\nTRANSOFF:\r\n");
    sync(peer);
    // `log` still holds the lines of the ON commands, which do no harm: their text lacks the "DE-"
    // looked for here.
    EXPECT_EQ(logged(QStringLiteral(" ### SATELLITE MODE DE-ACTIVATED ")), 1);
    EXPECT_EQ(logged(QStringLiteral(" ### LDG-TUNER DE-ACTIVATED ")), 1);
    EXPECT_EQ(logged(QStringLiteral(" ### TRANSVERTER DISPLAY DE-ACTIVATED ")), 1);
    EXPECT_FALSE(r.radio->satOn());
    EXPECT_FALSE(tuner);
    EXPECT_FALSE(r.buttonBar->transverterOn());
}

TEST_F(RemoteWindowTest, ABadPortOrAFailedListenStaysOfflineWithAMessage)
{
    // This server really listens, unlike HeldPort, so the window's own attempt to listen on the
    // same port must fail.
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    // Empty, zero, above 65535, not a number, and in use. The port in use must stay last: the
    // check after the loop reads the message left by the last round.
    const QString cases[] = {QString(), QStringLiteral("0"), QStringLiteral("70000"), QStringLiteral("12a"),
                             QString::number(taken.serverPort())};
    // Inside the loop `port` is the text under test and hides the fixture's HeldPort; after the
    // loop the name means the held port again.
    for (const QString &port : cases) {
        messages.clear();
        window->Text2->setText(port);
        EXPECT_FALSE(window->Command2_Click()) << port.toStdString();
        EXPECT_FALSE(window->online());
        EXPECT_EQ(window->windowTitle(), ServerWindow::offlineCaption());
        EXPECT_TRUE(window->Text2->isEnabled());
        ASSERT_EQ(messages.size(), 1u) << port.toStdString();
    }
    // The system's reason comes with the refusal.
    EXPECT_TRUE(messages[0].text.contains(QStringLiteral("in use"), Qt::CaseInsensitive))
        << messages[0].text.toStdString();

    window->Text2->setText(port.text());
    ASSERT_TRUE(window->Command2_Click());
    EXPECT_EQ(window->windowTitle(), ServerWindow::onlineCaption());
    // Where it listens and whether guests come in, said plainly.
    EXPECT_TRUE(window->listening->text().startsWith(QStringLiteral("Listening on 127.0.0.1, port ")))
        << window->listening->text().toStdString();
    EXPECT_TRUE(window->listening->text().contains(QStringLiteral("Guests (any other password) are admitted.")));
    // Admission of guests can be switched while the server is online, and the text follows at
    // once. The second click restores the first state.
    window->Check1->click();
    EXPECT_TRUE(window->listening->text().contains(QStringLiteral("Guests are not admitted.")));
    window->Check1->click();
    EXPECT_FALSE(window->Text2->isEnabled());
    EXPECT_FALSE(window->Text1->isEnabled());
    window->Command3_Click();
    EXPECT_FALSE(window->online());
    EXPECT_EQ(window->windowTitle(), ServerWindow::offlineCaption());
    EXPECT_TRUE(window->Text2->isEnabled());

    // Without the CAT link the server does not start.
    root->CloseSer_Click();
    messages.clear();
    EXPECT_FALSE(window->Command2_Click());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, QStringLiteral("Please connect to the FT847 first by pushing the CAT ON button!"));
}

TEST_F(RemoteWindowTest, TheLogEscapesControlCharactersAndNeverHoldsAPassword)
{
    // Setting the text from code moves no focus, so the handler that stores the password is called
    // by hand.
    window->Text1->setText(QStringLiteral("secret7"));
    window->Text1_LostFocus();
    // The log file is switched on before going online, so that the logins and the stop line are
    // written to it.
    window->Check3->click();  // " log file"
    EXPECT_EQ(stored(QStringLiteral("TCP"), QStringLiteral("Logfile")), QStringLiteral("1"));
    ASSERT_TRUE(window->Command2_Click());
    recordAccessories();
    // The wrong login from an address of its own: a failed address waits before its next login.
    QTcpSocket *wrong = connectPeer(QStringLiteral("hunter2"), QStringLiteral("127.0.0.2"));
    sync(wrong);
    QTcpSocket *peer = connectPeer(QStringLiteral("secret7"));
    // Three characters, two of them control codes, which name no key. The refusal line must show
    // them as <1B> and <07>, not as raw bytes that would act on a terminal.
    send(peer, "RCW_C:\x1b\x07Z\r\n");
    sync(peer);
    window->Command3_Click();

    const QByteArray file = fileBytes(window->eventLog().logPath());
    EXPECT_TRUE(file.contains(" ### CW CODE REFUSED: <1B><07>Z ")) << file.constData();
    EXPECT_TRUE(file.contains("(FULL ACCESS LOGIN)"));
    EXPECT_TRUE(file.contains("########## server stopped at "));
    // Below 0x20 only line ends may occur, and only as pairs: a CR must be followed by LF and an
    // LF preceded by CR. Any other control byte fails with its position.
    for (qsizetype i = 0; i < file.size(); ++i) {
        const auto c = static_cast<unsigned char>(file[i]);
        if (c < 0x20) {
            ASSERT_TRUE((c == '\r' && file.mid(i, 2) == "\r\n") || (c == '\n' && i > 0 && file[i - 1] == '\r')) << i;
        }
    }
    // The passwords are nowhere: not in the log, the list or the settings.
    QString everything = QString::fromUtf8(file);
    for (int i = 0; i < window->List1->count(); ++i)
        everything += window->List1->item(i)->text();
    everything += stored(QStringLiteral("TCP"), QStringLiteral("serpass"));
    for (const char *secret : {"secret7", "hunter2"})
        EXPECT_FALSE(everything.contains(QLatin1String(secret), Qt::CaseInsensitive)) << secret;
    EXPECT_TRUE(remote::ServerPassword::isHash(stored(QStringLiteral("TCP"), QStringLiteral("serpass"))));
}

TEST_F(RemoteWindowTest, TheListKeepsItsLastLinesAndShowsEachWhole)
{
    window->show();
    const QString shortLine = QStringLiteral("IP-Adress:127.0.0.1 TIME:20:21:22 DATE:16/12/2026 CONNECTED %1");
    const QString longLine = QStringLiteral("IP-Adress:4096 ADDRESSES TIME:20:21:22 DATE:16/12/2026 123456 MORE IN 60 S: "
                                            "CLIENT CLOSED: NOT LOGGED IN, ITS ADDRESS HOLDS THE MOST WAITING PLACES %1");
    // Short and long lines alternate, even numbers short and odd long, and the number makes each
    // line distinct.
    const auto line = [&](int i) { return (i % 2 ? longLine : shortLine).arg(i); };
    constexpr int kMore = 10;
    for (int i = 0; i < ServerWindow::kListLines + kMore; ++i)
        emit window->server().listLine(line(i));
    pumpEvents();
    ASSERT_EQ(window->List1->count(), ServerWindow::kListLines);
    EXPECT_EQ(window->List1->item(0)->text(), line(kMore));
    EXPECT_EQ(window->List1->item(ServerWindow::kListLines - 1)->text(), line(ServerWindow::kListLines + kMore - 1));

    // Each line as wide and as high as a list of its own shows it.
    for (const int i : {0, 1, ServerWindow::kListLines - 2, ServerWindow::kListLines - 1}) {
        QListWidgetItem *item = window->List1->item(i);
        // A list with this single item gives the size its text needs, unaffected by the other
        // rows. Each pair of neighbours tested has one short and one long line.
        QListWidget own;
        own.setFont(window->List1->font());
        own.addItem(item->text());
        const QRect shown = window->List1->visualItemRect(item);
        // A row may be wider than its text, as when it spans the view, but not narrower; the
        // height has to match exactly.
        EXPECT_GE(shown.width(), own.sizeHintForColumn(0)) << i;
        EXPECT_EQ(shown.height(), own.sizeHintForRow(0)) << i;
    }
}

TEST_F(RemoteWindowTest, SaveNeverAppendsTheLogToItselfAndTheViewerShowsLinesAsTheyStand)
{
    // Hides the fixture's list of the same name: in this test `log` is the event log itself.
    remote::EventLog &log = window->eventLog();
    const QByteArray original = "1.2.3.4 ### FAST TUNE ACTIVATED 12:00:00 1/2/26, with a comma\r\nsecond line\r\n";
    writeFile(log.logPath(), original);

    window->Command4_Click();
    window->Command4_Click();  // pressed twice: still the log once
    // The line ends of the file become "\n" in the viewer, and the final one does not show as an
    // extra empty line.
    EXPECT_EQ(window->textbox->toPlainText(),
              QStringLiteral("1.2.3.4 ### FAST TUNE ACTIVATED 12:00:00 1/2/26, with a comma\nsecond line"));
    // The viewer holds just what the file has, so saving has nothing to add. Appending the whole
    // text here would double the log.
    window->Command7_Click();
    EXPECT_EQ(fileBytes(log.logPath()), original);

    window->textbox->appendPlainText(QStringLiteral("a note\x01"));
    window->Command7_Click();
    // Only the added line is written, not the text loaded before it, with its control character
    // escaped and the file's "\r\n" at its end.
    EXPECT_EQ(fileBytes(log.logPath()), original + "a note<01>\r\n");

    // The backup in the viewer is another text: saving it appends it.
    writeFile(log.backupPath(), "old line\r\n");
    window->Command9_Click();
    window->Command7_Click();
    EXPECT_EQ(fileBytes(log.logPath()), original + "a note<01>\r\nold line\r\n");

    QFile::remove(log.logPath());
    window->Command10_Click();
    EXPECT_EQ(window->Label60->text(), QStringLiteral("No active log file available... sorry!"));
    EXPECT_TRUE(window->textbox->toPlainText().isEmpty());
}

TEST_F(RemoteWindowTest, TheLogNeverWritesThroughALinkInItsPlace)
{
    remote::EventLog &log = window->eventLog();
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const QString target = elsewhere.path() + QStringLiteral("/other");
    writeFile(target, "theirs\r\n");
    // QFile::link() fails if something already has the link's name, so an existing log has to go
    // first.
    QFile::remove(log.logPath());
    ASSERT_TRUE(QFile::link(target, log.logPath()));
    log.setEnabled(true);
    // Appending still succeeds: the link gives way to a regular file holding the new line, and the
    // file it pointed to keeps its content.
    EXPECT_TRUE(log.append(QStringLiteral("an event")));
    EXPECT_EQ(fileBytes(target), QByteArray("theirs\r\n"));
    EXPECT_FALSE(QFileInfo(log.logPath()).isSymLink());
    EXPECT_EQ(fileBytes(log.logPath()), QByteArray("an event\r\n"));
}

TEST_F(RemoteWindowTest, DeleteNeedsAGoodBackupFirst)
{
    remote::EventLog &log = window->eventLog();
    const QByteArray content = "line one\r\nline two\r\n";
    writeFile(log.logPath(), content);

    // A backup that cannot be replaced (a folder stands in its place): the log stays.
    ASSERT_TRUE(QDir().mkpath(log.backupPath()));
    // A file inside makes sure that the folder cannot simply be removed as an empty one to make
    // room for the backup.
    writeFile(log.backupPath() + QStringLiteral("/keep"), "x");
    window->Command8_Click();
    EXPECT_EQ(fileBytes(log.logPath()), content);
    ASSERT_EQ(messages.size(), 2u);  // the question, then the refusal
    EXPECT_TRUE(messages[1].text.contains(QStringLiteral("not deleted")));

    // Cancel: nothing happens.
    QDir(log.backupPath()).removeRecursively();
    messages.clear();
    // This handler takes the place of the one set by the fixture, so it has to record the messages
    // itself for the later counts to hold.
    setMessageHandler([this](const MessageRecord &m) {
        messages.push_back(m);
        return QMessageBox::Cancel;
    });
    window->Command8_Click();
    EXPECT_EQ(fileBytes(log.logPath()), content);
    // The backup is made only after the question is answered with OK; a cancelled delete leaves no
    // trace.
    EXPECT_FALSE(QFile::exists(log.backupPath()));

    // OK with an old backup: replaced by the log, then the log goes.
    setMessageHandler([this](const MessageRecord &m) {
        messages.push_back(m);
        return QMessageBox::Ok;
    });
    // The old backup differs from the log, so the comparison below shows that it was replaced and
    // not kept or appended to.
    writeFile(log.backupPath(), "older\r\n");
    messages.clear();
    window->Command8_Click();
    EXPECT_FALSE(QFile::exists(log.logPath()));
    EXPECT_EQ(fileBytes(log.backupPath()), content);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].text, QStringLiteral("Ok... file deleted! (backup made: tcpserver.bak) "));
}

TEST_F(RemoteWindowTest, StartUpInServerModeOpensTheWindowOnlineAndTheMainWindowReachesItsStations)
{
    // The window from SetUp() has to go first, so that the start-up path opens its own. From here
    // to the assignment below, `window` points at a destroyed object.
    remote::unloadServerWindow();
    remote::startServerAtStartup();
    ServerWindow *w = remote::serverWindow();
    ASSERT_NE(w, nullptr);
    window = w;
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->online());
    // Being online is not enough: it takes a station that has logged in, as the same check after
    // connectPeer() shows.
    EXPECT_FALSE(remote::serverConnected());
    QTcpSocket *peer = connectPeer(QStringLiteral("abc"));
    sync(peer);
    EXPECT_TRUE(remote::serverConnected());
    // Drops what the server has sent so far, so that the text found below comes from serverSend().
    peer->readAll();
    EXPECT_TRUE(remote::serverSend(QStringLiteral("TXOFF:\r\n")));
    QByteArray got;
    EXPECT_TRUE(pumpEventsUntil(
        [&] {
            // TCP may deliver the text in pieces, so the reads are gathered until the whole
            // command has arrived.
            got += peer->readAll();
            return got.contains("TXOFF:\r\n");
        },
        kEventWaitMs));
}

}  // namespace
}  // namespace pelorin::test
