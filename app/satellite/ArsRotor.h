// The antenna rotor driven by the ARS rotor program over its DDE link (service "ARSWIN", topic "RCI",
// item "AZIMUTH"). It lives for the run; the ARS rotor window is a view of it. Every user (the
// window's buttons and sliders, the satellite feed, the special memory recall, the memory scanner, the
// remote-control server, the TX window) goes through one command queue with one request outstanding:
// a read's reply counts only when its prefix is the command's.
#pragma once

#include <QColor>
#include <QObject>
#include <QString>

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace pelorin {

namespace dde {
class DdeClient;
}

class ArsRotor : public QObject {
    Q_OBJECT
public:
    static ArsRotor &instance();
    explicit ArsRotor(QObject *parent = nullptr);
    ~ArsRotor() override;

    // ---- The link ---------------------------------------------------------------------------------------
    static constexpr char kService[] = "ARSWIN";
    static constexpr char kTopic[] = "RCI";
    static constexpr char kItem[] = "AZIMUTH";
    // "connect": ends the conversation held, opens it again and reads the rotor; connected at the end.
    void connectRotor();
    bool connected() const { return m_connected; }
    // "ARS rotor interface 1.02 (not connected)" or "... (Connected to ARS-DDE-interface)".
    QString caption() const;
    static QString connectedSuffix() { return QStringLiteral("(Connected to ARS-DDE-interface)"); }
    // The DDE box: the last command written or reply received.
    QString linkText() const { return m_text; }

    // ---- Reads -----------------------------------------------------------------------------------------
    void readAzimuth();         // "read  AZ"
    void readElevation();       // "read  EL"
    void readDigitalAzimuth();  // "read digital AZ"
    void readDigitalElevation();
    void readStatus();  // "read status"
    void readAll();     // "read  status": DA, RA, DE, RE, ST
    // The replies as received: RA, RE, DA, DE; the status line and its colour.
    enum Reply { AzimuthReply, ElevationReply, DigitalAzimuthReply, DigitalElevationReply, StatusReply, kReplyCount };
    QString reply(Reply r) const { return m_replies[r]; }
    QColor statusColour() const { return m_statusColour; }
    // The status text of a reply ("ST:0" -> " - All relays stopped"), nothing when it is no code.
    static std::optional<QString> statusText(const QString &reply);

    // ---- Turning ---------------------------------------------------------------------------------------
    int sliderAzimuth() const { return m_slider[0]; }
    int sliderElevation() const { return m_slider[1]; }
    int azimuthMaximum() const { return m_wideAz ? 450 : 360; }
    int elevationMaximum() const { return m_wideEl ? 180 : 90; }
    // The user let go of a slider at `position`: reads the rotor, corrects when the correction is on,
    // turns, and stops the satellite feed.
    void azimuthSliderReleased(int position);
    void elevationSliderReleased(int position);
    // A remote station or the TX window turns the rotor: the slider moves, the command goes out without
    // correction, the satellite feed stops.
    void turnAzimuth(int degrees);
    void turnElevation(int degrees);
    // A special memory's direction (an absent value leaves that axis alone), corrected when the
    // correction is on; the satellite feed stops.
    void turnTo(std::optional<int> azimuth, std::optional<int> elevation);
    // The special memory store asks where the rotor stands: "read  AZ" and "read  EL" run, and `done`
    // gets characters 4 to 8 of both replies, or nothing when the rotor is not connected and shown or
    // either read got no reply of its own. `done` is called once, always (later when a read fails).
    struct Position {
        QString azimuth;
        QString elevation;
    };
    void readPosition(std::function<void(std::optional<Position>)> done);
    // Drops every command not yet sent and stops the satellite feed.
    void stop();
    // Special memories turn the rotor: connected, shown and "When using special memories ..." ticked.
    bool takesSpecialMemories() const { return m_connected && m_viewShown && m_easyMem; }

    // ---- Settings ("ARSRotor") and switches ----------------------------------------------------------
    void loadSettings();
    bool correction() const { return m_correction; }
    void setCorrection(bool on);  // "turn on correction", stored
    bool easyMem() const { return m_easyMem; }
    void setEasyMem(bool on);  // stored
    bool wideAzimuth() const { return m_wideAz; }
    void setWideAzimuth(bool on);  // 360° / 450°, stored
    bool wideElevation() const { return m_wideEl; }
    void setWideElevation(bool on);            // 90° / 180°, stored
    enum Offset { AzCw, ElCw, AzCcw, ElCcw };  // Text2, Text3, Text5, Text4
    QString offsetText(Offset o) const { return m_offsets[o]; }
    void setOffsetText(Offset o, const QString &text);  // stored as typed
    double offset(Offset o) const;
    // "Satellite-tracker AZ-EL  to ARS-DDE" and "read auto.".
    bool feedOn() const { return m_feed; }
    void setFeed(bool on);
    bool autoRead() const { return m_autoRead; }
    void setAutoRead(bool on) { m_autoRead = on; }
    // The feed lines beside the feed box and their colour.
    QString feedLine(int axis) const { return m_feedLine[axis]; }
    QColor feedColour() const { return m_feedColour; }

    // The view is shown.
    bool viewShown() const { return m_viewShown; }
    void setViewShown(bool on) { m_viewShown = on; }
    // "exit": the timer stops and the conversation ends.
    void exit();

    // One pass of the one-second timer (the feed and the automatic reading).
    void timerTick();
    static constexpr int kTimerMs = 1000;
    // How long a read waits for its reply.
    static constexpr int kReplyMs = 250;
    // The short wait the connect makes four times between reading the azimuth and the elevation.
    static constexpr int kShortWaitMs = 23;
    static constexpr int kConnectPauseMs = 4 * kShortWaitMs;
    // The failure a position reply beyond a 16-bit number reports (an overflow).
    static constexpr int kOverflowFailure = 6;
    int queued() const { return int(m_queue.size()) + (m_busy ? 1 : 0); }
    // The program took the running command's poke; a read now waits for its reply, kReplyMs at most.
    bool pokeTaken() const { return m_busy && m_pokeDone; }

signals:
    void changed();

private:
    using Then = std::function<void(const QString *reply)>;  // reply: the matching reply, or null
    struct Command {
        QString text;
        bool read = false;
        bool reports = true;  // a failure shows the DDE message
        Then then;
        std::function<void()> mark;  // no command: runs when the queue reaches it
        int pauseMs = 0;             // no command: the queue waits this long
    };
    static Command sendCommand(const QString &text, Then then = {}, bool reports = true);
    static Command readCommand(const QString &text, Then then, bool reports = true);
    static Command markCommand(std::function<void()> mark);
    static Command pauseCommand(int ms);
    void enqueue(Command c, bool front = false);
    void next();
    void finish(const QString *reply);
    void fail(int failure, bool reports);
    void onAdvised(const QString &item, const QString &text);
    void read(const QString &cmd, Reply into, int slider, bool front = false);
    // False (and the failure shown) when the reply's position is beyond a 16-bit number.
    bool setSliderFromReply(int slider, const QString &reply);
    static std::optional<int> positionOf(const QString &reply);
    void turn(int axis, int value, bool corrected, bool fromSlider);
    void scheduleTimer();
    void feedAxis(int axis);
    void markMoved();

    std::unique_ptr<dde::DdeClient> m_link;
    bool m_connected = false;
    QString m_text;
    std::array<QString, kReplyCount> m_replies;
    QColor m_statusColour = Qt::black;
    std::array<int, 2> m_slider{};
    bool m_wideAz = false, m_wideEl = false;
    bool m_correction = false, m_easyMem = false;
    std::array<QString, 4> m_offsets{QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"),
                                     QStringLiteral("0")};
    bool m_feed = false, m_autoRead = false;
    std::array<QString, 2> m_feedLine;
    QColor m_feedColour = QColor(0, 192, 0);
    bool m_viewShown = false;

    std::deque<Command> m_queue;
    bool m_busy = false;
    Command m_current;
    bool m_pokeDone = false;
    std::optional<QString> m_gotReply;
    quint64 m_sequence = 0;
    quint64 m_linkGeneration = 0;
    bool m_failureShown = false;

    bool m_timerOn = false;
    quint64 m_timerGeneration = 0;
    // The last values the feed sent (kept for the run).
    std::array<std::optional<double>, 2> m_last;
    std::array<bool, 2> m_feedPending{};
};

}  // namespace pelorin
