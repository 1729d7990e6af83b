// The DX-cluster terminal against a line server on 127.0.0.1: what typed lines send, the local
// commands, the socket's events in the terminal, the preset list, the address bank and the terminal's
// length limit.
#include "tests/Fixture.h"

#include "cluster/ClusterLink.h"
#include "cluster/ClusterWindow.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTcpServer>
#include <QTcpSocket>

namespace pelorin::test {
namespace {

using cluster::ClusterLink;

// The terminal's own line end, and also what a typed line is sent with until "EOL 1" changes it.
// Received chunks differ: they are closed with a bare line feed.
const QString kCrLf = QStringLiteral("\r\n");

// Works over real sockets and the Qt event loop, not on a virtual clock. A state change shows only
// once events have run, which is why the tests wait with pumpEventsUntil, bounded by kEventWaitMs,
// and why a check placed directly after connectTo still sees the link before its connection is
// made.
class Cluster : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Points the settings into the temporary folder, which keeps the bank test's SettingsStore
        // entries away from the user's own.
        SettingsStore::setFolder(m_dir.path() + QStringLiteral("/config"));
        // Records each message and answers Ok at once, since a real message box would wait for a
        // click.
        setMessageHandler([this](const MessageRecord &m) {
            messages.push_back(m);
            return QMessageBox::Ok;
        });
        // Keeps only the latest header text; an empty header therefore means that nothing has been
        // sent to it yet.
        QObject::connect(&link, &ClusterLink::headerText, [this](const QString &t) { header = t; });
        // Starts with no host and port 23, the state that the banner test and the first Port and
        // Address commands build on.
        link.load(QString(), QStringLiteral("23"));
    }
    // The handler captures this fixture, so it has to go before the fixture does.
    void TearDown() override { setMessageHandler({}); }

    // Starts the line server and connects the terminal to it.
    void connectToServer()
    {
        // A test may connect twice: the second call finds the server still listening and keeps its
        // port. listen() without a port lets the system pick a free one, hence serverPort()
        // wherever a port is needed.
        if (!server.isListening()) {
            ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
        }
        link.connectTo(QStringLiteral("127.0.0.1"), QString::number(server.serverPort()));
        // The two ends learn of the connection through separate events. The server's end is needed
        // for peer, the link's end before typed lines go to the socket, so both are awaited.
        ASSERT_TRUE(pumpEventsUntil([&] { return server.hasPendingConnections(); }, kEventWaitMs));
        // The server owns this socket, so the fixture never deletes it. A second connect replaces
        // the pointer.
        peer = server.nextPendingConnection();
        ASSERT_TRUE(pumpEventsUntil([&] { return link.state() == ClusterLink::State::Connected; }, kEventWaitMs));
    }
    // Collects across several reads, because TCP may deliver one line in pieces. On a timeout it
    // returns what has come so far, so a missing byte shows up as a failed comparison and not as a
    // hang.
    QByteArray receivedByServer(int bytes)
    {
        QByteArray got;
        pumpEventsUntil(
            [&] {
                got += peer->readAll();
                return got.size() >= bytes;
            },
            kEventWaitMs);
        return got;
    }
    // Feeds the text key by key: "\r" ends the line and carries it out, "\b" takes back the last
    // character.
    void type(const QString &text)
    {
        for (const QChar c : text)
            link.typeChar(c);
    }
    // What the terminal gained since `before`.
    QString added(const QString &before) const { return link.terminal().mid(before.size()); }

    QTemporaryDir m_dir;
    QList<MessageRecord> messages;
    ClusterLink link;
    QString header;
    QTcpServer server;
    // Null until connectToServer has run; receivedByServer and the direct writes need that call
    // first.
    QTcpSocket *peer = nullptr;
};

