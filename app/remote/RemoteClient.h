// The link of this copy, as a remote-control client, to a station another copy serves: one TCP
// connection, the login with the padded password, the keep-alive every five seconds (on the clock
// in place), the commands of the windows, and the status lines into the mirror. No CAT link of its
// own. A connection the server refused at its door as busy, or closed before it answered the login
// without saying why, is tried again by itself a few times after a short random wait (a flood at the
// server's door passes); once a login was answered it never reconnects by itself, nor after a
// refusal that names its reason (logins from this address paused, every place of a station taken, a
// wrong password while the server lets no guest in).
//
// A transmission this client keyed is released on the way out: a disconnect sends "TXOFF:" first
// and lets it go out before the connection closes, and a "TXOFF:" the socket would not take is tried
// again every 100 ms until it goes out or the link closes (the server releases a closed link's PTT).
//
// Whatever the server sends is its status, several reports a second. A link that has been silent for
// two reports when a keep-alive goes out, and stays silent for two more after it, counts as a server
// that does not answer until the next bytes come. A close by the server before any status came is
// told apart from a close later: the server answers a login with status only, so it closed the
// link before it answered the login (it was full, or the login did not let this station in). Before
// it answers, the server may say why it does not yet: logins from this address wait after failed
// logins (for how many seconds), or it refused the connection at its door; those lines are not
// status.
#pragma once

#include "remote/StatusMirror.h"

#include <QAbstractSocket>
#include <QObject>
#include <QPointer>

class QTcpSocket;

namespace pelorin {
class Radio;
}

namespace pelorin::remote {

class RemoteClient : public QObject {
    Q_OBJECT
public:
    explicit RemoteClient(Radio *radio, QObject *parent = nullptr);
    ~RemoteClient() override;

    StatusMirror &mirror() { return m_mirror; }

    // The password the login and every keep-alive carry (at most ten characters are used).
    void setPassword(const QString &password) { m_password = password.left(10); }

    // Closes a link in force, then connects; the login goes out once the connection is up. False
    // when the port is not 1..65535 (nothing is attempted then). Tries again by itself (see above)
    // up to kRetries times.
    bool connectTo(const QString &host, int port);
    static constexpr int kRetries = 4;
    // The random wait before a try again lies between these.
    static constexpr int kRetryLeastMs = 200;
    static constexpr int kRetryMostMs = 1200;
    // A try again is due (the link is closed meanwhile).
    bool retryPending() const { return m_retryPending; }
    // Releases a transmission this client keyed and closes the link; nothing when none is open.
    void disconnectFromServer();
    // Closes at once, without the release (the server releases a dropped connection's PTT).
    void abort();

    bool isConnected() const;
    QAbstractSocket::SocketState state() const;

    // Sends a command text unchanged; false when the link is not up or the socket refused it.
    bool send(const QString &text);
    // "VFO1:"/"VFO2:" and the frequency text of VFO n (0, 1) with CR LF, when the text is a
    // frequency; false otherwise or when it could not be sent.
    bool sendFrequency(int vfo, const QString &text);

    // What the server said of this connection before any status: its logins wait this many seconds
    // from when it said it (-1: it did not say), or it refused the connection (it has too many).
    int loginPausedSeconds() const { return m_pausedSeconds; }
    // The seconds left now of the wait the server said last (0 when it is over; -1: it did not say).
    // The server answers a login that waits when its wait is over, whatever the login deadline.
    int loginPausedLeftSeconds() const;
    bool refusedAsBusy() const { return m_refusedBusy; }
    // Every place of a station was taken; the password was wrong and the server lets no guest in.
    bool refusedFull() const { return m_refusedFull; }
    bool passwordRefused() const { return m_passwordRefused; }
    // The server has sent status on this connection: it answered the login.
    bool statusHeard() const { return m_heard; }

    // A transmission this client keyed (sent "TXON:") and has not released yet.
    bool keyedRemote() const { return m_keyed; }

    // The status reports the server sends in a second come no further apart than this.
    static constexpr int kStatusTickMs = 100;
    // Reports missed before a keep-alive is taken as the test of the link, and after it.
    static constexpr int kMissedTicks = 2;
    // False from a keep-alive that brought no status on a silent link until the server is heard again.
    bool serverAnswering() const { return m_answering; }

    QString localHostName() const;
    quint16 localPort() const;

signals:
    void connected();
    // The login went out (after connected()).
    void loggedIn();
    // The server closed the link, or it broke; not after disconnectFromServer() or abort(), and not
    // when closedBeforeLogin() tells it.
    void closedByServer();
    // The server closed the link before it sent any status: before it answered the login, and no
    // try again follows.
    void closedBeforeLogin();
    // The server closed the link before it answered the login, and the client tries again in
    // `waitMs` (its `attempt`-th try again of kRetries).
    void retrying(int attempt, int waitMs);
    // The server refused the login: the password is wrong and guests are not let in.
    void loginRefused();
    // The server holds the login: logins from this address wait `seconds` after failed logins.
    void loginPaused(int seconds);
    // The server refused the connection at its door: every place for a login was taken.
    void refusedBusy();
    // The server stopped answering (false), or is heard again (true).
    void answeringChanged(bool answering);
    void socketError(const QString &description);

private:
    void onConnected();
    void onReadyRead();
    void onDisconnected();
    void onError(QAbstractSocket::SocketError error);
    void keepAliveTick(int generation);
    void setAnswering(bool answering);
    void retryTxOff(int generation);
    bool write(const QByteArray &bytes);
    void closeLink(bool release);
    void open();

    QTcpSocket *m_socket;
    StatusMirror m_mirror;
    QString m_password;
    int m_generation = 0;  // keep-alive steps of an earlier connection see a newer value and stop
    bool m_closing = false;
    bool m_keyed = false;
    bool m_txOffPending = false;
    bool m_heard = false;      // the server has sent something on this connection
    qint64 m_lastHeardMs = 0;  // when it last did (monotonic clock)
    bool m_answering = true;
    int m_pausedSeconds = -1;
    qint64 m_pausedUntilMs = -1;  // when the wait the server said last ends (monotonic clock)
    bool m_refusedBusy = false;
    bool m_refusedFull = false;
    bool m_passwordRefused = false;
    QString m_host;
    quint16 m_port = 0;
    int m_retries = 0;  // tries again made since the last connectTo()
    bool m_retryPending = false;
};

}  // namespace pelorin::remote
