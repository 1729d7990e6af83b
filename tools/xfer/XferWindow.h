// Pelxfer's one window: the buttons that export, import and delete database files through a file
// dialog, and the two ways out.
#pragma once

#include "XferFiles.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QFileDialog;
class QFrame;
class QLabel;
class QPushButton;

namespace pelorin::xfer {

struct XferPaths {
    QString folder;   // the program folder: the databases, their backups, where the dialog opens
    QString program;  // the main program, started by "Exit  (&Restart FT847-Vantorel)"
};

// The paths of an installed or built Pelxfer: the per-user program folder and the main program
// beside this one.
XferPaths defaultPaths();

// Shows the prepared file dialog and returns the name chosen, or nothing when it was cancelled.
using FileDialogRunner = std::function<std::optional<QString>(QFileDialog &)>;

class ImportWindow : public QWidget {
    Q_OBJECT
public:
    explicit ImportWindow(const XferPaths &paths, QWidget *parent = nullptr);
    ~ImportWindow() override;

    void Command1_Click();  // export pelorin.mdb
    void Command2_Click();  // start the main program, then end
    void Command3_Click();  // import as pelorin.mdb
    void Command4_Click();  // end
    void Command5_Click();  // import as ft847spm.mdb
    void Command6_Click();  // export ft847spm.mdb
    void Command7_Click();  // delete a file

    // Replaces the modal showing of the file dialog (tests).
    void setFileDialogRunner(FileDialogRunner runner) { m_runner = std::move(runner); }
    // The name the next opening of the dialog starts with: the one chosen last.
    const QString &fileName() const { return m_fileName; }

    QPushButton *Command1 = nullptr, *Command2 = nullptr, *Command3 = nullptr, *Command4 = nullptr, *Command5 = nullptr,
                *Command6 = nullptr, *Command7 = nullptr, *Command8 = nullptr;
    QFrame *Frame1 = nullptr;
    QLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr, *Label4 = nullptr;
    // Says where the last export went, in the place the hidden Command8 keeps; empty until then.
    QLabel *LabelDone = nullptr;
    QFileDialog *CommonDialog1 = nullptr;

private:
    enum class Kind { Save, Open };
    std::optional<QString> choose(Kind kind, const QString &title);
    void exportDatabase(const Database &db, const QString &title);
    void importDatabase(const Database &db, const QString &title);

    XferPaths m_paths;
    QString m_fileName;
    FileDialogRunner m_runner;
};

}  // namespace pelorin::xfer
