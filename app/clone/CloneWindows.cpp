/*
 * Builds the clone data editor and the download and upload windows, and turns their clicks into
 * calls on the one CloneTransfer, which keeps the current file, its bytes and the port. The editor
 * copies a memory row into six text boxes, encodes them as a record once a target channel is
 * chosen, and lists the file again from the transfer's bytes after a read or a write. A transfer
 * is begun first and gets its window only when that succeeded; from then on the transfer's signals
 * move the bar, show the messages and take the window away.
 */
#include "clone/CloneWindows.h"

#include "clone/CloneTransfer.h"
#include "memory/MemoryLists.h"
#include "platform/DataFolder.h"
#include "platform/MessageBox.h"
#include "windows/Station.h"
#include "windows/WindowOpeners.h"
#include "windows/WindowRegistry.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>

namespace pelorin::clone {

namespace {

// Twips to pixels.
constexpr int px(int twips) { return twips / 15; }

// The hooks are empty until setMainWindowHooks() fills them, so each use here tests the member
// before calling it.
MainWindowHooks &hooks()
{
    static MainWindowHooks h;
    return h;
}

// Nothing means that the user cancelled. value(0) yields an empty name instead of failing should
// the dialog be accepted with no file selected.
std::optional<QString> runModal(QFileDialog &dialog)
{
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.selectedFiles().value(0);
}

// Starts as the modal dialog; setFileDialogRunner() can put another function in its place, which
// then answers every chooseFile().
FileDialogRunner &runner()
{
    static FileDialogRunner r = runModal;
    return r;
}

void inform(const QString &text) { msgBox(text, MsgIcon::Information); }
void refuse(const QString &text) { msgBox(text, MsgIcon::Critical); }
// The boxes of a transfer: shown without waiting for their answer, so that no event loop runs inside
// a window that the transfer's end deletes, and the transfer goes on (or ends) while they are read.
void tell(const QString &text, bool fault) { showMsgBox(text, fault ? MsgIcon::Critical : MsgIcon::Information); }

QPushButton *button(QWidget *parent, const char *name, const QString &caption, int x, int y, int w, int h)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(x, y, w, h);
    return b;
}

QLabel *label(QWidget *parent, const QString &text, int x, int y, int w, int h = 22)
{
    auto *l = new QLabel(text, parent);
    l->setGeometry(x, y, w, h);
    return l;
}

// The fixed-width font keeps the columns of successive rows under each other.
QListWidget *hexList(QWidget *parent, const char *name, int x, int y, int w, int h)
{
    auto *l = new QListWidget(parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(x, y, w, h);
    l->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    return l;
}

CloneEditor *makeEditor(QWidget *parent) { return new CloneEditor(theStation().radio(), parent); }
using EditorInstance = SingleWindow<CloneEditor, &hideAndDeleteLater<CloneEditor>, &makeEditor>;

// The QPointer turns null by itself once the window is deleted. Between the end of a transfer and
// the deferred deletion it still points at the hidden window.
QPointer<TransferWindow> &openTransfer()
{
    static QPointer<TransferWindow> w;
    return w;
}

// Shows a transfer window over the editor, placed from the main window's corner, wired to the
// transfer: its messages shown, its progress drawn, closed when the transfer ends.
TransferWindow *showTransferWindow(TransferWindow::Kind kind, QWidget *parent, std::function<void(bool)> ended)
{
    CloneTransfer &transfer = CloneTransfer::instance();
    auto *w = new TransferWindow(kind, parent);
    openTransfer() = w;
    // The offset is in twips from the main window's corner: px(2750) is 183 and px(3950) is 263
    // pixels, the division cutting the fraction off. Without a station or a main window the
    // placing is left to the window system.
    if (QWidget *main = station() ? theStation().mainWidget() : nullptr)
        w->move(main->x() + px(2750), main->y() + px(3950));
    // The bar's range is 0 to kImageSize, so the byte count goes in unscaled.
    QObject::connect(&transfer, &CloneTransfer::progressChanged, w->progress, &QProgressBar::setValue);
    // With w as the context the messages stop when the window is gone. The transfer sends its
    // notices before finished(), so the last one still finds the window connected.
    QObject::connect(&transfer, &CloneTransfer::notice, w, &tell);
    // The end can come from inside a click on this window's own "&Exit", through cancel(). The
    // window is therefore hidden now and deleted later, when that click has returned. An upload
    // passes no `ended`, hence the test.
    QObject::connect(&transfer, &CloneTransfer::finished, w, [w, ended](bool done) {
        w->hide();
        w->deleteLater();
        if (ended)
            ended(done);
    });
    w->show();
    return w;
}

}  // namespace

// Replaces the whole set of hooks. The display colour is read while an editor is constructed, so a
// later change reaches only the next editor; the memory lists and the restart are looked up at
// each use.
void setMainWindowHooks(MainWindowHooks h) { hooks() = std::move(h); }
// A null runner brings the modal dialog back. A runner gets the dialog as chooseFile() has set it
// up and returns the name, or nothing for a cancelled choice.
void setFileDialogRunner(FileDialogRunner r) { runner() = r ? std::move(r) : FileDialogRunner(runModal); }

// ---- The editor ----------------------------------------------------------------------------------------------

CloneEditor::CloneEditor(Radio &radio, QWidget *parent) : QWidget(parent, Qt::Window), m_radio(radio)
{
    setObjectName(QStringLiteral("CloneData"));
    setWindowTitle(QStringLiteral("Clonedata editor"));
    // A transfer window is application modal as well, so while it is open the editor's buttons
    // cannot begin a second transfer or write a channel.
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(px(10380), px(8445));

    // Frame1 and Frame2 cover the same rectangle; Command2_Click() swaps which of them is shown.
    Frame1 = new QWidget(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setGeometry(5, 5, 682, 508);

    Frame10 = new QGroupBox(
        QStringLiteral(
            "Memory source ---------------------------------  Klick on a frequency to put it to the channel entry:"),
        Frame1);
    Frame10->setObjectName(QStringLiteral("Frame10"));
    Frame10->setGeometry(0, 0, 682, 150);
    Combo1 = new QComboBox(Frame10);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Combo1->setGeometry(10, 25, 150, 24);
    Combo1->setPlaceholderText(QStringLiteral("choose mem bank"));
    for (const Bank &b : banks())
        Combo1->addItem(QLatin1String(b.item));
    // Set after the items are in, since filling an empty box can select its first item. With no
    // item selected the placeholder is shown.
    Combo1->setCurrentIndex(-1);
    List2 = hexList(Frame10, "List2", 170, 20, 502, 122);

    Frame7 = new QGroupBox(QStringLiteral("Clone file editor"), Frame1);
    Frame7->setObjectName(QStringLiteral("Frame7"));
    Frame7->setGeometry(0, 155, 682, 353);
    label(Frame7, QStringLiteral("Channel data:"), 10, 20, 200);
    // The four arrays run in step: index i names, captions, limits and stores the same box, so a
    // new box needs an entry in each of them and in the loop's count.
    const char *names[] = {"Text1", "Text2", "Text3", "Text4", "Text5", "Text6"};
    const char *captions[] = {"vfo1:", "mode1:", "vfo2:", "mode2:", "offset:", "descript.:"};
    const int lengths[] = {kFreqChars, kModeChars, kFreqChars, kModeChars, kOffsetChars, kDescriptChars};
    QLineEdit **texts[] = {&Text1, &Text2, &Text3, &Text4, &Text5, &Text6};
    for (int i = 0; i < 6; ++i) {
        // The rows lie 28 pixels apart, the first at 45 and the sixth at 45 + 28 * 5 = 185. That
        // one ends at 207, just above the label at 215.
        const int y = 45 + 28 * i;
        label(Frame7, QLatin1String(captions[i]), 10, y, 70);
        auto *t = new QLineEdit(Frame7);
        t->setObjectName(QLatin1String(names[i]));
        t->setGeometry(80, y, 140, 22);
        // The limit also cuts texts that setEntry() puts in, not only typed ones.
        t->setMaxLength(lengths[i]);
        *texts[i] = t;
    }
    label(Frame7, QStringLiteral("Insert to clone file channel:"), 10, 215, 210)
        ->setObjectName(QStringLiteral("Label13"));
    Combo2 = new QComboBox(Frame7);
    Combo2->setObjectName(QStringLiteral("Combo2"));
    Combo2->setGeometry(10, 237, 210, 24);
    Combo2->setPlaceholderText(QStringLiteral("select channel"));
    // The items' texts are the key: Combo2_Click() hands the chosen text to targetOf() to find the
    // channel.
    Combo2->addItems(targetNames());
    Combo2->setCurrentIndex(-1);
    CheckCloneOn = new QCheckBox(QStringLiteral("clone file - write protection on"), Frame7);
    CheckCloneOn->setObjectName(QStringLiteral("CheckCloneOn"));
    CheckCloneOn->setGeometry(10, 268, 225, 22);
    // Each new editor starts protected, and Combo2_Click() writes nothing until the user takes the
    // mark away.
    CheckCloneOn->setChecked(true);
    label(Frame7, QStringLiteral("Checksum:"), 10, 298, 70);
    Text9 = new QLineEdit(Frame7);
    Text9->setObjectName(QStringLiteral("Text9"));
    Text9->setGeometry(80, 298, 60, 22);

    // The three lists share one rectangle; showList() keeps exactly one of them visible.
    List1NORM = hexList(Frame7, "List1NORM", 235, 20, 437, 262);
    List2SAT = hexList(Frame7, "List2SAT", 235, 20, 437, 262);
    List3VFO = hexList(Frame7, "List3VFO", 235, 20, 437, 262);
    ViewNorm = button(Frame7, "ViewNorm", QStringLiteral("View standard channels"), 235, 288, 143, 26);
    ViewSat = button(Frame7, "ViewSat", QStringLiteral("View satellite channels"), 382, 288, 143, 26);
    ViewVFO = button(Frame7, "ViewVFO", QStringLiteral("View VFO scan range ch."), 529, 288, 143, 26);
    for (QPushButton *b : {ViewNorm, ViewSat, ViewVFO}) {
        QFont small = b->font();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        b->setFont(small);
    }
    // There is one such button in each of the two frames, because the frame being left takes its
    // own button out of sight. Both run the same slot.
    Command2[0] = button(Frame7, "Command2_0", QStringLiteral("SPECIAL"), 150, 296, 75, 26);
    label(Frame7, QStringLiteral("Current filename:"), 10, 325, 110);
    Text11 = new QLineEdit(Frame7);
    Text11->setObjectName(QStringLiteral("Text11"));
    Text11->setGeometry(120, 323, 552, 22);
    Text11->setReadOnly(true);

    Frame2 = new QGroupBox(QStringLiteral("Raw data"), this);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    Frame2->setGeometry(5, 5, 682, 508);
    List4ALL = hexList(Frame2, "List4ALL", 10, 22, 662, 440);
    Command2[1] = button(Frame2, "Command2_1", QStringLiteral("SPECIAL"), 10, 472, 75, 26);
    Frame2->hide();

    ReceiveClone = button(this, "ReceiveClone", QStringLiteral("Receive clone data from trcvr"), 5, 522, 185, 34);
    Command1 = button(this, "Command1", QStringLiteral("Read clone file from disc"), 195, 522, 170, 34);
    SendClone = button(this, "SendClone", QStringLiteral("Send clone data to trcvr"), 370, 522, 170, 34);
    Exit = button(this, "Exit", QStringLiteral("exit"), 602, 522, 85, 34);

    cd = new QFileDialog(this);
    cd->setObjectName(QStringLiteral("cd"));
    // Qt's own dialog: the same everywhere, and one that tests can answer.
    cd->setOption(QFileDialog::DontUseNativeDialog);
    cd->setNameFilters({QStringLiteral("Clone files (*.hex *.HEX)"), QStringLiteral("All files (*)")});

    // Hides the two other lists, which would otherwise lie on top of each other, and replaces the
    // frame's title with that of the standard channels.
    ViewNorm_Click();

    // The display colour on the boxes and lists the user works with.
    if (hooks().displayColour) {
        const QColor colour = hooks().displayColour();
        for (QWidget *w : std::initializer_list<QWidget *>{Combo1, List2, Text1, Text2, Text3, Text4, Text5, Text6,
                                                           Combo2, Text9, Text11, List1NORM, List2SAT, List3VFO}) {
            QPalette p = w->palette();
            p.setColor(QPalette::Base, colour);
            p.setColor(QPalette::Button, colour);
            w->setPalette(p);
        }
    }

    // activated() comes only from the user's choice, and also when the same item is chosen again.
    // So the same channel can be written twice in a row through Combo2, and setting an index in
    // code starts nothing.
    connect(Combo1, &QComboBox::activated, this, &CloneEditor::Combo1_Click);
    // This fires only when the current row changes: a click on the row that is already current
    // leaves an entry edited by hand as it is.
    connect(List2, &QListWidget::currentRowChanged, this, &CloneEditor::List2_Click);
    connect(Combo2, &QComboBox::activated, this, &CloneEditor::Combo2_Click);
    connect(Command1, &QPushButton::clicked, this, &CloneEditor::Command1_Click);
    connect(ViewNorm, &QPushButton::clicked, this, &CloneEditor::ViewNorm_Click);
    connect(ViewSat, &QPushButton::clicked, this, &CloneEditor::ViewSat_Click);
    connect(ViewVFO, &QPushButton::clicked, this, &CloneEditor::ViewVFO_Click);
    connect(Command2[0], &QPushButton::clicked, this, &CloneEditor::Command2_Click);
    connect(Command2[1], &QPushButton::clicked, this, &CloneEditor::Command2_Click);
    connect(ReceiveClone, &QPushButton::clicked, this, &CloneEditor::ReceiveClone_Click);
    connect(SendClone, &QPushButton::clicked, this, &CloneEditor::SendClone_Click);
    connect(Exit, &QPushButton::clicked, this, &CloneEditor::Exit_Click);

    // A file read before the editor was last closed is still the current one.
    CloneTransfer &transfer = CloneTransfer::instance();
    // The file is read from disk again, so what another program has changed in it since is listed
    // too.
    QString unread;
    if (!transfer.currentFile().isEmpty() && transfer.rereadCurrentFile(&unread)) {
        Text11->setText(transfer.currentFile());
        ListCloneFile();
    }
}

ChannelEntry CloneEditor::entry() const
{
    return {Text1->text(), Text2->text(), Text3->text(), Text4->text(), Text5->text(), Text6->text()};
}

void CloneEditor::setEntry(const ChannelEntry &e)
{
    Text1->setText(e.vfo1);
    Text2->setText(e.mode1);
    Text3->setText(e.vfo2);
    Text4->setText(e.mode2);
    Text5->setText(e.offset);
    Text6->setText(e.descript);
}

// ---- Memory sources ----------------------------------------------------------------------------------------

void CloneEditor::Combo1_Click()
{
    // Clearing drops the current row, which reaches List2_Click() without an item and so empties
    // the entry boxes as well.
    List2->clear();
    const std::optional<Bank> bank = bankOf(Combo1->currentText());
    if (!bank)
        return;
    // The bank's kind picks the channel list to look at: rows with two frequencies go with the
    // satellite channels, other rows with the standard ones.
    if (bank->kind == RowKind::TwoFrequency)
        ViewSat_Click();
    else
        ViewNorm_Click();
    // Without the hook, or when it knows no such list, List2 simply stays empty.
    QAbstractItemModel *model = hooks().memoryList ? hooks().memoryList(QLatin1String(bank->list)) : nullptr;
    if (!model)
        return;
    // A copy of the rows as they are now, each with its record's values.
    const QSignalBlocker quiet(List2);
    // An item joins List2 in its constructor, before its data is set. With the signals blocked no
    // row change can reach List2_Click() in between.
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        auto *item = new QListWidgetItem(index.data(Qt::DisplayRole).toString(), List2);
        // List2_Click() reads these two roles back: the record's fields, and the bank's kind as a
        // number. Holding both in the item makes the entry independent of later changes in the
        // model.
        item->setData(Qt::UserRole, index.data(memory::kFieldsRole));
        item->setData(Qt::UserRole + 1, int(bank->kind));
    }
}

void CloneEditor::List2_Click()
{
    const QListWidgetItem *item = List2->currentItem();
    if (!item) {
        setEntry({});
        return;
    }
    setEntry(entryFromFields(RowKind(item->data(Qt::UserRole + 1).toInt()), item->data(Qt::UserRole).toStringList()));
}

// ---- The channel writer ----------------------------------------------------------------------------------

void CloneEditor::Combo2_Click()
{
    // Choosing a channel is itself the order to write it, with no further button to press. The
    // protection is tested first, so a refused choice does not even change the visible list.
    if (CheckCloneOn->isChecked()) {
        inform(QStringLiteral("Sorry, at this time you cannot write to the clonefile due to write-protection ! \r\n"
                              "Please uncheck the write-protection checkbox first, to write directly into \r\n"
                              "the selected clonefile !"));
        return;
    }
    const std::optional<Target> target = targetOf(Combo2->currentText().trimmed());
    if (!target)
        return;
    // The list holding the channel comes into view before the entry is checked, so it is also
    // shown when the write is refused further down.
    switch (target->kind) {
    case Target::Kind::Standard:
        ViewNorm_Click();
        break;
    case Target::Kind::VfoRange:
        ViewVFO_Click();
        break;
    case Target::Kind::Satellite:
        ViewSat_Click();
        break;
    }
    // Only the modes and the offset are trimmed in place. The frequencies are trimmed just for the
    // test of emptiness below, and the description goes to encodeRecord() as it stands.
    for (QLineEdit *t : {Text2, Text4, Text5})
        t->setText(t->text().trimmed());

    if (Text1->text().trimmed().isEmpty()) {
        Text1->clear();
        inform(QStringLiteral("Channel entry is empty ! Cannot save !"));
        return;
    }
    CloneTransfer &transfer = CloneTransfer::instance();
    // writeRecord() refuses this too, but the test here comes before the encoding and answers with
    // an information box rather than an error.
    if (transfer.currentFile().isEmpty()) {
        inform(QStringLiteral("Needed file is not open (please open a clonefile first !)"));
        return;
    }
    // A second frequency made only of spaces becomes truly empty before encodeRecord() sees it.
    if (target->kind == Target::Kind::Satellite && Text3->text().trimmed().isEmpty())
        Text3->clear();
    // A filled refusal means that there is no record to write, so it has to be looked at before
    // encoded.record is used.
    const Encoded encoded = encodeRecord(*target, entry());
    if (!encoded.refusal.isEmpty()) {
        inform(encoded.refusal);
        return;
    }
    quint8 sum = 0;
    QString message;
    // The position counts from 1, so position 1 replaces the bytes from offset 0 on. The transfer
    // reads the file afresh, puts the record in, renews the checksum and saves the whole; on
    // failure `sum` is not set and the lists stay as they are.
    if (!transfer.writeRecord(target->position, encoded.record, &sum, &message)) {
        refuse(message);
        return;
    }
    inform(QStringLiteral("Checksum correct ! Data saved to : ") + transfer.currentFile());
    // The successful write has also renewed the transfer's bytes, which the listing takes. It
    // rebuilds every list and so loses their current rows, which is why the written row is
    // selected only afterwards.
    ListCloneFile();
    QListWidget *list = target->kind == Target::Kind::Standard   ? List1NORM
                        : target->kind == Target::Kind::VfoRange ? List3VFO
                                                                 : List2SAT;
    list->setCurrentRow(target->row);
    // The checksum byte is shown in decimal, 0 to 255: a byte of 0xA5 reads 165.
    Text9->setText(QString::number(sum));
}

// ---- Reading and listing ---------------------------------------------------------------------------------

std::optional<QString> CloneEditor::chooseFile(bool save, const QString &title)
{
    // One dialog serves both opening and saving, so every setting that differs is set on each
    // call; otherwise the mode of the last use would remain. The folder goes back to the program's
    // each time.
    cd->setWindowTitle(title);
    cd->setDirectory(programFolder());
    cd->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    cd->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // A name typed without an ending gets one, so "backup" is saved as "backup.hex".
    cd->setDefaultSuffix(QStringLiteral("hex"));
    return runner()(*cd);
}

void CloneEditor::Command1_Click()
{
    // A cancelled choice leaves the current file and the lists untouched, unlike a file that
    // cannot be opened.
    const std::optional<QString> name =
        chooseFile(false, QStringLiteral("Select a previously saved clonefile to edit..."));
    if (!name)
        return;
    QString message;
    if (!CloneTransfer::instance().openFile(*name, &message)) {
        // Nothing is listed now, and no file is current: the channel writer writes into no file that
        // is not shown.
        for (QListWidget *l : {List1NORM, List2SAT, List3VFO, List4ALL})
            l->clear();
        // openFile() keeps the earlier file when it fails, so that file has to be let go
        // explicitly here.
        CloneTransfer::instance().closeFile();
        Text11->clear();
        refuse(message);
        return;
    }
    Text11->setText(*name);
    ListCloneFile();
    // A damaged image is listed (its channels can still be read) and said to be damaged at once, not
    // only when a send or a write refuses it.
    const QString problem = CloneTransfer::imageProblem(CloneTransfer::instance().fileBytes());
    if (!problem.isEmpty())
        msgBox(QStringLiteral("%1 is no whole clone image: %2.").arg(*name, problem),
               MsgIcon::Exclamation);
}

void CloneEditor::ListCloneFile()
{
    // All four lists are built from one copy of the bytes, so the channel lists and the raw data
    // show the same state of the file. Nothing is read from disk here.
    const QByteArray bytes = CloneTransfer::instance().fileBytes();
    const std::pair<QListWidget *, Area> lists[] = {
        {List1NORM, Area::Standard}, {List2SAT, Area::Satellite}, {List3VFO, Area::VfoRange}, {List4ALL, Area::Raw}};
    for (const auto &[list, area] : lists) {
        // addItems() appends, so the old rows have to go first.
        list->clear();
        list->addItems(listRows(bytes, area));
    }
}

void CloneEditor::showList(QListWidget *list, const QString &caption)
{
    Frame7->setTitle(caption);
    for (QListWidget *l : {List1NORM, List2SAT, List3VFO})
        l->setVisible(l == list);
}

void CloneEditor::ViewNorm_Click() { showList(List1NORM, QStringLiteral("Standard channels")); }
void CloneEditor::ViewSat_Click() { showList(List2SAT, QStringLiteral("Satellite channels")); }
void CloneEditor::ViewVFO_Click() { showList(List3VFO, QStringLiteral("VFO scan range channels")); }

void CloneEditor::Command2_Click()
{
    // isHidden() tells the frame's own setting even while the editor window itself is not shown,
    // which isVisible() would not. It is read before either frame is changed.
    const bool editorShown = !Frame1->isHidden();
    Frame2->setVisible(editorShown);
    Frame1->setVisible(!editorShown);
}

// ---- Transfers --------------------------------------------------------------------------------------------

void CloneEditor::ReceiveClone_Click()
{
    const std::optional<QString> name =
        chooseFile(true, QStringLiteral("Put in a filename to save the new data to..."));
    if (!name)
        return;  // cancelled: no transfer, and no earlier file taken in its place
    QString message;
    // The port is open and listening before the window appears, so the radio may send at once. A
    // refusal leaves no window behind.
    if (!CloneTransfer::instance().beginDownload(m_radio, *name, &message)) {
        refuse(message);
        return;
    }
    // The callback lives as long as the transfer window and could outlast the editor, so it holds
    // a guarded pointer instead of `this`.
    QPointer<CloneEditor> self(this);
    showTransferWindow(TransferWindow::Kind::Download, this, [self](bool done) {
        // The received file becomes the current one; without a saved image nothing changes.
        const QString target = CloneTransfer::instance().transferFile();
        // The name is asked of the transfer at its end and not taken from the first choice,
        // because "Save as..." may have put the image into another file.
        QString error;
        // The order of the tests matters: the current file changes only when an image was saved
        // and there is still an editor to show it.
        if (!done || !self || !CloneTransfer::instance().openFile(target, &error))
            return;
        self->Text11->setText(target);
        self->ListCloneFile();
    });
}

void CloneEditor::SendClone_Click()
{
    const std::optional<QString> name =
        chooseFile(false, QStringLiteral("Select a previously saved clonefile to send to the trcvr..."));
    if (!name)
        return;
    QString message;
    // The image is read and checked here, and nothing is sent before "OK". What goes out is this
    // copy, so a later change to the file does not alter it. The editor's current file is not
    // affected.
    if (!CloneTransfer::instance().beginUpload(m_radio, *name, &message)) {
        refuse(message);
        return;
    }
    showTransferWindow(TransferWindow::Kind::Upload, this, {});
}

void CloneEditor::Exit_Click()
{
    // The transfer ends first, so its port is closed before the restart hook runs. After the
    // unload no member of the editor is used any more; hooks() is a free function.
    CloneTransfer::instance().cancel();
    EditorInstance::unload();
    if (hooks().restart)
        hooks().restart();
}

void CloneEditor::closeEvent(QCloseEvent *event)
{
    // The close box unloads the editor only; the main window stays as it is, with CAT off.
    event->accept();
    // Ending the transfer also hides its window, through finished(). The deletion of the editor is
    // deferred because its close event is still being handled.
    CloneTransfer::instance().cancel();
    if (EditorInstance::release(this))
        deleteLater();
}

// ---- The transfer windows ------------------------------------------------------------------------------

TransferWindow::TransferWindow(Kind kind, QWidget *parent) : QWidget(parent, Qt::Window)
{
    const bool download = kind == Kind::Download;
    setObjectName(download ? QStringLiteral("Frm_get") : QStringLiteral("Frm_put"));
    setWindowTitle(download ? QStringLiteral("Download Clone Data") : QStringLiteral("Upload Clone Data"));
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(300, download ? 170 : 190);

    Label1 = label(this, QStringLiteral("1. turn extend \"ON\" in menu 42 of your trcvr"), 10, 8, 285);
    Label2 = label(this, QStringLiteral("2. set menu 94 to 57600"), 10, 30, 285);
    Label3 = label(this,
                   download ? QStringLiteral("3. turn to menu 95 and press MCK/W")
                            : QStringLiteral("3. turn to menu 96 and press MCK/W"),
                   10, 52, 285);
    // An upload has one more line of instructions and starts its bar 22 pixels lower. The buttons
    // then end at 80 + 40 + 30 = 150 of 170 for a download and at 102 + 40 + 30 = 172 of 190 for
    // an upload.
    int y = 80;
    if (!download) {
        Label4 = label(this, QStringLiteral("4. press \"OK\" to start uploading..."), 10, 74, 285);
        y = 102;
    }
    progress = new QProgressBar(this);
    progress->setObjectName(QStringLiteral("Shape1"));
    // The bar is px(3135) = 209 pixels wide and ends at 254, level with the right edge of the
    // second button (159 + 95).
    progress->setGeometry(45, y, px(3135), px(375));
    progress->setRange(0, kImageSize);
    // The transfer has reported its start before this window is connected to it, so the bar sets
    // its own zero.
    progress->setValue(0);
    progress->setTextVisible(false);

    CloneTransfer &transfer = CloneTransfer::instance();
    if (!download) {
        OkButton = button(this, "Command1", QStringLiteral("&OK"), 45, y + 40, 95, 30);
        connect(OkButton, &QPushButton::clicked, this, [this, &transfer] {
            // Disabled before the call, since sendUpload() hands over the first bytes at once and
            // can even end the transfer before it returns.
            OkButton->setEnabled(false);
            transfer.sendUpload();
        });
    }
    // "Command1" names the OK button in an upload but this one in a download, where it also takes
    // the left place.
    ExitButton =
        button(this, download ? "Command1" : "Command2", QStringLiteral("&Exit"), download ? 45 : 159, y + 40, 95, 30);
    // The button does not close the window itself: cancel() leads to finished(), which does. An
    // image still waiting to be saved is dropped with it.
    connect(ExitButton, &QPushButton::clicked, &transfer, &CloneTransfer::cancel);
    if (download) {
        SaveAsButton = button(this, "SaveAs", QStringLiteral("Save &as..."), 159, y + 40, 95, 30);
        SaveAsButton->hide();
        // The button appears only while a received image could not be written, and goes again when
        // the transfer leaves that state.
        connect(&transfer, &CloneTransfer::stateChanged, SaveAsButton,
                [this](CloneTransfer::State s) { SaveAsButton->setVisible(s == CloneTransfer::State::Unsaved); });
        connect(SaveAsButton, &QPushButton::clicked, this, [&transfer] {
            // The file dialog belongs to the editor, so without one there is no name to ask for.
            CloneEditor *editor = cloneEditor();
            if (!editor)
                return;
            const std::optional<QString> name =
                editor->chooseFile(true, QStringLiteral("Put in a filename to save the new data to..."));
            QString message;
            // After a cancelled choice or a failed save the transfer stays in Unsaved with the
            // image kept, so the user can try again. A successful save ends the transfer, and with
            // it this window.
            if (name && !transfer.saveReceivedAs(*name, &message))
                tell(message, true);
        });
    }
}

void TransferWindow::closeEvent(QCloseEvent *event)
{
    // The close box ends the transfer as "&Exit" does; the window goes with its end.
    event->accept();
    CloneTransfer::instance().cancel();
}

// ---- Loading ------------------------------------------------------------------------------------------------

CloneEditor *cloneEditor() { return EditorInstance::current(); }
TransferWindow *transferWindow() { return openTransfer().data(); }

void showCloneEditor()
{
    CloneEditor &editor = EditorInstance::get();
    if (QWidget *main = station() ? theStation().mainWidget() : nullptr)
        editor.move(main->pos());
    editor.show();
    // Brings an editor that is already open to the front.
    editor.raise();
}

void unloadCloneEditor() { EditorInstance::unload(); }

void registerCloneWindow()
{
    // Registering builds no window; the editor is made when the entry is opened.
    menus::registerWindow({
        .name = QStringLiteral("CloneData"),
        .open = [] { showCloneEditor(); },
        // The transfers open the transceiver's port themselves.
        .launcher = menus::Launcher{2, QStringLiteral("CLONE"), true},
        .hint = QStringLiteral("starting clone data management"),
    });
}

}  // namespace pelorin::clone
