// The EasyComm rotor on the second serial port ("Serial" "port2", "settings2"; objectName MSComm2).
// It lives for the run and owns its port; the main window, the memory scanner and the special memory
// recall write through it, and the satellite tracker turns it from its boxes ("rotor az/el").
//
// A command is "AZ" with the azimuth, then "EL" with the elevation, two writes, each text ending in a
// blank as the tracking window's boxes hold them ("AZ123.4 ", "EL45.0 "), so that the two never run
// together on the line. Each value is its text read as one number, kept within the range the user
// chose for the rotor (the ARS window's 360 or 450 degrees and 90 or 180 degrees; never below the
// horizon) and written with one decimal; a text that is no number ("north", "12 3") sends nothing.
// The port is write-only: whatever the controller sends is thrown away as it arrives.
#pragma once

#include <QObject>
#include <QByteArray>
#include <QString>

#include <optional>
#include <utility>

namespace pelorin {

class CommPort;

class EasyCommRotor : public QObject {
    Q_OBJECT
public:
    static EasyCommRotor &instance();
    explicit EasyCommRotor(QObject *parent = nullptr);
    ~EasyCommRotor() override;

    // The rotor port. renewPort() puts a fresh, closed port in its place (a main window starting).
    CommPort &port() { return *m_port; }
    CommPort &renewPort();

    // The text of a box as it goes on the line: only 0-9 . + - and blank kept.
    static QString lineText(const QString &text);
    // The two writes of the command for the two texts; nothing when either holds no number.
    static std::optional<std::pair<QByteArray, QByteArray>> command(const QString &azimuth,
                                                                    const QString &elevation);
    // Sends the command with the two texts; false when the port is closed, a text holds no number or
    // a write failed.
    bool send(const QString &azimuth, const QString &elevation);
    // Turns the rotor to whole degrees.
    bool turnTo(int azimuth, int elevation);

    // The tracker's rotor output ("rotor az/el"): while on, the tracking ticks send their boxes.
    bool following() const { return m_following; }
    void setFollowing(bool on);
    // Stops the tracker's output (what a stop button does; EasyComm has no stop of its own).
    void stop() { setFollowing(false); }

    // One tracking tick's rotor step: while following and the port is open, counts the tick and sends
    // on the first count and on the 250th (which starts the count again).
    void trackingTick(const QString &azimuth, const QString &elevation);
    int tickCount() const { return m_tick; }
    static constexpr int kTicksPerCommand = 250;

    // The setting Serial\easycomm is "0": no rotor port is configured.
    static bool portSwitchedOff();

signals:
    void followingChanged(bool on);

private:
    CommPort *m_port = nullptr;
    bool m_following = false;
    int m_tick = 0;
};

}  // namespace pelorin
