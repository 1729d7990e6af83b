/*
 * Asks whether to reset the databases and, on consent, runs the reset step by step on the GUI
 * thread, with waits that pace the progress bar. OKButton_Click() checks the templates, the folder
 * lock and the open databases before it changes a file, then rotates the backups, backs up both
 * databases and puts the templates in their places. While m_running is set, closeEvent(), reject()
 * and both button handlers refuse to act. A handler that gets past its guard finishes through
 * end(), which stores the outcome that main() turns into the exit status.
 */
#include "ResetDialog.h"

#include "DatabaseFiles.h"
#include "ResetFiles.h"

#include "platform/DataFolder.h"
#include "platform/MessageBox.h"
#include "platform/Pump.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

namespace pelorin::reset {

namespace {

const QString kTitle = QStringLiteral("FT847-Vantorel:");

// The backup names here and in Label3 are plain text: they have to agree with the stems in kChains
// and the first entry of kBackupSuffixes.
const QString kQuestion = QStringLiteral(
    "Do you really want to reset your existing memory banks, your existing logbook and your existing "
    "skedbook? However, FT847-Vantorel will generate backup files of your existing database files. They "
    "will be renamed as ft847mdb.bak and ft847spm.bak and they can be reloaded by using the pull down menu "
    "\"Files -> Export / Import MEM-Database\". So if you wish to continue resetting your existing database files, "
    "please press \"RESET NOW\", otherwise press \"Cancel\" to abort.");

// Twips of the dialog's design to pixels (15 twips a pixel at 96 dots per inch).
QRect twips(int left, int top, int width, int height) { return QRect(left / 15, top / 15, width / 15, height / 15); }

QFont designFont(const char *family, qreal points, bool bold)
{
    QFont f{QString::fromLatin1(family)};
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

// Where the design's font is not installed, a wider stand-in may not fit the text into its label:
// the size comes down until it does.
void fitText(QLabel *label)
{
    QFont f = label->font();
    // Each round tries a size half a point smaller. A label that starts at 12 points is measured
    // at 12, 11.5 and so on down to 6.5; if even that is too big, 6 is set without being measured.
    while (f.pointSizeF() > 6) {
        // The rectangle has the label's width but a height of 10000, so the wrapped text shows its
        // full height instead of being bounded by the label. The width is compared as well,
        // because a single long word cannot wrap.
        const QRect need = QFontMetrics(f).boundingRect(QRect(0, 0, label->width(), 10000),
                                                        int(label->alignment()) | Qt::TextWordWrap, label->text());
        if (need.height() <= label->height() && need.width() <= label->width())
            break;
        f.setPointSizeF(f.pointSizeF() - 0.5);
    }
    label->setFont(f);
}

}  // namespace

ResetPaths defaultPaths()
{
    ResetPaths p;
    p.folder = programFolder();
    p.templates = shippedFolder();
    // applicationDirPath() needs an application object, so defaultPaths() may be called only after
    // QApplication has been constructed, as main() does.
    p.program = QCoreApplication::applicationDirPath() + QStringLiteral("/pelorin");
    return p;
}

DialogResetMem::DialogResetMem(const ResetPaths &paths, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_paths(paths)
{
    setObjectName(QStringLiteral("DialogResetMem"));
    setWindowTitle(QStringLiteral("FT847-Vantorel:  Reset Database files ?"));
    // 7770 by 3195 twips give a window of 518 by 213 pixels; the places of all labels and buttons
    // below are absolute within it.
    setFixedSize(twips(0, 0, 7770, 3195).size());
    const QColor background(255, 128, 128);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, background);
    pal.setColor(QPalette::Button, background);
    setPalette(pal);
    setAutoFillBackground(true);

    // Labels are hidden explicitly when `shown` is false, because a child that was never hidden
    // would appear together with the dialog.
    auto label = [this](const char *name, const QString &text, const QRect &place, const QFont &f, bool shown) {
        auto *l = new QLabel(text, this);
        l->setObjectName(QLatin1String(name));
        l->setGeometry(place);
        l->setFont(f);
        l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        l->setWordWrap(true);
        l->setVisible(shown);
        return l;
    };
    Label4 = label("Label4", QStringLiteral("CAUTION !"), twips(705, 120, 6285, 540),
                   designFont("Arial Black", 20.25, true), true);
    Label1 = label("Label1", kQuestion, twips(150, 660, 7545, 2265), designFont("Arial", 12, false), true);
    Label2 = label("Label2", QStringLiteral("Resetting Database files..."), twips(195, 195, 7440, 675),
                   designFont("Arial Black", 21.75, true), false);
    Label3 = label("Label3", QStringLiteral("Backup files will be generated:  ft847mdb.bak and ft847spm.bak"),
                   twips(705, 1575, 6375, 840), designFont("Arial Black", 14.25, false), false);
    // The question ends above the buttons.
    Label1->resize(Label1->width(), twips(0, 2685, 0, 0).top() - Label1->y() - 4);
    // Runs after the resize above, since fitText() measures against the label's final size: Label1
    // is down from 151 to 131 pixels (179 for the button top, less 44 for its own top, less 4).
    for (QLabel *l : {Label1, Label2, Label3, Label4})
        fitText(l);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setGeometry(twips(405, 945, 7020, 525));
    ProgressBar1->hide();

    auto button = [this](const char *name, const QString &text, const QRect &place) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(place);
        b->setFont(designFont("Arial", 9.75, false));
        // Push buttons in a QDialog are auto-default unless told otherwise; switched off, the
        // dialog does not pick one of them as its default button.
        b->setAutoDefault(false);
        // The style sheet fixes the button colours, which a platform style may not take from the
        // palette.
        b->setStyleSheet(QStringLiteral("QPushButton { background-color: rgb(255,128,128); border: 1px solid "
                                        "#803030; } QPushButton:pressed { background-color: rgb(235,108,108); }"
                                        " QPushButton:disabled { color: #805050; }"));
        return b;
    };
    OKButton = button("OKButton", QStringLiteral("RESET NOW !"), twips(4050, 2685, 2100, 375));
    CancelButton = button("CancelButton", QStringLiteral("Cancel"), twips(1485, 2685, 2100, 375));
    setTabOrder(OKButton, CancelButton);
    OKButton->setFocus();
    connect(OKButton, &QPushButton::clicked, this, &DialogResetMem::OKButton_Click);
    connect(CancelButton, &QPushButton::clicked, this, &DialogResetMem::CancelButton_Click);

    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Centres the window on the usable part of the screen: for an area of 1920 by 1040 at the
        // origin, (959, 519) less (258, 106) puts its corner at (701, 413).
        move(area.center() - rect().center());
    }
}

