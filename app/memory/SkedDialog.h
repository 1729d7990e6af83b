// The sked entry dialog: one planned contact for the sked book, filled from the radio's VFO1
// frequency and mode and the local clock, with a month calendar for the day. Storing appends the
// row through MemoryStore; only a stored row is confirmed, and a failure keeps the dialog open.
#pragma once

#include <QDateTime>
#include <QDialog>
#include <QPoint>

#include <array>

class QCalendarWidget;
class QLineEdit;
class QPushButton;

namespace pelorin {
class Radio;
}

namespace pelorin::memory {

class MemoryViews;

class SkedDialog : public QDialog {
    Q_OBJECT
public:
    // Fills from `radio`; a stored sked shows in the sked grid of `views`.
    SkedDialog(const Radio &radio, MemoryViews &views, QWidget *parent = nullptr);

    // Fills the fields as an opening does, at the local time `now`.
    void Form_Load(const QDateTime &now);
    // A day picked in the calendar: the date field from it, the time field from `now`.
    void datePicked(const QDate &date, const QDateTime &now);
    bool store();

    // txtFields(1) .. txtFields(7): date, time, callsign, frequency, mode, description, skip.
    std::array<QLineEdit *, 8> txtFields{};
    QCalendarWidget *MonthView1 = nullptr;
    QPushButton *cmdOk = nullptr, *Command1 = nullptr;

    bool unloaded() const { return m_unloaded; }
    void unload();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    const Radio &m_radio;
    MemoryViews &m_views;
    bool m_unloaded = false;
    bool m_storing = false;  // a store waits for a busy database
};

// Opens the single sked entry dialog at `topLeft` (shown, not modal), filled afresh; made for the
// running station.
SkedDialog &openSkedDialog(QPoint topLeft);
SkedDialog *currentSkedDialog();

// The mode text of VFO1 from the radio's state; keeps the text of the last opening when the radio
// names no mode.
QString vfo1ModeText(const Radio &radio);
// VFO1's frequency text, empty when unknown.
QString vfo1FrequencyText(const Radio &radio);

}  // namespace pelorin::memory
