/*
 * Builds a window that copies a database out to a file, copies a file in as a database, or deletes
 * a file, and runs the questions asked on the way. Export, import and delete follow one path: the
 * done line is cleared, choose() shows the shared file dialog through m_runner, the answer is
 * checked and confirmed, and a function of XferFiles.h does the work. That function's text decides
 * the end: empty writes the done line in LabelDone, otherwise failed() shows it. Within these
 * loops `continue` reopens the dialog and `return` gives up. m_fileName carries the last name from
 * one button to the next.
 */
#include "XferWindow.h"

#include "platform/DataFolder.h"
#include "platform/MessageBox.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScreen>

namespace pelorin::xfer {

namespace {

const QString kNoticeTitle = QStringLiteral("pelxfer");
const QString kQuestionTitle = QStringLiteral("FT847-Vantorel:");

// The four texts may change in length without new coordinates: the constructor measures each label
// and moves what lies below it.
const QString kText1 = QStringLiteral(
    "This program part lets you import or export the FT847-Vantorel database files. You can use this function "
    "to either load different database files, or you can use this function to make backup copies of your "
    "existing memory banks, logbook or skedbook entries.");
const QString kText2 = QStringLiteral(
    "Please keep in mind, that if you import a previously saved database, your active database will be "
    "overwritten. So please make a backup copy first, if you want to save your existing memory banks, your "
    "logbook or your skedbook.");
const QString kText3 = QStringLiteral(
    "However, there is still a simple security available, in case you forget to make backup copies. If you are "
    "using the IMPORT function, then the active database will be copied to a file with a suffix \".bak\", if a "
    "\".bak\" file still exists, then this backup will be renamed also. The program uses up to five backup-files "
    "(.bak, .ba2, .ba3, .ba4 and .ba5), so you will always be able to recall the last five used database files.");
const QString kText4 = QStringLiteral(
    "Important: FT847-Vantorel is using two different SQLite 3 Database files. They are originally named "
    "PELORIN.MDB and FT847SPM.MDB. So please take care of both database files!");

// Twips of the window's design to pixels (15 twips a pixel at 96 dots per inch).
QRect twips(int left, int top, int width, int height) { return QRect(left / 15, top / 15, width / 15, height / 15); }

void notice(const QString &text) { msgBox(text, MsgIcon::Information, kNoticeTitle); }

// The callers read three outcomes: Yes goes on, No reopens the file dialog for another name, and
// anything else, Cancel included, ends the action.
QMessageBox::StandardButton ask(const QString &text)
{
    return msgBox(text, MsgIcon::None, kQuestionTitle, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
}

// A failure, named in the notice.
void failed(const QString &what, const QString &problem)
{
    // Both values go into one arg() call, which fills the places in a single pass. With chained
    // calls, a "%2" inside the first value would be taken for a place to fill.
    notice(QStringLiteral(" %1 failed: %2 ! ").arg(what, problem));
}

// Nothing means cancelled, while an empty string means accepted without a name; the callers treat
// the two differently, ending on the first and asking again on the second. value(0) gives that
// empty string for an empty list, where an index would be out of range.
std::optional<QString> runModal(QFileDialog &dialog)
{
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.selectedFiles().value(0);
}

}  // namespace

// Needs the application object to exist already, since applicationDirPath() depends on it; main()
// creates it first.
XferPaths defaultPaths()
{
    XferPaths p;
    p.folder = programFolder();
    p.program = QCoreApplication::applicationDirPath() + QStringLiteral("/pelorin");
    return p;
}

// The order of the steps matters: font, then labels, then their measured heights, then the buttons
// and the window moved or grown by the same overflow, and centring last, once the size is final.
ImportWindow::ImportWindow(const XferPaths &paths, QWidget *parent)
    : QWidget(parent, Qt::Window), m_paths(paths), m_runner(runModal)
{
    setObjectName(QStringLiteral("import"));
    setWindowTitle(QStringLiteral("FT847-Vantorel: Import / Export Memory Database Files 1.0"));
    // 9000 by 6825 twips come to 600 by 455 pixels, the size before any overflow is added.
    resize(twips(0, 0, 9000, 6825).size());
    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(8.25);
    // Set before the labels are made, because they inherit it and heightForWidth() below measures
    // with it.
    setFont(f);

    Frame1 = new QFrame(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setFrameShape(QFrame::Box);
    Frame1->setFrameShadow(QFrame::Sunken);
    // The top of -15 twips becomes -1 pixel, so the frame's upper edge lies just outside the
    // window.
    Frame1->setGeometry(twips(60, -15, 8895, 4665));
    // Labels are children of Frame1, so their places count from the frame's corner; those of the
    // buttons count from the window's.
    auto label = [this](const char *name, const QString &text, const QRect &place) {
        auto *l = new QLabel(text, Frame1);
        l->setObjectName(QLatin1String(name));
        l->setGeometry(place);
        l->setWordWrap(true);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return l;
    };
    Label1 = label("Label1", kText1, twips(840, 810, 6855, 645));
    Label2 = label("Label2", kText2, twips(825, 1500, 6885, 630));
    Label3 = label("Label3", kText3, twips(825, 2190, 6885, 1035));
    Label4 = label("Label4", kText4, twips(810, 3285, 6870, 780));
    // Each text as tall as its lines need in the font at hand, one below the other; when they need
    // more room than the frame has, the frame and the window grow and the buttons move down.
    int y = Label1->y();
    for (QLabel *l : {Label1, Label2, Label3, Label4}) {
        // The design height is the least a label gets; a taller need pushes the following labels
        // down. bottom() is the last row inside the label, hence the 1 added below before the gap
        // of 4 pixels.
        l->setGeometry(l->x(), y, l->width(), std::max(l->height(), l->heightForWidth(l->width())));
        y = l->geometry().bottom() + 1 + 4;
    }
    // With the design heights the labels start at 54, 101, 147 and 220, and the last ends at row
    // 271; 271 + 12 is below the frame's 311, so overflow is 0. If the last ended at row 319,
    // overflow would be 20, and the frame, the window and the lower controls would all take those
    // 20 pixels.
    const int overflow = std::max(0, Label4->geometry().bottom() + 12 - Frame1->height());
    Frame1->resize(Frame1->width(), Frame1->height() + overflow);

    auto button = [this](const char *name, const QString &text, const QRect &place) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(place);
        b->setAutoDefault(false);
        return b;
    };
    Command1 = button("Command1", QStringLiteral("&EXPORT existing  PELORIN.MDB"), twips(210, 4785, 2805, 555));
    Command3 = button("Command3", QStringLiteral("&IMPORT file as PELORIN.MDB"), twips(3120, 4785, 2805, 555));
    Command7 = button("Command7", QStringLiteral("&Delete file"), twips(6030, 4785, 2805, 555));
    Command6 = button("Command6", QStringLiteral("&Export existing FT847SPM.MDB"), twips(210, 5385, 2805, 555));
    Command5 = button("Command5", QStringLiteral("&IMPORT file as   FT847SPM.MDB"), twips(3120, 5385, 2805, 555));
    Command8 = button("Command8", QString(), twips(6030, 5400, 2805, 555));
    Command8->hide();  // a place kept in the layout: no caption, nothing to do
    LabelDone = new QLabel(this);
    LabelDone->setObjectName(QStringLiteral("LabelDone"));
    LabelDone->setGeometry(twips(6030, 5385, 2805, 555));
    LabelDone->setWordWrap(true);
    LabelDone->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Command2 = button("Command2", QStringLiteral("Exit  (&Restart FT847-Vantorel)"), twips(1095, 6135, 3000, 555));
    Command4 = button("Command4", QStringLiteral("Exit  (&Quit all)"), twips(4410, 6135, 3000, 555));
    // Everything placed below the frame has to be in this list; a control left out would stay at
    // its design height and could end up under the grown frame.
    for (QWidget *b : std::initializer_list<QWidget *>{Command1, Command2, Command3, Command4, Command5, Command6,
                                                       Command7, Command8, LabelDone})
        b->move(b->x(), b->y() + overflow);
    resize(width(), height() + overflow);
    // Tab follows the numbers of the buttons, not their places on the window: from Command1 it
    // goes to Command2 in the bottom row.
    QWidget *order[] = {Command1, Command2, Command3, Command4, Command5, Command6, Command7, Command8};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
    Command1->setFocus();

    connect(Command1, &QPushButton::clicked, this, &ImportWindow::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &ImportWindow::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &ImportWindow::Command3_Click);
    connect(Command4, &QPushButton::clicked, this, &ImportWindow::Command4_Click);
    connect(Command5, &QPushButton::clicked, this, &ImportWindow::Command5_Click);
    connect(Command6, &QPushButton::clicked, this, &ImportWindow::Command6_Click);
    connect(Command7, &QPushButton::clicked, this, &ImportWindow::Command7_Click);

    CommonDialog1 = new QFileDialog(this);
    CommonDialog1->setObjectName(QStringLiteral("CommonDialog1"));
    // Qt's own dialog: the same everywhere, and one that tests can answer.
    CommonDialog1->setOption(QFileDialog::DontUseNativeDialog);
    // exportDatabase() asks about overwriting itself, with a No that leads back to the dialog;
    // without this option the user would be asked twice.
    CommonDialog1->setOption(QFileDialog::DontConfirmOverwrite);
    // Lets a name be typed that no file has yet, as an export needs. Import and delete share the
    // dialog, so they test for existence themselves.
    CommonDialog1->setFileMode(QFileDialog::AnyFile);
    CommonDialog1->setNameFilters({QStringLiteral("SQLite databases (*.mdb)"), QStringLiteral("Backup files (*.bak)"),
                                   QStringLiteral("All files (*.*)")});

    // On a free area of 1920 by 1080 at the origin, a window of 600 by 455 goes to 959 - 299 = 660
    // and 539 - 227 = 312. Without a screen the place is left to the system.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

// Nothing is freed by hand: the widgets and the dialog have the window or its frame as parent, and
// Qt deletes children with their parent.
ImportWindow::~ImportWindow() = default;

// Prepares the dialog anew each time, because the same object serves saving and opening and still
// has the mode, title and folder of its last use. Deleting uses Kind::Open too.
std::optional<QString> ImportWindow::choose(Kind kind, const QString &title)
{
    QFileDialog &d = *CommonDialog1;
    d.setDirectory(m_paths.folder);
    // A name typed without a suffix gets this one: "memory" becomes "memory.mdb".
    d.setDefaultSuffix(QStringLiteral("mdb"));
    d.setAcceptMode(kind == Kind::Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    d.setWindowTitle(title);
    d.selectFile(m_fileName);
    std::optional<QString> name = m_runner(d);
    // A cancelled dialog leaves the remembered name as it was; an accepted one replaces it before
    // the caller has checked it, so a rejected name is offered again when the dialog reopens.
    if (name)
        m_fileName = *name;
    return name;
}

void ImportWindow::exportDatabase(const Database &db, const QString &title)
{
    const QString database = m_paths.folder + QLatin1Char('/') + QLatin1String(db.file);
    // Cleared before the dialog opens, so that a cancelled or failed action does not leave the
    // success of an earlier one on show.
    LabelDone->clear();
    LabelDone->setToolTip(QString());
    for (;;) {
        const std::optional<QString> name = choose(Kind::Save, title);
        if (!name)
            return;
        if (name->isEmpty()) {
            notice(QStringLiteral(" Please enter a filename first ! "));
            continue;
        }
        if (QFileInfo::exists(*name)) {
            const auto answer = ask(QStringLiteral(" Your selected file already exists ! Overwrite ? "));
            if (answer == QMessageBox::No)
                continue;
            if (answer != QMessageBox::Yes)
                return;
        }
        // Reached for a new name or after a Yes. The question above does not cover a target that
        // is the database itself or is read-only; copyReplacing() refuses those and the reason is
        // shown.
        if (const QString problem = copyReplacing(database, *name); !problem.isEmpty()) {
            failed(QStringLiteral("Export of %1").arg(QLatin1String(db.caps)), problem);
            return;
        }
        // Done: the window says so, and where the copy went.
        LabelDone->setText(
            QStringLiteral("Done: %1 exported to %2").arg(QLatin1String(db.caps), QFileInfo(*name).fileName()));
        LabelDone->setToolTip(QDir::toNativeSeparators(*name));
        return;
    }
}

void ImportWindow::importDatabase(const Database &db, const QString &title)
{
    LabelDone->clear();
    LabelDone->setToolTip(QString());
    for (;;) {
        const std::optional<QString> name = choose(Kind::Open, title);
        if (!name)
            return;
        if (name->isEmpty()) {
            notice(QStringLiteral(" Please enter a filename first ! "));
            continue;
        }
        // A missing file ends the import, unlike an empty name or a No, which reopen the dialog.
        if (!QFileInfo::exists(*name)) {
            notice(QStringLiteral(" Your selected file does not exist! Aborting... "));
            return;
        }
        const auto answer = ask(QStringLiteral(" Do you really want to import this file? Overwrite original %1 "
                                               "database? ")
                                    .arg(QLatin1String(db.caps)));
        if (answer == QMessageBox::No)
            continue;
        if (answer != QMessageBox::Yes)
            return;
        // The qualifier is needed: inside this class the plain name finds the member with the same
        // name, which hides the function of the namespace.
        if (const QString problem = xfer::importDatabase(*name, m_paths.folder, db); !problem.isEmpty()) {
            failed(QStringLiteral("Import to %1").arg(QLatin1String(db.caps)), problem);
            return;
        }
        // Done, as an export says it: what came from where.
        LabelDone->setText(
            QStringLiteral("Done: %1 imported from %2").arg(QLatin1String(db.caps), QFileInfo(*name).fileName()));
        LabelDone->setToolTip(QDir::toNativeSeparators(*name));
        return;
    }
}

void ImportWindow::Command1_Click()
{
    exportDatabase(kMainDatabase, QStringLiteral(" FT847-Vantorel: EXPORT PELORIN.MDB Database to a file..."));
}

void ImportWindow::Command6_Click()
{
    exportDatabase(kSpecialDatabase, QStringLiteral(" FT847-Vantorel: EXPORT FT847SPM.MDB Database to a file..."));
}

void ImportWindow::Command3_Click()
{
    importDatabase(kMainDatabase, QStringLiteral(" FT847-Vantorel: IMPORT a file to PELORIN.MDB Database..."));
}

void ImportWindow::Command5_Click()
{
    importDatabase(kSpecialDatabase, QStringLiteral(" FT847-Vantorel: IMPORT a file to FT847SPM.MDB Database..."));
}

void ImportWindow::Command7_Click()
{
    LabelDone->clear();
    LabelDone->setToolTip(QString());
    for (;;) {
        const std::optional<QString> name =
            choose(Kind::Open, QStringLiteral(" FT847-Vantorel: DELETE an FT847-Vantorel Database file..."));
        if (!name)
            return;
        if (name->isEmpty()) {
            notice(QStringLiteral(" Please first enter a filename to delete ! "));
            continue;
        }
        if (!QFileInfo::exists(*name)) {
            notice(QStringLiteral(" Your selected file to delete does not exist ! Aborting... "));
            return;
        }
        const auto answer = ask(QStringLiteral(" Do you really want to delete the selected file? "));
        if (answer == QMessageBox::No)
            continue;
        if (answer != QMessageBox::Yes)
            return;
        // A deletion makes no backup, so the Yes above is the last step at which the user can turn
        // back.
        if (const QString problem = deleteFile(*name); !problem.isEmpty()) {
            failed(QStringLiteral("Delete"), problem);
            return;
        }
        LabelDone->setText(QStringLiteral("Done: %1 deleted").arg(QFileInfo(*name).fileName()));
        LabelDone->setToolTip(QDir::toNativeSeparators(*name));
        return;
    }
}

void ImportWindow::Command2_Click()
{
    // Tested before the start, so that a folder or a file without execute permission is reported
    // as a failure. startDetached() lets the program outlive this one and gives it its own folder
    // as working directory.
    const QFileInfo program(m_paths.program);
    const bool started = program.isFile() && program.isExecutable() &&
                         QProcess::startDetached(m_paths.program, {}, program.absolutePath());
    if (!started) {
        // The tool stays, so that the user can start Pelorin some other way or quit.
        failed(QStringLiteral("Restart"),
               QStringLiteral("Pelorin could not be started: %1").arg(QDir::toNativeSeparators(m_paths.program)));
        return;
    }
    // Reached once the start has succeeded; closing the last window ends the event loop in main()
    // by Qt's default.
    close();
}

void ImportWindow::Command4_Click() { close(); }

}  // namespace pelorin::xfer
