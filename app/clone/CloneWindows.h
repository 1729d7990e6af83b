// The clone windows, views of the program's CloneTransfer: the clone data editor "Clonedata editor"
// (the current clone file's channels, VFO scan range records and raw bytes; the channel entry, filled
// by hand or from a memory list, and the channel writer; the transfer buttons) and the two transfer
// windows "Download Clone Data" and "Upload Clone Data". The editor opens from the button bar's
// "CLONE" with CAT off and the CAT port closed; its "exit" restarts the main window.
#pragma once

#include "clone/CloneImage.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractItemModel;
class QCheckBox;
class QComboBox;
class QFileDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;

namespace pelorin {
class Radio;
}

namespace pelorin::clone {

// What the editor needs of the main window, which sets it while it lives.
struct MainWindowHooks {
    // The rows of a memory list by its name ("List2m", "ListSAT", ...), nullptr for none.
    std::function<QAbstractItemModel *(const QString &list)> memoryList;
    // Restarts the main window (CAT stays off).
    std::function<void()> restart;
    // The frequency displays' background colour.
    std::function<QColor()> displayColour;
};
void setMainWindowHooks(MainWindowHooks hooks);

// Runs a file dialog: the chosen file, or nothing when cancelled. Tests put their own in.
using FileDialogRunner = std::function<std::optional<QString>(QFileDialog &)>;
void setFileDialogRunner(FileDialogRunner runner);

class CloneEditor : public QWidget {
    Q_OBJECT
public:
    explicit CloneEditor(Radio &radio, QWidget *parent = nullptr);

    QPushButton *ReceiveClone = nullptr, *Command1 = nullptr, *SendClone = nullptr, *Exit = nullptr;
    QFileDialog *cd = nullptr;
    QWidget *Frame1 = nullptr;  // the editor view
    QGroupBox *Frame10 = nullptr, *Frame7 = nullptr, *Frame2 = nullptr;
    QComboBox *Combo1 = nullptr;   // memory bank
    QListWidget *List2 = nullptr;  // the bank's rows
    QLineEdit *Text1 = nullptr, *Text2 = nullptr, *Text3 = nullptr, *Text4 = nullptr, *Text5 = nullptr,
              *Text6 = nullptr;
    QComboBox *Combo2 = nullptr;  // target channel
    QPushButton *ViewNorm = nullptr, *ViewSat = nullptr, *ViewVFO = nullptr;
    QPushButton *Command2[2] = {};  // "SPECIAL" in each view
    QLineEdit *Text9 = nullptr;     // checksum
    QLineEdit *Text11 = nullptr;    // current file name
    QCheckBox *CheckCloneOn = nullptr;
    QListWidget *List1NORM = nullptr, *List2SAT = nullptr, *List3VFO = nullptr, *List4ALL = nullptr;

    ChannelEntry entry() const;
    void setEntry(const ChannelEntry &entry);

    void Combo1_Click();
    void List2_Click();
    void Combo2_Click();
    void Command1_Click();
    void ListCloneFile();
    void ViewNorm_Click();
    void ViewSat_Click();
    void ViewVFO_Click();
    void Command2_Click();
    void ReceiveClone_Click();
    void SendClone_Click();
    void Exit_Click();

    // Runs the file dialog `cd` in the program folder: the chosen name, or nothing when cancelled.
    std::optional<QString> chooseFile(bool save, const QString &title);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void showList(QListWidget *list, const QString &caption);

    Radio &m_radio;
};

// The download and upload windows: the operator's steps, the progress bar and the buttons.
class TransferWindow : public QWidget {
    Q_OBJECT
public:
    enum class Kind { Download, Upload };
    TransferWindow(Kind kind, QWidget *parent = nullptr);

    QLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr, *Label4 = nullptr;
    QProgressBar *progress = nullptr;
    QPushButton *OkButton = nullptr;    // upload: "&OK"
    QPushButton *ExitButton = nullptr;  // "&Exit"
    // Download: shown while a received image could not be saved; asks for another file.
    QPushButton *SaveAsButton = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;
};

// The editor while it is loaded, else null; the transfer window while one is open, else null.
CloneEditor *cloneEditor();
TransferWindow *transferWindow();
// Loads the editor for the running station when it is not loaded, places it at the main window's
// top-left corner and shows it modal.
void showCloneEditor();
void unloadCloneEditor();
// Registers the editor under "CloneData" with its launcher "CLONE" on the button bar.
void registerCloneWindow();

}  // namespace pelorin::clone
