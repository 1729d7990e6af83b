// Pelreset's one window: the caution dialog that asks before the two databases are replaced by their
// templates, and then shows the reset running.
#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QProgressBar;
class QPushButton;

namespace pelorin::reset {

struct ResetPaths {
    QString folder;     // the program folder: the databases and their backups
    QString templates;  // the shipped templates
    QString program;    // the main program, started again on Cancel
};

class DialogResetMem : public QDialog {
    Q_OBJECT
public:
    enum class Outcome { Asking, Cancelled, Aborted, Finished, Failed };

    explicit DialogResetMem(const ResetPaths &paths, QWidget *parent = nullptr);

    void Form_Load();           // the start of the tool: a beep
    void OKButton_Click();      // "RESET NOW !": the reset
    void CancelButton_Click();  // "Cancel": the main program starts again and the tool ends

    // The waits that pace the display, as a share of their length (tests run them at 0).
    void setPacing(double factor) { m_pacing = factor; }
    Outcome outcome() const { return m_outcome; }
    bool resetRunning() const { return m_running; }

    QLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr, *Label4 = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    QPushButton *OKButton = nullptr, *CancelButton = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void wait(int ms);
    void end(Outcome outcome);

    ResetPaths m_paths;
    double m_pacing = 1.0;
    bool m_running = false;
    Outcome m_outcome = Outcome::Asking;
};

// The paths of an installed or built Pelreset: the per-user program folder, the shipped templates and
// the main program beside this one.
ResetPaths defaultPaths();

}  // namespace pelorin::reset