void DialogResetMem::Form_Load() { QApplication::beep(); }

void DialogResetMem::wait(int ms)
{
    // The product is cut to whole milliseconds, and zero skips the sleep: 50 ms at a pacing of 0.5
    // sleeps 25 ms, at 0.01 not at all.
    const int scaled = int(ms * m_pacing);
    if (scaled > 0)
        sleepMs(scaled);
}

void DialogResetMem::end(Outcome outcome)
{
    m_outcome = outcome;
    // Has to be cleared before close(), because closeEvent() ignores the request while a reset is
    // running and the window would stay open.
    m_running = false;
    close();
}

void DialogResetMem::CancelButton_Click()
{
    if (m_running)
        return;
    const QFileInfo program(m_paths.program);
    // The file is tested first, so a missing or non-executable program is reported without a
    // launch attempt. The program starts detached, with its own folder as working directory, and
    // so outlives this tool.
    const bool started = program.isFile() && program.isExecutable() &&
                         QProcess::startDetached(m_paths.program, {}, program.absolutePath());
    if (!started)
        msgBox(QStringLiteral(" Pelorin could not be started: %1 ").arg(QDir::toNativeSeparators(m_paths.program)),
               MsgIcon::Critical, kTitle);
    // A failed start is only reported; the outcome is still Cancelled, which gives exit status 0.
    end(Outcome::Cancelled);
}