TEST_F(Cluster, LoadWritesTheBannerAndTakesTheBoxes)
{
    // Splitting gives one part more than there are line ends, so 12 parts stand for 11 line ends.
    // The rules of 66 "=" are parts 1 and 10.
    const QStringList lines = link.terminal().split(kCrLf);
    ASSERT_EQ(lines.size(), 12);
    EXPECT_EQ(lines[0], QStringLiteral("FT847-Vantorel winsock based telnet client dx-cluster logger v.1.0"));
    EXPECT_EQ(lines[1], QString(66, u'='));
    EXPECT_EQ(lines[10], QString(66, u'='));
    EXPECT_FALSE(lines[5].contains(QLatin1String("http"))) << "no web site";
    EXPECT_EQ(link.telnetPort(), QStringLiteral("23"));
    EXPECT_EQ(link.lineEnd(), kCrLf);
}

TEST_F(Cluster, TypedLineGoesOutWithCrLfAndAfterEol1WithCrAlone)
{
    connectToServer();
    EXPECT_TRUE(link.terminal().endsWith(kCrLf + QStringLiteral("Connected...") + kCrLf +
                                         QStringLiteral("Status: Connected to 127.0.0.1 on port ") +
                                         QString::number(server.serverPort()) + kCrLf));
    type(QStringLiteral("SH/DX\r"));
    // Five characters plus CR and LF make the 7 bytes waited for.
    EXPECT_EQ(receivedByServer(7), QByteArray("SH/DX\r\n"));
    EXPECT_TRUE(link.typedLine().isEmpty());

    // The link has to be closed first: while connected, "EOL 1" would go to the server as text
    // instead of being taken as a local command.
    link.closeTelnet();
    type(QStringLiteral("EOL 1\r"));
    EXPECT_EQ(link.lineEnd(), QStringLiteral("\r"));
    connectToServer();
    type(QStringLiteral("SH/DX\r"));
    // Waits for 6 bytes, the text and CR; an LF arriving along with them would make the result
    // longer and fail the comparison.
    EXPECT_EQ(receivedByServer(6), QByteArray("SH/DX\r"));
}

TEST_F(Cluster, ConnectWritesConnectingAndTheStatusLineOnlyWhenConnected)
{
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const QString port = QString::number(server.serverPort());
    const QString before = link.terminal();
    link.connectTo(QStringLiteral("127.0.0.1"), port);
    // No events have run since connectTo, so only the "Connecting" line can be there. The status
    // line has to wait for the socket's own event.
    EXPECT_EQ(added(before), QStringLiteral("Connecting to 127.0.0.1 on port ") + port + kCrLf);
    ASSERT_TRUE(pumpEventsUntil([&] { return link.state() == ClusterLink::State::Connected; }, kEventWaitMs));
    EXPECT_TRUE(added(before).contains(QStringLiteral("Status: Connected to 127.0.0.1 on port ") + port));
}

TEST_F(Cluster, ReceivedChunksAppendWithALineFeedAndGoUpperCaseToTheHeader)
{
    connectToServer();
    // Sent without a line end, so the "\n" expected below can only come from the terminal, which
    // adds one to the chunk.
    peer->write("dx de g4abc: 14025.0 k1xyz");
    ASSERT_TRUE(pumpEventsUntil([&] { return link.terminal().contains(QLatin1String("k1xyz")); }, kEventWaitMs));
    EXPECT_TRUE(link.terminal().endsWith(QStringLiteral("dx de g4abc: 14025.0 k1xyz\n")));
    EXPECT_TRUE(header.isEmpty());

    // Copying turns the text to upper case in the terminal as well as in the header; the header
    // gets it without the added line feed.
    link.setCopyToHeader(true);
    peer->write("dx de dl1aa: 7010.0 ok2bb");
    ASSERT_TRUE(pumpEventsUntil([&] { return !header.isEmpty(); }, kEventWaitMs));
    EXPECT_EQ(header, QStringLiteral("DX DE DL1AA: 7010.0 OK2BB"));
    EXPECT_TRUE(link.terminal().endsWith(QStringLiteral("DX DE DL1AA: 7010.0 OK2BB\n")));
}

