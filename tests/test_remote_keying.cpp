// Remote keying end to end: the names a keyer forwards go out through the remote-control client,
// cross 127.0.0.1 to the real server and are keyed by the server's keyer, umlauts and the Wabun
// signals included.
#include "tests/CwFixture.h"
#include "tests/EventWait.h"

#include "cw/CwKeyerWindow.h"
#include "remote/Accessories.h"
#include "remote/RemoteClient.h"
#include "remote/RemoteServer.h"
#include "remote/StatusMirror.h"

namespace pelorin::test {
namespace {

// The fixture's keyer is the server's (on its keying line); `sender` is the client station's keyer,
// forwarding through a real client logged in with full rights.
class RemoteKeying : public CwFixture {
protected:
    void SetUp() override
    {
        CwFixture::SetUp();
        SettingsStore::save(QStringLiteral("Vantorel"), QStringLiteral("TCP"), QStringLiteral("serpass"),
                            QStringLiteral("abc"));
        m_before = cw::CwKeyer::existing();
        cw::CwKeyer::setInstance(keyer.get());
        cw::registerCwKeyerWindow();
        lineOn();
        at20Wpm();

        server = std::make_unique<remote::RemoteServer>(radio.get());
        ASSERT_TRUE(server->startOnFreePort(QStringLiteral("127.0.0.1")));
        client = std::make_unique<remote::RemoteClient>(&clientRadio);
        client->setPassword(QStringLiteral("abc"));
        ASSERT_TRUE(client->connectTo(QStringLiteral("127.0.0.1"), server->port()));
        ASSERT_TRUE(
            pumpEventsUntil([&] { return server->connectionCount() == 1 && client->isConnected(); }, kEventWaitMs));
        bool full = false;
        for (int i = 0; i < 50 && !full; ++i) {
            clock.advance(remote::RemoteServer::kStatusMs);
            full = pumpEventsUntil([&] { return client->mirror().fullAccess(); }, kEventWaitMs / 50);
        }
        ASSERT_TRUE(full);

        // Forwarding switched on before the link counts as up: no "RCW_ON:" opens the server's window.
        sender = std::make_unique<cw::CwKeyer>(&clientRadio, cw::CwKeyer::Options{false, &keyingClock, &sound});
        sender->load(false);
        sender->setForwarding(true);
        remote::setClientHooks({[] { return true; }, [this] { return client->isConnected(); }, [] { return false; },
                                [this](const QString &text) {
                                    sent.push_back(text);
                                    return client->send(text);
                                }});
        link.clearRecords();
    }
    void TearDown() override
    {
        sender.reset();
        client.reset();
        server.reset();
        cw::CwKeyer::setInstance(m_before);
        CwFixture::TearDown();
    }

    // Runs both keyers until the server's line has keyed `marks` marks and is idle again.
    bool keyedAtServer(int marks)
    {
        return pumpEventsUntil([&] { return !sender->busy() && !keyer->busy() && keyedCode(60).size() >= marks; },
                               kEventWaitMs);
    }

    Radio clientRadio;
    std::unique_ptr<remote::RemoteServer> server;
    std::unique_ptr<remote::RemoteClient> client;
    std::unique_ptr<cw::CwKeyer> sender;

private:
    cw::CwKeyer *m_before = nullptr;
};

TEST_F(RemoteKeying, UmlautsAndTheWabunSignalsArriveAsTheyWereKeyed)
{
    // "Ä" typed in international mode, then "<" and ">" (Shift+, and Shift+.) in Wabun.
    sender->queueText(QStringLiteral("\u00C4"));
    ASSERT_TRUE(keyedAtServer(4));
    sender->setJapanese(true);
    sender->liveKeyUp(188, cw::kShift);
    sender->liveKeyUp(190, cw::kShift);
    ASSERT_TRUE(keyedAtServer(4 + 6 + 5));

    EXPECT_EQ(sent, (QStringList{QStringLiteral("RCW_C:\u00C4  \r\n"), QStringLiteral("RCW_JC:<  \r\n"),
                                 QStringLiteral("RCW_JC:>  \r\n")}));
    // .-.- (Ä), -..--- (<), ...-. (>)
    EXPECT_EQ(keyedCode(60), QStringLiteral(".-.-") + QStringLiteral("-..---") + QStringLiteral("...-."));
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(RemoteKeying, NamesOfNoKeyAreRefusedAndOnlyWhatWasKeyedIsLoggedAsSent)
{
    QStringList log;
    QObject::connect(server.get(), &remote::RemoteServer::logLine, [&](const QString &l) { log << l; });
    // "<" and ">" are Wabun signals, not international keys; the table's umlaut is the capital one.
    for (const char *field : {"RCW_C:<  \r\n", "RCW_C:>  \r\n", "RCW_C:\xE4  \r\n", "RCW_C:\xC4  \r\n"})
        ASSERT_TRUE(client->send(QString::fromLatin1(field)));
    ASSERT_TRUE(keyedAtServer(4));
    EXPECT_EQ(keyedCode(60), QStringLiteral(".-.-"));  // the capital umlaut alone
    ASSERT_TRUE(pumpEventsUntil([&] { return log.filter(QStringLiteral("CW CODE")).size() == 4; }, kEventWaitMs));
    const QStringList cw = log.filter(QStringLiteral("CW CODE"));
    EXPECT_TRUE(cw[0].startsWith(QStringLiteral("127.0.0.1 ### CW CODE REFUSED: <  "))) << cw[0].toStdString();
    EXPECT_TRUE(cw[1].startsWith(QStringLiteral("127.0.0.1 ### CW CODE REFUSED: >  "))) << cw[1].toStdString();
    EXPECT_TRUE(cw[2].startsWith(QStringLiteral("127.0.0.1 ### CW CODE REFUSED: \u00E4  "))) << cw[2].toStdString();
    EXPECT_TRUE(cw[3].startsWith(QStringLiteral("127.0.0.1 ### CW CODE SENT: \u00C4  "))) << cw[3].toStdString();
}

// The server's reading of a key field: Latin-1 bytes, blanks dropped, Wabun prefixes but for digits
// and the two signals.
TEST(RemoteKeyNames, FieldsNameTheKeysOfTheirTable)
{
    const struct {
        QByteArray field;
        bool japanese;
        QByteArray key;
    } cases[] = {
        {"A  ", false, "A"},      {"AR ", false, "AR"},   {"\xC4  ", false, "\xC4"}, {"SP ", false, ""},
        {"SHI", true, "JAP_SHI"}, {",  ", true, "JAP_,"}, {"7  ", true, "7"},        {"<  ", true, "<"},
        {">  ", true, ">"},       {"SP ", true, ""},      {"<< ", true, "JAP_<<"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(remote::cwKeyName(c.field, c.japanese), c.key) << c.field.toStdString();
}

}  // namespace
}  // namespace pelorin::test
