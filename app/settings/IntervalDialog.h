// The interval window "FT847-Vantorel interval configuration...": the delay timer (WaitMs), the
// polling timer (PollMs and the poll timer's interval) and the pacing count (PacingLimit), each on
// a slider. A value takes effect, and is stored, when the user releases the mouse on its slider;
// moves by keyboard wait for the next mouse release. "exit" closes the window; nothing is undone.
#pragma once

#include <QDialog>
#include <QSlider>

#include <array>
#include <optional>

class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace pelorin {

class Radio;

// The ranges of the window's sliders: the delay and polling timers in ms, the pacing count.
inline constexpr int kWaitMinMs = 1, kWaitMaxMs = 255;
inline constexpr int kPollMinMs = 1, kPollMaxMs = 255;
inline constexpr int kPacingMin = 0, kPacingMax = 1000;

// What a stored interval text gives a slider of the window: its whole number, held down to `high`
// (a hand-edited "Wait=32767" is 255, not half a minute per wait); nullopt for a text that is no
// whole number or one below `low`, which leaves the interval at its default.
std::optional<int> storedInterval(const QString &text, int low, int high);

// A slider that reports every mouse release on it, whether the handle was dragged or the track
// was clicked; a click on the track moves the handle to the clicked position.
class IntervalSlider : public QSlider {
    Q_OBJECT
public:
    explicit IntervalSlider(QWidget *parent = nullptr);

signals:
    void mouseReleased();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
};

class IntervalDialog : public QDialog {
    Q_OBJECT
public:
    // The intervals are the radio's.
    explicit IntervalDialog(Radio &radio, QWidget *parent = nullptr);
    ~IntervalDialog() override;

    // ---- Handlers --------------------------------------------------------------------------------
    void Form_Load();
    void crossbandSpeedSlider_Click();  // applies and stores the delay timer
    void slider1_MouseUp();             // shows it
    void slider2_Click();               // applies and stores the polling timer, sets the poll timer's interval
    void slider2_MouseUp();             // shows it and sets the poll timer's interval
    void Slider3_MouseUp();             // applies, shows and stores the pacing count
    void Command1_Click();              // "exit"

    // ---- Controls ----------------------------------------------------------------------------------
    QGroupBox *Frame1 = nullptr;
    IntervalSlider *Slider1 = nullptr, *Slider2 = nullptr, *Slider3 = nullptr;
    std::array<QLabel *, 2> Label1{}, Label3{}, Label4{}, Label5{};
    QLabel *Label2 = nullptr, *Label6 = nullptr, *Label7 = nullptr, *Label8 = nullptr;
    QPlainTextEdit *Text1 = nullptr;
    QPushButton *Command1 = nullptr;

    // The close box acts as "exit".
    void reject() override;

private:
    void buildDesign();
    void setPollInterval(int ms);

    Radio &m_radio;
};

// The window's single instance: created hidden on first use, when its load step runs once.
IntervalDialog &frmInterval();
bool frmIntervalLoaded();
// Unloads the window ("exit"): the next use creates and loads it afresh.
void unloadFrmInterval();
// The menu entry: places the window below the main window's top edge and shows it modeless.
void showIntervalDialog(QWidget *root);
// Registers its opener ("frmInterval"), which places it below the main window's top edge.
void registerIntervalWindow();

}  // namespace pelorin