TEST_F(Cluster, PeerCloseLeavesTheLinkClosingAndLinesGoToLocalCommands)
{
    connectToServer();
    peer->close();
    // When the other side closes, the link stays in Closing and does not go on to Closed, which is
    // what the next two checks depend on.
    ASSERT_TRUE(pumpEventsUntil([&] { return link.state() == ClusterLink::State::Closing; }, kEventWaitMs));
    EXPECT_TRUE(link.terminal().endsWith(kCrLf + QStringLiteral("Disconnected...") + kCrLf));

    QString before = link.terminal();
    link.status();
    // In Closing, status() writes its two rules with no line between them, as the link is neither
    // connected nor closed.
    EXPECT_EQ(added(before), QString(39, u'=') + kCrLf + QString(39, u'=') + kCrLf);

    before = link.terminal();
    type(QStringLiteral("Port 7300\r"));
    // The first line is the echo of the typing, the second the command's answer. Calling
    // localCommand directly, as other tests do, gives the answer alone.
    EXPECT_EQ(added(before), QStringLiteral("Port 7300") + kCrLf + QStringLiteral("Port: 7300") + kCrLf);
}

TEST_F(Cluster, StatusWhileClosedAndConnected)
{
    QString before = link.terminal();
    link.status();
    EXPECT_EQ(added(before), QString(39, u'=') + kCrLf + QStringLiteral("Status: Disconnected...") + kCrLf +
                                 QString(39, u'=') + kCrLf);
    connectToServer();
    before = link.terminal();
    link.status();
    EXPECT_TRUE(added(before).contains(QStringLiteral("Status: Connected to 127.0.0.1 on port ") +
                                       QString::number(server.serverPort()) + kCrLf));
}

TEST_F(Cluster, RefusedConnectionReportsTheErrorAndClosesTheSocket)
{
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const QString port = QString::number(server.serverPort());
    // Listening and closing again yields a port number that nothing is listening on, so the
    // connection to it is refused quickly.
    server.close();
    link.connectTo(QStringLiteral("127.0.0.1"), port);
    ASSERT_TRUE(
        pumpEventsUntil([&] { return link.terminal().contains(QLatin1String("Winsock ERROR: ")); }, kEventWaitMs));
    EXPECT_EQ(link.state(), ClusterLink::State::Closed);
    EXPECT_FALSE(link.terminal().contains(QLatin1String("Status: Connected")));
}

TEST_F(Cluster, ConnectWithoutHostOrWithAPortOutOfRangeShowsAttention)
{
    // The first entry fails on the empty host alone, its port being valid. The others have a good
    // host and a port just below the range 1 to 65535, just above it, or not a number.
    for (const auto &[host, port] : std::vector<std::pair<QString, QString>>{
             {QString(), QStringLiteral("23")},
             {QStringLiteral("127.0.0.1"), QStringLiteral("0")},
             {QStringLiteral("127.0.0.1"), QStringLiteral("65536")},
             {QStringLiteral("127.0.0.1"), QStringLiteral("abc")},
         }) {
        messages.clear();
        const QString before = link.terminal();
        link.connectTo(host, port);
        ASSERT_EQ(messages.size(), 1) << port.toStdString();
        EXPECT_EQ(messages[0].title, QStringLiteral("Attention"));
        EXPECT_TRUE(messages[0].text.startsWith(QLatin1String("Please enter a valid IP and port number first! ")));
        // A refused call writes nothing and opens nothing, yet the host and port it was given are
        // still taken over.
        EXPECT_EQ(link.terminal(), before);
        EXPECT_EQ(link.state(), ClusterLink::State::Closed);
        EXPECT_EQ(link.telnetHost(), host);
        EXPECT_EQ(link.telnetPort(), port);
    }
}

