// Tests of the FT-847 simulator: the frame logic, the in-process line double and the
// pseudo-terminal program.
#include "tests/EventWait.h"
#include "tests/sim/Ft847Sim.h"
#include "tests/sim/SimBackend.h"

#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

using ft847::Simulator;
using ft847::Vfo;
using pelorin::test::kEventWaitMs;

namespace {

// fromHex skips characters that are not hex digits, so the tables below can put spaces between
// frames: "0000000003 00000000E7" gives ten bytes.
QByteArray hex(const char *text) { return QByteArray::fromHex(text); }

// A frame is five bytes: four of data, then the opcode. The simulator ignores other frames until
// this one has come, unless its gate is set otherwise.
const QByteArray kCatOn = hex("0000000000");
const QByteArray kReadMain = hex("0000000003");

// Queued signals and QProcess want an application object.
void ensureApp()
{
    // QCoreApplication keeps references to argc and argv, so they must live as long as it does;
    // hence the statics. The object is made once and stays until the process ends.
    static int argc = 1;
    static char name[] = "sim_tests";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

// Reads until `n` bytes came or a generous bound passed.
QByteArray readReply(ft847::SimBackend &b, int n)
{
    // Gives up after 50 waits of 100 ms, about 5 s, and returns what has come. The result can be
    // short or longer than `n`, so callers compare the bytes themselves.
    QByteArray got;
    for (int i = 0; i < 50 && got.size() < n; ++i) {
        b.waitForInput(100);
        got += b.readAll();
    }
    return got;
}

// ---------------------------------------------------------------------------------------------
// Frame logic

TEST(SimFrames, FrequencyCodingRoundTrips)
{
    // The code is eight decimal digits in units of 10 Hz, two to a byte: 145'500'000 / 10 gives
    // 14550000, and 7'050'000 / 10 gives 705000, padded to 00705000.
    const struct {
        qint64 hz;
        const char *bcd;
    } cases[] = {
        {145'500'000, "14550000"}, {7'050'000, "00705000"},   {500'000, "00050000"},
        {14'200'000, "01420000"},  {999'999'990, "99999999"}, {0, "00000000"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.hz);
        EXPECT_EQ(ft847::encodeFrequency(c.hz), hex(c.bcd));
        EXPECT_EQ(ft847::decodeFrequency(hex(c.bcd)), c.hz);
    }
    EXPECT_EQ(ft847::encodeFrequency(145'500'009), hex("14550000"));  // below 10 Hz is dropped
    // 1'000'000'000 / 10 needs nine digits, one more than fits, and the result is an empty array.
    // Decoding refuses in its own way, with no value, for a digit above 9 and for three bytes
    // instead of four.
    EXPECT_TRUE(ft847::encodeFrequency(1'000'000'000).isEmpty());
    EXPECT_FALSE(ft847::decodeFrequency(hex("145A0000")));
    EXPECT_FALSE(ft847::decodeFrequency(hex("145500")));
    EXPECT_EQ(ft847::parseMode("fmn"), ft847::mode::FmN);
    EXPECT_EQ(ft847::parseMode("0x82"), ft847::mode::CwN);
    EXPECT_FALSE(ft847::parseMode("XYZ"));
}

TEST(SimFrames, RepliesToFrameSequences)
{
    // A read answers with four frequency bytes and the mode byte. In the first case 01420000 is
    // 14.2 MHz and the second frame carries mode 01, so the read gives 0142000001. Rows that
    // expect 1455000008 show the untouched default, which proves that the frame before the read
    // changed nothing. In the last row the set sent while CAT was off has left no trace either.
    const struct {
        const char *name;
        const char *frames;  // after CAT ON
        const char *reply;
    } cases[] = {
        {"main after set 14.200 USB", "0142000001 0100000007 0000000003", "0142000001"},
        {"default main", "0000000003", "1455000008"},
        {"sat rx", "4353000011 8800000017 0000000013", "4353000088"},
        {"sat tx", "1459500021 0100000027 0000000023", "1459500001"},
        {"sat sets leave main alone", "4353000011 0200000017 0000000003", "1455000008"},
        {"main set leaves sat alone", "0070500001 0000000013", "4350000008"},
        {"bad BCD set is ignored", "0A00000001 0000000003", "1455000008"},
        {"unknown mode byte is ignored", "0500000007 0000000003", "1455000008"},
        {"narrow CW-R", "8300000007 0000000003", "1455000083"},
        {"tx status keyed", "0000000008 00000000F7", "14"},
        {"tx status after unkey", "0000000008 0000000088 00000000F7", "FF"},
        {"rx status", "00000000E7", "80"},
        {"unknown opcode gets no reply", "00000000FE 0000000003", "1455000008"},
        {"several reads in one go", "0000000003 00000000E7", "1455000008 80"},
        {"CAT off ignores all but CAT ON", "0000000080 0000000003 0142000001 0000000000 0000000003", "1455000008"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new simulator for each row, so no row depends on the state another left.
        Simulator sim;
        EXPECT_EQ(sim.feed(kCatOn + hex(c.frames)), hex(c.reply));
        // Nothing is left over, so even an ignored or unknown frame was consumed whole and the
        // next one starts at the right byte.
        EXPECT_EQ(sim.pendingBytes(), 0);
    }
}

TEST(SimFrames, SettingFramesChangeState)
{
    using Get = std::function<int(const Simulator &)>;
    const Get mainTone = [](const Simulator &s) { return s.vfo(Vfo::Main).toneMode; };
    // Setting frames give no reply, so each row reads the state through an accessor. The values
    // are cast to int to let flags, codes and offsets share one column.
    const struct {
        const char *frame;
        Get get;
        int want;
    } cases[] = {
        {"000000004E", [](const Simulator &s) { return int(s.satMode()); }, 1},
        {"4E0000004E 000000008E", [](const Simulator &s) { return int(s.satMode()); }, 0},
        {"0900000009", [](const Simulator &s) { return int(s.repeaterShift()); }, 0x09},
        {"4900000009", [](const Simulator &s) { return int(s.repeaterShift()); }, 0x49},
        {"0007060009", [](const Simulator &s) { return int(s.repeaterOffsetHz()); }, 7'600'000},
        {"0000060009", [](const Simulator &s) { return int(s.repeaterOffsetHz()); }, 600'000},
        {"0000010009", [](const Simulator &s) { return int(s.repeaterOffsetHz()); }, 100'000},
        // An offset frame does not touch the shift and the other way round.
        {"4900000009 0001000009", [](const Simulator &s) { return int(s.repeaterShift()); }, 0x49},
        {"2A0000000A", mainTone, 0x2A},
        {"0A0000001A", mainTone, 0x8A},
        {"4A0000002A", [](const Simulator &s) { return int(s.vfo(Vfo::SatTx).toneMode); }, 0x4A},
        {"330000000A", mainTone, 0x8A},  // not a tone mode
        {"0D0000001B", [](const Simulator &s) { return int(s.vfo(Vfo::SatRx).ctcssCode); }, 0x0D},
        {"075400000C", [](const Simulator &s) { return s.vfo(Vfo::Main).dcsCode; }, 754},
        {"002300002C", [](const Simulator &s) { return s.vfo(Vfo::SatTx).dcsCode; }, 23},
        {"081100000C", [](const Simulator &s) { return s.vfo(Vfo::Main).dcsCode; }, 23},  // digit 8
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.frame);
        Simulator sim;
        EXPECT_TRUE(sim.feed(kCatOn + hex(c.frame)).isEmpty());
        EXPECT_EQ(c.get(sim), c.want);
    }
}

TEST(SimFrames, CatGateCanBeSwitchedOff)
{
    Simulator sim;
    EXPECT_TRUE(sim.feed(kReadMain).isEmpty());
    // A frame dropped by the gate is still kept in a list of its own, so a test can tell it from
    // one that never came.
    EXPECT_EQ(sim.ignoredFrames(), QList<QByteArray>{kReadMain});
    sim.setObeysCatOnOff(false);
    EXPECT_EQ(sim.feed(kReadMain), hex("1455000008"));
    // Switching the gate off does not turn CAT on; the read is answered although the state still
    // says off.
    EXPECT_FALSE(sim.catOn());
}

TEST(SimFrames, PartialFramesWaitForTheRest)
{
    Simulator sim;
    // Set directly rather than by a frame, so the frame log below holds only the two frames fed
    // here.
    sim.setCatOn(true);
    // Ten bytes, fed as 2 + 6 + 2. The middle piece brings the last three bytes of the set and the
    // first three of the read, so the set takes effect while three bytes stay pending.
    const QByteArray setThenRead = hex("0142000001") + kReadMain;
    EXPECT_TRUE(sim.feed(setThenRead.left(2)).isEmpty());
    EXPECT_EQ(sim.frequency(), 145'500'000);
    EXPECT_TRUE(sim.feed(setThenRead.mid(2, 6)).isEmpty());  // completes the set, starts the read
    EXPECT_EQ(sim.frequency(), 14'200'000);
    EXPECT_EQ(sim.pendingBytes(), 3);
    // Only the frequency was set, so the mode byte is still the default 08.
    EXPECT_EQ(sim.feed(setThenRead.mid(8)), hex("0142000008"));
    EXPECT_EQ(sim.frames(), (QList<QByteArray>{setThenRead.left(5), kReadMain}));
    EXPECT_EQ(sim.framesWithOpcode(0x03), QList<QByteArray>{kReadMain});
    sim.clearLog();
    EXPECT_TRUE(sim.frames().isEmpty());
}

TEST(SimFrames, ReplyFaults)
{
    // `param` depends on the fault: for Short it is the number of bytes kept, so 3 cuts 1455000008
    // to 145500 and leaves the one-byte status whole; for Late it is the delay in ms. Garbage
    // spoils the frequency digits but neither the mode byte nor the status.
    const struct {
        Simulator::Fault fault;
        int param;
        const char *freqReply;
        const char *statusReply;
        int delayMs;
    } cases[] = {
        {Simulator::Fault::Normal, 0, "1455000008", "80", 0},   {Simulator::Fault::Silent, 0, "", "", 0},
        {Simulator::Fault::Short, 3, "145500", "80", 0},        {Simulator::Fault::Garbage, 0, "ABABABAB08", "80", 0},
        {Simulator::Fault::Late, 250, "1455000008", "80", 250},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.fault));
        Simulator sim;
        sim.setCatOn(true);
        sim.setFault(c.fault, c.param);
        // Kept until changed: the second read is faulted as well.
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(sim.feed(kReadMain), hex(c.freqReply));
            EXPECT_EQ(sim.feed(hex("00000000E7")), hex(c.statusReply));
        }
        // The simulator itself does not wait: feed returns a late reply at once and only states
        // the delay. Holding the bytes back is the work of the line double.
        EXPECT_EQ(sim.replyDelayMs(), c.delayMs);
    }

    Simulator sim;
    sim.setCatOn(true);
    sim.setNextReply(hex("1234"));
    EXPECT_EQ(sim.feed(kReadMain), hex("1234"));
    EXPECT_EQ(sim.feed(kReadMain), hex("1455000008"));  // used once
}

// ---------------------------------------------------------------------------------------------
// The in-process line

struct SimLine : ::testing::Test {
    // The order of these members matters: the port is made by the link's factory and `sim` refers
    // to the port, and destruction in reverse order ends the port before its link.
    ft847::SimLink link;
    std::unique_ptr<pelorin::CommBackend> port = link.factory()("/dev/ttyUSB0");
    // This is the port's backend, with access to the bytes in flight. The simulated radio is
    // `link.sim()`.
    ft847::SimBackend &sim = static_cast<ft847::SimBackend &>(*port);

    // The other line settings keep their defaults. A failed ASSERT leaves only this helper, not
    // the test that called it.
    void openAt(int baud)
    {
        pelorin::LineSettings s;
        s.baud = baud;
        QString error;
        ASSERT_TRUE(port->open(s, &error)) << error.toStdString();
    }
};

TEST_F(SimLine, RecordsEachWriteCallApart)
{
    openAt(57600);
    link.sim().setCatOn(true);
    ASSERT_EQ(port->write(kReadMain), 5);
    EXPECT_EQ(port->readAll(), hex("1455000008"));
    // The same frame in five writes of one byte: the radio must put it together, while the link
    // must keep the writes apart.
    for (char c : kReadMain)
        ASSERT_EQ(port->write(QByteArray(1, c)), 1);
    EXPECT_EQ(port->readAll(), hex("1455000008"));

    const auto writes = link.writes();
    // One write of five bytes and five of one byte.
    ASSERT_EQ(writes.size(), 6);
    EXPECT_EQ(writes[0].bytes, kReadMain);
    for (int i = 1; i < 6; ++i) {
        EXPECT_EQ(writes[i].bytes.size(), 1);
        // Equal times are allowed, as two writes can fall on the same clock tick.
        EXPECT_LE(writes[i - 1].ns, writes[i].ns);
    }
    EXPECT_EQ(link.writtenBytes(), kReadMain + kReadMain);
    EXPECT_EQ(link.sim().frames().size(), 2);
}

TEST_F(SimLine, RecordsHandshakeLinesWhileOpen)
{
    port->setRts(true);  // closed: not on any line
    openAt(9600);
    port->setRts(false);
    port->setDtr(false);
    port->setDtr(true);
    const auto changes = link.lineChanges();
    // The setRts before opening is not among them; the three are the calls made after openAt, in
    // their order.
    ASSERT_EQ(changes.size(), 3);
    EXPECT_EQ(changes[0].line, 'R');
    EXPECT_FALSE(changes[0].on);
    EXPECT_EQ(changes[1].line, 'D');
    EXPECT_FALSE(changes[1].on);
    EXPECT_EQ(changes[2].line, 'D');
    EXPECT_TRUE(changes[2].on);
    EXPECT_FALSE(link.rts());
    EXPECT_TRUE(link.dtr());

    EXPECT_TRUE(port->dsr());
    link.setDsr(false);
    EXPECT_FALSE(port->dsr());
    // Raised again before closing, so that the false below can only come from the closed port.
    link.setDsr(true);
    port->close();
    EXPECT_FALSE(port->dsr());
}

TEST_F(SimLine, OpenFailuresCarryAReason)
{
    link.addMissingDevice("/dev/ttyUSB0");
    pelorin::LineSettings s;
    QString error;
    EXPECT_FALSE(port->open(s, &error));
    EXPECT_EQ(error, "No such file or directory");
    EXPECT_FALSE(port->isOpen());
    EXPECT_EQ(port->write(kReadMain), -1);
    // A write on a closed port is counted as rejected and kept out of the list of writes.
    EXPECT_EQ(link.rejectedWrites(), 1);
    EXPECT_TRUE(link.writes().isEmpty());

    link.restoreDevice("/dev/ttyUSB0");
    ASSERT_TRUE(port->open(s, &error));
    // A second backend for the same path on the same link, asked to open while the first one holds
    // the device.
    auto second = link.factory()("/dev/ttyUSB0");
    EXPECT_FALSE(second->open(s, &error));
    EXPECT_EQ(error, "Device or resource busy");
    EXPECT_FALSE(port->open(s, &error));  // already open

    const auto events = link.events();
    // One event for each of the four open calls above, failed or not.
    ASSERT_EQ(events.size(), 4);
    EXPECT_EQ(events[0].kind, ft847::PortEvent::OpenFailed);
    EXPECT_EQ(events[1].kind, ft847::PortEvent::Opened);
    EXPECT_EQ(events[1].path, "/dev/ttyUSB0");
    EXPECT_EQ(events[1].settings, s);
}

TEST_F(SimLine, DeviceFailureSignalsAndCloses)
{
    ensureApp();
    QStringList reasons;
    QObject::connect(port.get(), &pelorin::CommBackend::failed, [&](const QString &r) { reasons << r; });
    openAt(57600);
    link.sim().setCatOn(true);
    // The reply is left unread on purpose, to have bytes waiting when the device goes.
    port->write(kReadMain);

    link.unplug();
    // No events were processed yet, so unplug emits the signal directly, unlike the failing write
    // further down.
    EXPECT_EQ(reasons, QStringList{"Input/output error"});
    EXPECT_FALSE(port->isOpen());
    EXPECT_EQ(port->bytesAvailable(), 0);  // what was on its way is lost
    EXPECT_EQ(port->write(kReadMain), -1);
    QString error;
    // The device stays missing after unplug until restoreDevice brings it back.
    EXPECT_FALSE(port->open({}, &error));
    EXPECT_EQ(error, "No such file or directory");

    // Failing on a later write: that write fails, the signal comes through the event loop.
    link.restoreDevice("/dev/ttyUSB0");
    openAt(57600);
    // The count starts at this call: the next write passes and the one after it fails. The write
    // made before the unplug does not count.
    link.failOnWrite(2, "Broken pipe");
    EXPECT_EQ(port->write(kReadMain), 5);
    EXPECT_EQ(port->write(kReadMain), -1);
    EXPECT_FALSE(port->isOpen());
    // The port is already closed, but the reason is still queued; a slot therefore does not run
    // inside the caller's write. processEvents delivers it.
    EXPECT_EQ(reasons.size(), 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(reasons, (QStringList{"Input/output error", "Broken pipe"}));
    EXPECT_EQ(link.events(ft847::PortEvent::Failed).size(), 2);
}

TEST_F(SimLine, LateRepliesArriveOnlyWhenDue)
{
    openAt(57600);
    link.sim().setCatOn(true);
    // A minute is far longer than the test runs, so this reply cannot fall due before it is thrown
    // away.
    link.sim().setFault(Simulator::Fault::Late, 60'000);
    port->write(kReadMain);
    EXPECT_EQ(port->bytesAvailable(), 0);
    EXPECT_FALSE(port->waitForInput(20));  // bounded: returns without the reply
    EXPECT_EQ(sim.bytesInFlight(), 5);
    // Clearing the input also drops bytes that are not yet due, or the old reply would turn up
    // later in the second half.
    port->clearInput();
    EXPECT_EQ(sim.bytesInFlight(), 0);

    link.sim().setFault(Simulator::Fault::Late, 200);
    port->write(kReadMain);
    EXPECT_TRUE(port->readAll().isEmpty());
    // The limit only bounds a failure; the wait ends when the reply is due, some 200 ms after the
    // write.
    EXPECT_TRUE(port->waitForInput(kEventWaitMs));
    EXPECT_EQ(port->readAll(), hex("1455000008"));
    EXPECT_FALSE(port->waitForInput(0));
}

TEST_F(SimLine, RealTimingHoldsRepliesForTheWireTime)
{
    // Twenty reads in one write: at 4800 baud the last reply is due some 400 ms later.
    QByteArray reads;
    for (int i = 0; i < 20; ++i)
        reads += kReadMain;
    const QByteArray all = QByteArray::fromHex("1455000008").repeated(20);

    link.sim().setCatOn(true);
    openAt(4800);
    port->write(reads);
    EXPECT_EQ(port->readAll(), all);  // realTiming off: there at once

    link.setRealTiming(true);
    port->write(reads);
    // Only fewer than the full 100 bytes can be claimed here, as the first replies may already be
    // in. At ten bits a byte, 100 bytes take 1000 / 4800 s, about 208 ms, one way.
    EXPECT_LT(port->bytesAvailable(), all.size());
    EXPECT_EQ(readReply(sim, all.size()), all);

    EXPECT_GT(ft847::wireTime(10, {4800, 'n', 8, 1}), ft847::wireTime(10, {57600, 'n', 8, 1}));
    // One start bit, eight data bits, parity and two stop bits make 12 bits, and 12 / 1200 s is 10
    // ms.
    EXPECT_EQ(ft847::wireTime(1, {1200, 'e', 8, 2}), std::chrono::nanoseconds(10'000'000));
}

TEST_F(SimLine, WrongLineSpeedNeverReachesTheRadio)
{
    // Gives the radio a fixed line setting of its own, which the port's settings must match for
    // bytes to get through.
    link.setRadioLine(pelorin::LineSettings{57600, 'n', 8, 2});
    link.sim().setCatOn(true);
    openAt(4800);
    port->write(kReadMain);
    EXPECT_FALSE(port->waitForInput(10));
    EXPECT_TRUE(link.sim().frames().isEmpty());
    // The write itself went out and is recorded; it is the radio that saw no frame.
    EXPECT_EQ(link.writes().size(), 1);

    // The speed is changed on the open port. The next read gets exactly one reply, so nothing of
    // the mismatched frame was left in the simulator.
    ASSERT_TRUE(port->applySettings({57600, 'n', 8, 2}));
    port->write(kReadMain);
    EXPECT_EQ(port->readAll(), hex("1455000008"));
}

// ---------------------------------------------------------------------------------------------
// The pseudo-terminal program

struct SlaveFd {
    // -1 means nothing to close. The destructor covers the early return of a failed ASSERT; code
    // that swaps the descriptor must close the old one first.
    int fd = -1;
    ~SlaveFd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

int openRawSlave(const QByteArray &path)
{
    // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test
    // process, and O_NONBLOCK keeps a read without data from hanging.
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return -1;
    // Raw mode is needed for binary frames: in the usual line mode a read waits for a newline,
    // which these replies lack, and bytes such as 03 act as control characters. The current
    // settings are fetched first because cfmakeraw only alters some of them.
    termios t{};
    ::tcgetattr(fd, &t);
    ::cfmakeraw(&t);
    ::cfsetspeed(&t, B57600);
    ::tcsetattr(fd, TCSANOW, &t);
    return fd;
}

QByteArray readFd(int fd, int n)
{
    QByteArray got;
    // One deadline for the whole reply, however many pieces it comes in. On timeout the caller
    // gets the short result and its comparison fails.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kEventWaitMs);
    while (got.size() < n && std::chrono::steady_clock::now() < deadline) {
        // Polling in steps of 100 ms lets the deadline be checked in between. A read that yields
        // nothing, by error or hang-up, is simply tried again until then.
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) > 0) {
            char buf[64];
            const ssize_t r = ::read(fd, buf, sizeof buf);
            if (r > 0)
                got.append(buf, r);
        }
    }
    return got;
}

QByteArray commandReply(QProcess &proc, const QByteArray &command)
{
    proc.write(command + '\n');
    proc.waitForBytesWritten(kEventWaitMs);
    // Ends with a whole line, or when a wait times out or the process is gone. Just one line is
    // taken for each command, so a line left unread would be mistaken for the answer to the next.
    while (!proc.canReadLine() && proc.waitForReadyRead(kEventWaitMs)) { }
    return proc.readLine().trimmed();
}

TEST(SimPty, AnswersOverAPseudoTerminal)
{
    ensureApp();
    QProcess proc;
    proc.start(FT847SIM_PATH, {"--freq", "7050000", "--mode", "USB"});
    ASSERT_TRUE(proc.waitForStarted(kEventWaitMs));
    // The program prints the path of its terminal first; that line must be read before any
    // command, or it would be taken for a reply.
    while (!proc.canReadLine() && proc.waitForReadyRead(kEventWaitMs)) { }
    const QByteArray line = proc.readLine().trimmed();
    ASSERT_TRUE(line.startsWith("PTY /")) << line.toStdString();
    const QByteArray slavePath = line.mid(4);

    SlaveFd slave{openRawSlave(slavePath)};
    ASSERT_GE(slave.fd, 0);
    // CAT ON has to go over the wire here, as the simulator lives in another process and cannot be
    // set directly.
    const QByteArray request = kCatOn + kReadMain;
    ASSERT_EQ(::write(slave.fd, request.constData(), request.size()), request.size());
    // 7'050'000 / 10 is 00705000, and the last byte 01 is USB: both come from the command line.
    EXPECT_EQ(readFd(slave.fd, 5), hex("0070500001"));

    EXPECT_EQ(commandReply(proc, "frames"), "FRAMES 2");
    EXPECT_EQ(commandReply(proc, "last"), "LAST 00 00 00 00 03");
    // Changes the byte that a status read returns; the loop below expects 25 from it.
    EXPECT_EQ(commandReply(proc, "rx 0x25"), "OK");
    EXPECT_EQ(commandReply(proc, "bogus"), "ERR bogus");

    // Neither the end of stdin nor a client leaving stops the radio, and a client that comes back
    // at once is answered, whenever the radio notices the one before it left.
    proc.closeWriteChannel();
    const QByteArray status = hex("00000000E7");
    // Many rounds, because the close and the reopening race with the program's noticing. No CAT ON
    // is sent again, so the state must also outlast the client.
    for (int i = 0; i < 100; ++i) {
        SCOPED_TRACE(i);
        ::close(slave.fd);
        // Stored in the guard at once, so a failure in this round still closes the new descriptor,
        // and a failed open leaves -1.
        slave.fd = openRawSlave(slavePath);
        ASSERT_GE(slave.fd, 0);
        ASSERT_EQ(::write(slave.fd, status.constData(), 5), 5);
        ASSERT_EQ(readFd(slave.fd, 1), hex("25"));
    }
    EXPECT_EQ(proc.state(), QProcess::Running);

    proc.terminate();
    EXPECT_TRUE(proc.waitForFinished(kEventWaitMs));
    // Reached only if the polite request did not end the program in time; it is then killed and
    // waited for, so that no process outlives the test.
    if (proc.state() != QProcess::NotRunning) {
        proc.kill();
        proc.waitForFinished(kEventWaitMs);
    }
}

}  // namespace
