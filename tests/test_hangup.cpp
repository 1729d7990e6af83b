// The lines that key a transmitter (the CAT port's RTS or DTR, the CW keyer's RTS) drop when the
// program's last descriptor of the line closes, however the program ends: each port opens with the
// line's hang-up on close (HUPCL) set, and keeps it through every change of its settings.
#include "core/Radio.h"
#include "cw/CwKeyer.h"
#include "platform/CommPort.h"
#include "platform/SettingsStore.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace pelorin::test {
namespace {

// A pseudo-terminal whose slave side a port opens; the line's settings are read through a
// descriptor of its own (they belong to the line, not to a descriptor).
class Pty {
public:
    Pty()
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master >= 0 && ::grantpt(m_master) == 0 && ::unlockpt(m_master) == 0)
            m_slave = QString::fromLocal8Bit(::ptsname(m_master));
    }
    ~Pty()
    {
        if (m_master >= 0)
            ::close(m_master);
    }
    QString slave() const { return m_slave; }
    // Whether the line hangs up on close; nothing when it cannot be read.
    std::optional<bool> hangsUp() const
    {
        const int fd = ::open(m_slave.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd < 0)
            return std::nullopt;
        termios t{};
        const bool read = ::tcgetattr(fd, &t) == 0;
        ::close(fd);
        if (!read)
            return std::nullopt;
        return (t.c_cflag & HUPCL) != 0;
    }
    // Clears the flag, as another program that used the line before might have left it.
    void clearHangUp() const
    {
        const int fd = ::open(m_slave.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        termios t{};
        if (fd >= 0 && ::tcgetattr(fd, &t) == 0) {
            t.c_cflag &= ~tcflag_t(HUPCL);
            ::tcsetattr(fd, TCSANOW, &t);
        }
        if (fd >= 0)
            ::close(fd);
    }

private:
    int m_master = -1;
    QString m_slave;
};

class HangUpOnClose : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        SettingsStore::setFolder(m_dir.path());
        CommPort::setBackendFactory({});  // the real serial layer
        ASSERT_FALSE(m_pty.slave().isEmpty());
        m_pty.clearHangUp();
        ASSERT_EQ(m_pty.hangsUp(), false);
    }
    void TearDown() override { SettingsStore::setFolder(QString()); }

    QTemporaryDir m_dir;
    Pty m_pty;
};

TEST_F(HangUpOnClose, TheCatPortOpensWithItAndKeepsItThroughEveryChange)
{
    CommPort::setDevicePathFor(1, m_pty.slave());
    Radio radio;
    radio.setPttLine(Radio::PttLine::Rts);
    ASSERT_TRUE(radio.openCatPort()) << radio.port()->lastError().toStdString();
    EXPECT_EQ(m_pty.hangsUp(), true) << "opened";

    const struct {
        const char *what;
        std::function<void()> change;
    } changes[] = {
        {"57600,n,8,1", [&] { radio.port()->setSettings(QStringLiteral("57600,n,8,1")); }},
        {"4800,n,8,2", [&] { radio.port()->setSettings(QStringLiteral("4800,n,8,2")); }},
        {"9600,e,7,1", [&] { radio.port()->setSettings(QStringLiteral("9600,e,7,1")); }},
        {"PTT keyed and released on RTS",
         [&] {
             radio.keyPtt();
             radio.releasePtt();
         }},
        {"PTT line DTR", [&] { radio.setPttLine(Radio::PttLine::Dtr); }},
        {"closed and opened again",
         [&] {
             radio.port()->setPortOpen(false);
             m_pty.clearHangUp();
             radio.openCatPort();
         }},
    };
    for (const auto &c : changes) {
        c.change();
        EXPECT_EQ(m_pty.hangsUp(), true) << c.what;
    }
}

TEST_F(HangUpOnClose, TheKeyersPortOpensWithIt)
{
    CommPort::setDevicePathFor(4, m_pty.slave());
    cw::CwKeyer keyer(nullptr, cw::CwKeyer::Options{false, nullptr, nullptr});
    keyer.choosePort(4);
    ASSERT_TRUE(keyer.setSerialOn(true));
    EXPECT_EQ(m_pty.hangsUp(), true);
    keyer.setSerialOn(false);
    m_pty.clearHangUp();
    ASSERT_TRUE(keyer.setSerialOn(true));
    EXPECT_EQ(m_pty.hangsUp(), true) << "opened again";
}

}  // namespace
}  // namespace pelorin::test