TEST_F(Cluster, LocalCommandsWriteTheirAnswers)
{
    // The cases run in order on one link and what they set stays: "Port" empties the port, then
    // "Port:7300" fills it, with a colon accepted in place of the space. Lower-case "help" writes
    // nothing because commands are case sensitive.
    const struct {
        const char *line, *written;
    } cases[] = {
        {"help", ""},
        {"Port", "Port: \r\n"},
        {"Port:7300", "Port: 7300\r\n"},
        {"Address dxc.example.net", "Address: dxc.example.net\r\n"},
        {"EOL 2", "\r\nEOL = Cr + Lf\r\n"},
        {"EOL 3", "\r\nInvalid Choice.\r\n"},
        {"EOL", "\r\nInvalid Choice.\r\n\r\n1 for Cr, 2 for Cr + Lf\r\n"},
        {"Protocol UDP", "\r\nProtocol set to UDP.\r\n"},
        {"Protocol TCP", "\r\nProtocol set to TCP.\r\n"},
        {"Protocol", "\r\nInvalid Choice.\r\n\r\nUDP or TCP\r\n"},
        {"nothing", ""},
    };
    for (const auto &c : cases) {
        // Taken afresh for each case, since added() cuts by length. It holds only while the
        // terminal has not dropped text from its front.
        const QString before = link.terminal();
        link.localCommand(QLatin1String(c.line));
        EXPECT_EQ(added(before), QLatin1String(c.written)) << c.line;
    }
    EXPECT_EQ(link.telnetHost(), QStringLiteral("dxc.example.net"));
    EXPECT_EQ(link.telnetPort(), QStringLiteral("7300"));

    const QString before = link.terminal();
    link.localCommand(QStringLiteral("Help"));
    EXPECT_TRUE(added(before).startsWith(QStringLiteral("Commands are case sensitive!") + kCrLf));
    EXPECT_TRUE(added(before).contains(QStringLiteral("Help     Port     Address     Open") + kCrLf +
                                       QStringLiteral("EOL     Protocol") + kCrLf));
}

TEST_F(Cluster, OpenChecksHostAndPortThenConnects)
{
    // Clears both boxes. The host is checked before the port, so the first Open asks for the
    // address only, and the second, with the address given, for the port.
    link.load(QString(), QString());
    QString before = link.terminal();
    link.localCommand(QStringLiteral("Open"));
    EXPECT_EQ(added(before), QStringLiteral("Please enter a host address...") + kCrLf);
    link.localCommand(QStringLiteral("Address 127.0.0.1"));
    before = link.terminal();
    link.localCommand(QStringLiteral("Open"));
    EXPECT_EQ(added(before), QStringLiteral("Please enter a port number...") + kCrLf);
    EXPECT_EQ(link.state(), ClusterLink::State::Closed);

    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    link.localCommand(QStringLiteral("Port ") + QString::number(server.serverPort()));
    before = link.terminal();
    link.localCommand(QStringLiteral("Open"));
    EXPECT_EQ(added(before),
              QStringLiteral("Connecting to 127.0.0.1 on port ") + QString::number(server.serverPort()) + kCrLf);
    EXPECT_TRUE(pumpEventsUntil([&] { return link.state() == ClusterLink::State::Connected; }, kEventWaitMs));
}

TEST_F(Cluster, BackspaceEditsTheTypedLineOnly)
{
    QString before = link.terminal();
    // With nothing typed, a backspace must not eat into the text already in the terminal.
    link.typeChar(u'\b');
    EXPECT_EQ(link.terminal(), before);
    type(QStringLiteral("SH/DXX\b"));
    EXPECT_EQ(link.typedLine(), QStringLiteral("SH/DX"));
    EXPECT_EQ(added(before), QStringLiteral("SH/DX"));
}

TEST_F(Cluster, DisconnectAndExitRestoreTheHeaderAndReportTheClose)
{
    // Nothing needs to listen on this port: no events run before the disconnect, so the outcome of
    // the attempt plays no part.
    link.connectTo(QStringLiteral("127.0.0.1"), QStringLiteral("7300"));
    QString before = link.terminal();
    link.disconnectTelnet();
    EXPECT_EQ(added(before), QStringLiteral("Disconnected from 127.0.0.1 on port 7300") + kCrLf);
    EXPECT_EQ(header, ClusterLink::headerOnDisconnect());
    // The text sent on disconnect holds 99 spaces in all; exitTelnet then puts the design text
    // back.
    EXPECT_EQ(header.count(u' '), 48 + 47 + 4);
    link.exitTelnet();
    EXPECT_EQ(header, ClusterLink::headerDesign());
    EXPECT_EQ(link.state(), ClusterLink::State::Closed);
}