void DialogResetMem::OKButton_Click()
{
    // A reset runs once per dialog: a second click during the run, or after an outcome is set,
    // does nothing.
    if (m_running || m_outcome != Outcome::Asking)
        return;
    // Set before the first pumpEvents(), which can deliver a click or a close request in the
    // middle of the reset.
    m_running = true;
    // While the files move, the reset is not to be cut short.
    OKButton->setEnabled(false);
    CancelButton->setEnabled(false);
    Label1->hide();
    Label4->hide();
    Label2->show();
    ProgressBar1->show();
    pumpEvents();
    wait(200);

    // The templates are tested first of all, so that without them neither backups nor databases
    // have been moved.
    if (const Chain *missing = missingTemplate(m_paths.templates)) {
        msgBox(QStringLiteral(" Can't find %1... Reset aborted...! ").arg(QLatin1String(missing->templCaps)),
               MsgIcon::Critical, kTitle);
        end(Outcome::Aborted);
        return;
    }

    // pelxfer works in the folder with files of its own (a copy being staged beside a database): the
    // folder is the reset's alone until it ends, or the reset waits for another time.
    const FolderLock lock(m_paths.folder, QStringLiteral("pelreset"));
    // `lock` is a local object of this method, so it lasts past the final messages and the call of
    // end(), until the method returns.
    if (lock.busy()) {
        msgBox(QStringLiteral(" %1... Reset aborted...! ").arg(lock.busyText()), MsgIcon::Critical, kTitle);
        end(Outcome::Aborted);
        return;
    }

    // A database that a program has open is not moved from under it.
    for (const Chain &c : kChains) {
        // Both databases are checked before either is settled or moved; one that is in use stops
        // the reset for both. A pid of 0 means that no holder was found.
        const Holder holder = holderOf(m_paths.folder + QLatin1Char('/') + QLatin1String(c.database));
        if (holder.pid == 0)
            continue;
        msgBox(QStringLiteral(" %1... Reset aborted...! ").arg(inUseText(QLatin1String(c.caps), holder)),
               MsgIcon::Critical, kTitle);
        end(Outcome::Aborted);
        return;
    }
    // A journal that a crash left beside a database is rolled back onto it before it moves.
    for (const Chain &c : kChains)
        settle(m_paths.folder + QLatin1Char('/') + QLatin1String(c.database));

    // From here on a failure no longer aborts: it is collected, the remaining work goes on, and
    // the list decides the final message and outcome.
    QStringList problems;
    ProgressBar1->setValue(0);
    // One number serves both chains, so the chain with the older backups sets the pace of the bar.
    // Without any backup the rotation is left out.
    const int generation = highestGeneration(m_paths.folder);
    if (generation > 0) {
        const auto steps = rotationSteps();
        for (int i = 0; i < int(steps.size()); ++i) {
            // With generation 2 as the highest, steps 0 to 5 yield -1 and are passed over; steps 6
            // to 9 run and set the bar to 25, 50, 75 and 100.
            const int value = rotationProgress(generation, i);
            if (value < 0)
                continue;  // older than anything present: nothing to move
            wait(50);
            QString problem;
            if (!runRotationStep(m_paths.folder, steps[size_t(i)], &problem))
                problems.push_back(problem);
            ProgressBar1->setValue(value);
        }
        wait(50);
    }

    ProgressBar1->setValue(0);
    std::array<DatabaseReset, kChains.size()> dbs;
    for (size_t i = 0; i < kChains.size(); ++i)
        dbs[i].chain = &kChains[i];
    // The bar's 101 positions take about five seconds at full pacing, and the file work hangs on
    // fixed positions. Both backups at 25 have to come before the templates at 75, because
    // replaceFromTemplate() relies on what backUp() recorded in `dbs`.
    for (int counter = 0; counter <= 100; ++counter) {
        ProgressBar1->setValue(counter);
        if (counter == 25) {
            backUp(m_paths.folder, dbs[0]);
            wait(200);
            backUp(m_paths.folder, dbs[1]);
        } else if (counter == 50) {
            Label3->show();
        } else if (counter == 75) {
            replaceFromTemplate(m_paths.folder, m_paths.templates, dbs[0]);
            wait(50);
            replaceFromTemplate(m_paths.folder, m_paths.templates, dbs[1]);
        }
        wait(50);
        pumpEvents();
    }
    // Each record holds at most one text per database, which joins the rotation's problems.
    for (const DatabaseReset &db : dbs)
        if (!db.problem.isEmpty())
            problems.push_back(db.problem);

    activateWindow();
    wait(2000);
    if (problems.isEmpty()) {
        msgBox(QStringLiteral(" Database reset successfully completed! \r\n Please restart the program... "),
               MsgIcon::Information, kTitle);
    } else {
        // Both texts go in through a single arg() call, so a percent marker inside a problem or a
        // path is not replaced in its turn.
        msgBox(QStringLiteral(" Database reset failed! \r\n %1 \r\n No database was overwritten without its "
                              "backup. The files are in %2 ")
                   .arg(problems.join(QStringLiteral(" \r\n ")), QDir::toNativeSeparators(m_paths.folder)),
               MsgIcon::Critical, kTitle);
    }
    activateWindow();
    pumpEvents();
    wait(4000);
    end(problems.isEmpty() ? Outcome::Finished : Outcome::Failed);
}

void DialogResetMem::closeEvent(QCloseEvent *event)
{
    // QDialog::closeEvent() would hide the dialog and, with the last window gone, could end the
    // event loop while files are still being moved.
    if (m_running) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void DialogResetMem::reject()
{
    // Escape arrives here without a close event, so the guard is needed a second time. When the
    // user leaves this way before a reset, the outcome stays Asking and the main program is not
    // started.
    if (!m_running)
        QDialog::reject();
}

}  // namespace pelorin::reset