TEST_F(Cluster, TerminalLimitDropsTheOldestLinesAndKeepsTheNewText)
{
    const QString filler = QStringLiteral("Port ") + QString(94, u'x');  // writes 102 characters
    // "Port: ", 94 characters and CR LF make 6 + 94 + 2 = 102. The loop stops when another such
    // line would no longer fit, leaving a room below 102.
    while (link.terminal().size() + 102 <= ClusterLink::kTerminalLimit)
        link.localCommand(filler);
    const int room = ClusterLink::kTerminalLimit - int(link.terminal().size());
    ASSERT_LT(room, 102);
    // "Address: " takes 9 characters and CR LF 2, hence room - 11 for the rest: with a room of 50,
    // 9 + 39 + 2 = 50. The room must be at least 11, which depends on the banner's length and the
    // limit.
    link.localCommand(QStringLiteral("Address ") + QString(room - 11, u'y'));  // exactly fills it
    EXPECT_EQ(link.terminal().size(), ClusterLink::kTerminalLimit) << "the limit itself stays";
    EXPECT_TRUE(link.terminal().startsWith(QLatin1String("FT847-Vantorel")));

    // Writes 17 characters into a full terminal. Dropping the title line makes enough room, so the
    // banner's first rule becomes the new start.
    link.localCommand(QStringLiteral("Address newest"));
    EXPECT_LE(link.terminal().size(), ClusterLink::kTerminalLimit);
    EXPECT_TRUE(link.terminal().endsWith(QStringLiteral("Address: newest") + kCrLf));
    EXPECT_TRUE(link.terminal().startsWith(QString(66, u'=') + kCrLf)) << "only the oldest whole line went";
}

TEST_F(Cluster, AChunkLongerThanTheTerminalKeepsItsNewestPart)
{
    connectToServer();
    QByteArray flood;
    for (int i = 0; flood.size() < 3 * ClusterLink::kTerminalLimit; ++i)
        flood += "DX de K1ABC: 14025.0 spot " + QByteArray::number(i) + "\r\n";
    // The tail has no line end, so "last\n" at the end of the terminal shows that the final read
    // is in. Waiting for a size would not tell, because the terminal is cut back while the flood
    // arrives.
    peer->write(flood + "last");
    ASSERT_TRUE(pumpEventsUntil([&] { return link.terminal().endsWith(QLatin1String("last\n")); }, kEventWaitMs));
    EXPECT_LE(link.terminal().size(), ClusterLink::kTerminalLimit);
}

TEST_F(Cluster, ALineWithoutEndIsShownInBoundedLinesAndTheHeaderGetsItsNewestPart)
{
    // The window is made before the text arrives so that its view follows the link through every
    // read.
    cluster::ClusterWindow window(link);
    connectToServer();
    link.setCopyToHeader(true);
    // All 40,003 characters have to fit within the terminal limit, or the check that nothing is
    // lost could not hold. They are looked for in upper case because copying to the header is on.
    QByteArray endless(40'000, 'x');
    endless += "end";
    peer->write(endless);
    ASSERT_TRUE(
        pumpEventsUntil([&] { return window.Text1->toPlainText().endsWith(QLatin1String("END\n")); }, kEventWaitMs));
    // The terminal keeps the text as it came (a line end after each read); the view breaks the long
    // line, nothing of it lost.
    EXPECT_TRUE(QString(link.terminal()).remove(u'\n').contains(QString(40'000, u'X') + QStringLiteral("END")));
    const QString shown = window.Text1->toPlainText();
    qsizetype longest = 0;
    for (const QStringView line : QStringView(shown).split(u'\n'))
        longest = std::max(longest, line.size());
    EXPECT_LE(longest, cluster::ClusterWindow::kViewLineChars);
    // The same characters but for the line ends (the view makes every CR LF one line end).
    const auto text = [](QString t) { return t.remove(u'\r').remove(u'\n'); };
    // Terminal and view break the text at different places, so both are compared with their line
    // ends taken out.
    EXPECT_EQ(text(shown), text(link.terminal()));
    EXPECT_LE(header.size(), ClusterLink::kHeaderLimit);
    EXPECT_TRUE(header.endsWith(QLatin1String("END")));
}

// Needs no fixture, as the preset functions are static. An entry is split at its first colon only
// ("a:b:c" gives "a" and "b:c"), a missing port becomes 23, and a "###" heading leaves both boxes
// empty.
TEST(ClusterPresets, EntriesFillTheBoxes)
{
    const struct {
        const char *entry, *host, *port;
    } cases[] = {
        {"dxc.example.net:7300", "dxc.example.net", "7300"},
        {"dxc.example.net", "dxc.example.net", "23"},
        {"a:b:c", "a", "b:c"},
        {"###Local network", "", ""},
        {"", "", ""},
    };
    for (const auto &c : cases) {
        const auto [host, port] = ClusterLink::presetBoxes(QLatin1String(c.entry));
        EXPECT_EQ(host, QLatin1String(c.host)) << c.entry;
        EXPECT_EQ(port, QLatin1String(c.port)) << c.entry;
    }
    // A preset that begins with "#" must have three of them, the form that is treated as a
    // heading.
    for (const QString &entry : ClusterLink::presets())
        EXPECT_FALSE(entry.startsWith(u'#') && !entry.startsWith(QLatin1String("###"))) << entry.toStdString();
}

TEST_F(Cluster, BankSavesAllTwelveEntriesAndRefreshReadsThem)
{
    cluster::ClusterWindow window(link);
    window.load();
    for (int i = 0; i < cluster::ClusterWindow::kBankSize; ++i) {
        // Entry 3 has a port but no host, to show that an empty field is written too.
        window.txtIP1[i]->setText(i == 3 ? QString() : QStringLiteral("host%1").arg(i));
        window.txtPort[i]->setText(QString::number(7300 + i));
    }
    window.saveBank();
    for (int i = 0; i < cluster::ClusterWindow::kBankSize; ++i) {
        // Asks whether the key exists, because get() with an empty default could not tell a stored
        // empty host from one never saved.
        EXPECT_TRUE(SettingsStore::contains(QStringLiteral("Vantorel"), QStringLiteral("dxcluster"),
                                            QStringLiteral("IP%1").arg(i)));
        EXPECT_EQ(SettingsStore::get(QStringLiteral("Vantorel"), QStringLiteral("dxcluster"),
                                     QStringLiteral("PORT%1").arg(i), QString()),
                  QString::number(7300 + i));
    }
    // Typed but not saved, so refreshBank must replace it with the stored host5.
    window.txtIP1[5]->setText(QStringLiteral("typed"));
    window.refreshBank();
    EXPECT_EQ(window.txtIP1[5]->text(), QStringLiteral("host5"));

    window.showBank(true);
    EXPECT_TRUE(window.bankShown());
    // Entry 7 was saved with port 7300 + 7 = 7307. Taking it fills the two boxes and hides the
    // bank.
    window.takeBankEntry(7);
    EXPECT_FALSE(window.bankShown());
    EXPECT_EQ(window.Text2->text(), QStringLiteral("host7"));
    EXPECT_EQ(window.Text3->text(), QStringLiteral("7307"));
    EXPECT_EQ(link.state(), ClusterLink::State::Closed) << "taking an entry does not connect";

    window.choosePreset(QStringLiteral("dxc.example.net"));
    EXPECT_EQ(window.Text2->text(), QStringLiteral("dxc.example.net"));
    EXPECT_EQ(window.Text3->text(), QStringLiteral("23"));
}

}  // namespace
}  // namespace pelorin::test
