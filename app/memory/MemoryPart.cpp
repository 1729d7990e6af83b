/*
 * Builds the memory list views, fills them from the two databases and turns a selection or click
 * into a recall. User input runs from wireList through recallRow to the band handlers or to
 * specialRecall. Loading runs from openDatabase through fillMemoryList into each list's model, and
 * from there the skip text goes to the settings. Failures are kept per database and per table
 * until the next attempt, and reportProblems merges them with those of other scopes for the log
 * and the status line.
 */
#include "memory/MemoryPart.h"

#include "memory/LogGrids.h"
#include "memory/MemoryListModel.h"
#include "memory/MemoryLists.h"
#include "memory/SpecialRecall.h"
#include "memory/TabStops.h"
#include "platform/DataFolder.h"
#include "platform/Database.h"
#include "platform/SettingsStore.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTableView>

#include <algorithm>

namespace pelorin {

namespace {

// The lists' font: fixed width, so that rows of one list stand in columns.
QFont listFont()
{
    QFont f(QStringLiteral("DejaVu Sans Mono"));
    // The hint lets Qt choose another typewriter font where the named one is not installed.
    f.setStyleHint(QFont::TypeWriter);
    f.setPointSizeF(7);
    return f;
}

QFont captionFont()
{
    QFont f;
    f.setPointSizeF(7);
    f.setBold(true);
    return f;
}

// The content area of a view frame, below its title.
constexpr int kLeft = 6, kTop = 17, kWidth = 840;
int contentBottom(const QWidget *frame) { return frame->height() - 4; }

}  // namespace

// The default specialRecall handler captures this but runs no earlier than the first recall, when
// the part is complete.
MemoryPart::MemoryPart(Station &station, const memory::MemoryWidgets &widgets, memory::MemoryControls &controls)
    : QObject(widgets.window),
      specialRecall(
          [this](const QString &listName, const QStringList &fields, const QString &rowText, bool doubleClick) {
              memory::recallSpecialRow(*this, listName, fields, rowText, doubleClick);
          }),
      m_station(station),
      m_widgets(widgets),
      m_controls(controls)
{
    setObjectName(QStringLiteral("memory"));
    // Needs m_widgets, which the initializer list has set. The frames must already have their
    // heights, since the lists are sized from them once, here.
    buildFrames();
    // A first start finds no databases: they begin as copies of the shipped templates.
    reportProblems(QStringLiteral("seed"), seedProgramFolder());
}

void MemoryPart::buildFrames()
{
    const memory::MemoryWidgets &r = m_widgets;
    auto caption = [](QWidget *parent, const QString &name, const QString &text, const QRect &place) {
        auto *l = new QLabel(text, parent);
        l->setObjectName(name);
        l->setGeometry(place);
        l->setFont(captionFont());
        l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        return l;
    };
    auto makeList = [this](QWidget *parent, const QString &name, const QRect &place) {
        auto *l = new QListView(parent);
        l->setObjectName(name);
        l->setSelectionMode(QAbstractItemView::SingleSelection);
        l->setUniformItemSizes(true);
        l->setTextElideMode(Qt::ElideRight);
        l->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        l->setEditTriggers(QAbstractItemView::NoEditTriggers);
        l->setGeometry(place);
        l->setFont(listFont());
        // The name decides which table the list shows. A name that is not in listSpecs() would
        // leave the view without a model.
        for (const memory::ListSpec &spec : memory::listSpecs())
            if (name == QLatin1String(spec.list)) {
                auto *m = new memory::MemoryListModel(spec, this);
                m_models[name] = m;
                l->setModel(m);
            }
        // Must follow setModel: wireList connects to the selection model, which the view gets
        // together with its model.
        wireList(l);
        return l;
    };

    // Band lists: two rows of six, 160 m .. 17 m over 15 m .. 70 cm.
    const char *bandNames[12] = {"List160m", "List80m", "List40m", "List30m", "List20m", "List17m",
                                 "List15m",  "List12m", "List10m", "List6m",  "List2m",  "List070m"};
    const char *bandCaptions[12] = {"160m", "80m", "40m", "30m", "20m", "17m", "15m", "12m", "10m", "6m", "2m", "70cm"};
    // 840 / 6 gives columns of 140. List12m is i = 7, so row 1, column 1, and starts at x = 6 +
    // 140 = 146.
    const int colWidth = kWidth / 6;
    const int rowHeight = (contentBottom(r.MEMFrame) - kTop) / 2;
    for (int i = 0; i < 12; ++i) {
        const int row = i / 6, col = i % 6;
        const int x = kLeft + col * colWidth, y = kTop + row * rowHeight;
        caption(r.MEMFrame, QStringLiteral("Label9_%1_%2").arg(row).arg(col), QLatin1String(bandCaptions[i]),
                QRect(x + 2, y, colWidth - 4, 11));
        bandLists[size_t(i)] =
            makeList(r.MEMFrame, QLatin1String(bandNames[i]), QRect(x, y + 11, colWidth - 3, rowHeight - 12));
    }
    // The named pointers are the same views as the array entries. recallRow takes a view's place
    // in bandLists as its band number, so the order here has to stay that of bandNames.
    List160m = bandLists[0], List80m = bandLists[1], List40m = bandLists[2], List30m = bandLists[3];
    List20m = bandLists[4], List17m = bandLists[5], List15m = bandLists[6], List12m = bandLists[7];
    List10m = bandLists[8], List6m = bandLists[9], List2m = bandLists[10], List070m = bandLists[11];

    // The views of three lists side by side.
    auto threeLists = [&](QGroupBox *frame, const char *labelName, const std::array<const char *, 3> &names,
                          const std::array<const char *, 3> &captions) {
        std::array<QListView *, 3> out{};
        // Three columns of 280, starting at x = 6, 286 and 566.
        const int w = kWidth / 3;
        for (int i = 0; i < 3; ++i) {
            const int x = kLeft + i * w;
            caption(frame, QStringLiteral("%1_%2").arg(QLatin1String(labelName)).arg(i),
                    QLatin1String(captions[size_t(i)]), QRect(x + 2, kTop, w - 4, 11));
            out[size_t(i)] = makeList(frame, QLatin1String(names[size_t(i)]),
                                      QRect(x, kTop + 11, w - 3, contentBottom(frame) - kTop - 11));
        }
        return out;
    };
    auto bc = threeLists(r.BCmemFrame, "Label9_2", {"ListBC", "ListPRIV", "ListPRIV2"},
                         {"BROADCAST MEMORY", "SPECIAL HF MEMORY", "SPECIAL VHF/UHF MEMORY"});
    ListBC = bc[0], ListPRIV = bc[1], ListPRIV2 = bc[2];
    auto sat = threeLists(r.SpecialMEMFrame, "Label4", {"ListSAT", "ListCROSS", "ListBEACON"},
                          {"SATELLITE MEMORY", "CROSSBAND MEMORY", "BEACON MEMORY"});
    ListSAT = sat[0], ListCROSS = sat[1], ListBEACON = sat[2];
    auto rep = threeLists(r.REPmemFrame, "Label9_3", {"ListREPhf", "ListREPvhf", "ListREPuhf"},
                          {"HF REPEATER MEMORY", "VHF REPEATER MEMORY", "UHF REPEATER MEMORY"});
    ListREPhf = rep[0], ListREPvhf = rep[1], ListREPuhf = rep[2];

    // Special memory banks: the four lists in one place, one shown at a time, under their column heads.
    m_specialDelegate = new TabStopDelegate(this);
    // Rows and column heads share this one delegate, so they use the same tab stops. The stops are
    // set before the header is made from it.
    m_specialDelegate->setTabStops({memory::kSpecialTabStops.begin(), memory::kSpecialTabStops.end()});
    const QStringList heads = {QStringLiteral("No."),  QStringLiteral("QRG"),         QStringLiteral("QRG final"),
                               QStringLiteral("Mode"), QStringLiteral("Description"), QStringLiteral("Offset"),
                               QStringLiteral("DCS"),  QStringLiteral("DEC"),         QStringLiteral("ENC"),
                               QStringLiteral("AZ"),   QStringLiteral("EL"),          QStringLiteral("SER"),
                               QStringLiteral("SKIP")};
    // Heads stand where the fields of a usual row start.
    const QString sample = QStringLiteral("12\t145.500.000\t0\tFM\tdescription\t-0.6\t023\t88.5\t88.5\t180\t45\t0\t0");
    auto *header = new TabHeader(heads, sample, m_specialDelegate, r.Frame1);
    header->setObjectName(QStringLiteral("SpecialHeads"));
    header->setGeometry(kLeft, kTop, kWidth, 11);
    QFont headFont = listFont();
    headFont.setBold(true);
    header->setFont(headFont);
    for (int n = 0; n < 4; ++n) {
        // The number becomes part of the object name, as in "ListSpecMemAll(0)", and must give
        // exactly the name in listSpecs().
        QListView *l = makeList(r.Frame1, QStringLiteral("ListSpecMemAll(%1)").arg(n),
                                QRect(kLeft, kTop + 11, kWidth, contentBottom(r.Frame1) - kTop - 11));
        l->setItemDelegate(m_specialDelegate);
        // Bank 1 is the one visible at the start; showSpecialBank switches between them later.
        l->setVisible(n == 0);
        ListSpecMemAll[size_t(n)] = l;
    }

    // The recalled memory's two lines in the top row of the display panel, where nothing else is:
    // its channel beside VFO1's caption with the SKIP lamp, its description beside VFO2's.
    auto line = [&](const char *name, const QRect &place) {
        // The three labels are children of the VFO1 strip and start hidden, so the strip looks
        // unchanged until a recall has something to show.
        auto *l = new QLabel(r.VFOa0);
        l->setObjectName(QLatin1String(name));
        l->setGeometry(place);
        l->setFont(captionFont());
        l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        l->setStyleSheet(QStringLiteral("color: black;"));
        l->hide();
        return l;
    };
    CHnr = line("CHnr", QRect(172, 2, 258, 15));
    skip1pic = line("skip1pic", QRect(434, 2, 44, 15));
    skip1pic->setText(QStringLiteral("SKIP"));
    skip1pic->setAlignment(Qt::AlignCenter);
    Chnr2 = line("Chnr2", QRect(648, 2, 198, 15));
}

// A list recalls its row when the row becomes selected (by a click, the keyboard or code), when the
// user clicks the row already selected, and on a double click on the selected row.
void MemoryPart::wireList(QListView *view)
{
    // Mouse events of an item view arrive at its viewport, so the filter sits there and not on the
    // view.
    view->viewport()->installEventFilter(this);
    connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this, view] {
        // The signal also comes when a selection goes away; the row is then -1 and nothing is
        // recalled. While m_selecting is set, recallRow is moving the selection itself and does
        // the recall on its own.
        const int row = selectedRow(view);
        if (!m_selecting && row >= 0)
            recallRow(view->objectName(), row);
    });
    connect(view, &QAbstractItemView::clicked, this, [this, view](const QModelIndex &index) {
        // A click that selected its row has recalled it already.
        const bool wasSelected = m_pressView == view && m_selectedAtPress == index.row();
        m_pressView = nullptr;
        if (wasSelected && selectedRow(view) == index.row())
            recallRow(view->objectName(), index.row());
    });
    connect(view, &QAbstractItemView::doubleClicked, this, [this, view](const QModelIndex &index) {
        // The second press of a double click arrives as its own event type, which the filter does
        // not note. With the pointer cleared, a click signal that still follows cannot recall the
        // row again.
        m_pressView = nullptr;
        if (index.isValid() && index.row() == selectedRow(view))
            recallRow(view->objectName(), index.row(), true);
    });
}

// Notes the selected row before the view handles the press, which is the last moment the old
// selection can be read. The event is passed on, so the view still selects as usual.
bool MemoryPart::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress)
        if (auto *view = qobject_cast<const QListView *>(watched->parent()); view && view->viewport() == watched) {
            m_pressView = view;
            m_selectedAtPress = selectedRow(view);
        }
    return QObject::eventFilter(watched, event);
}

// Searches the whole main window by object name and gives the first match, or nullptr.
QListView *MemoryPart::list(const QString &name) const
{
    for (QListView *l : m_widgets.window->findChildren<QListView *>())
        if (l->objectName() == name)
            return l;
    return nullptr;
}

// Gives nullptr for a name without a model; refreshList and fillMemoryList both accept that and do
// nothing.
memory::MemoryListModel *MemoryPart::model(const QString &name) const
{
    const auto it = m_models.find(name);
    return it == m_models.end() ? nullptr : it->second;
}

// Gives -1 for no view, no selection model or no selection, so callers can compare rows without
// further checks.
int MemoryPart::selectedRow(const QListView *view)
{
    const QModelIndexList rows =
        view && view->selectionModel() ? view->selectionModel()->selectedIndexes() : QModelIndexList();
    return rows.isEmpty() ? -1 : rows.first().row();
}

// Every recall ends here, whether it comes from a view's signals or from code. A row past the end
// is ignored, as can happen when the list became shorter after a reload.
void MemoryPart::recallRow(const QString &listName, int row, bool doubleClick)
{
    QListView *view = list(listName);
    if (!view || row < 0 || row >= view->model()->rowCount())
        return;
    const QModelIndex index = view->model()->index(row, 0);
    // A recall from code selects the row first, so that list and recall agree. The flag keeps the
    // resulting selectionChanged signal from starting a second recall inside this one.
    if (selectedRow(view) != row) {
        m_selecting = true;
        view->setCurrentIndex(index);
        m_selecting = false;
    }
    // The position in bandLists is the band number handed on: List160m is 0, List80m is 1,
    // List070m is 11.
    const auto band = std::find(bandLists.begin(), bandLists.end(), view);
    if (band != bandLists.end()) {
        const int b = int(band - bandLists.begin());
        if (doubleClick)
            bandDblClick(b);
        else
            bandClick(b);
        return;
    }
    // The handler gets the field values beside the row text, so it need not split the text. With
    // an empty handler the recall ends after the selection.
    if (specialRecall)
        specialRecall(listName, memory::rowFields(index), index.data().toString(), doubleClick);
}

void MemoryPart::showSpecialBank(int n)
{
    // Banks count from 1 while the array counts from 0: bank 2 shows ListSpecMemAll[1]. Other
    // numbers leave the view as it is.
    if (n < 1 || n > 4)
        return;
    for (int i = 0; i < 4; ++i)
        ListSpecMemAll[size_t(i)]->setVisible(i == n - 1);
    m_widgets.Frame1->setTitle(QStringLiteral("SPECIAL MEMORY BANK %1").arg(n));
}

// ---- Loading -------------------------------------------------------------------------------------------

std::shared_ptr<Database> MemoryPart::openDatabase(bool special)
{
    auto db = std::make_shared<Database>();
    QString &problem = m_databaseProblems[special ? 1 : 0];
    problem.clear();
    if (db->open(special ? memory::specialDatabasePath() : memory::mainDatabasePath(), Database::Mode::ReadOnly))
        return db;
    problem = QStringLiteral("%1 cannot be read (%2)")
                  .arg(special ? memory::kSpecialDatabase : memory::kMainDatabase, db->lastError());
    return nullptr;
}

bool MemoryPart::databaseBusy(bool special) const
{
    // Looks at the result of the last openDatabase for this database, so it has to be asked after
    // the open. The busy text is searched for within the message because openDatabase wraps the
    // error in a longer sentence.
    return m_databaseProblems[special ? 1 : 0].contains(Database::kBusyText);
}

void MemoryPart::refreshList(const QString &listName)
{
    memory::MemoryListModel *m = model(listName);
    if (!m)
        return;
    const std::shared_ptr<Database> db = openDatabase(m->spec().special);
    // When the open fails for a reason other than busy, the model is still reloaded with nullptr,
    // which empties the list. A busy database skips that and leaves the old rows in place.
    if (db || !databaseBusy(m->spec().special))
        fillMemoryList(db, m);
    // Called after success too, so that a message about this list goes away once the table can be
    // read.
    reportListProblems();
}

void MemoryPart::loadDataBase()
{
    const auto &specs = memory::listSpecs();
    for (const bool special : {true, false}) {
        // One connection serves all lists of this database. Each model keeps a share of it for
        // reading later pages, so it stays open after this function returns.
        const std::shared_ptr<Database> db = openDatabase(special);
        if (!db && databaseBusy(special))
            continue;  // another program writes to it: its lists stay as they are
        // The break leaves just this inner loop, so a busy special database does not keep the main
        // one from loading.
        for (const memory::ListSpec &spec : specs)
            if (spec.special == special && !fillMemoryList(db, model(QLatin1String(spec.list))))
                break;  // busy: the other lists of this database stay as they are, no wait for each
    }
    reportListProblems();
}

// False means busy and tells the caller to stop trying this database. Any other failure is
// recorded and returns true, so one missing table does not hold up the lists after it.
bool MemoryPart::fillMemoryList(const std::shared_ptr<Database> &db, memory::MemoryListModel *m)
{
    if (!m)
        return true;
    const memory::ListSpec &spec = m->spec();
    QString error;
    // Removed before the attempt, so what is recorded afterwards describes this reload alone.
    m_tableProblems.erase(QLatin1String(spec.list));
    if (!m->reload(db, &error)) {
        m_tableProblems[QLatin1String(spec.list)] =
            QStringLiteral("table %1 of %2 cannot be read (%3)")
                .arg(QLatin1String(spec.table), spec.special ? memory::kSpecialDatabase : memory::kMainDatabase, error);
        // A busy database changed nothing: the list and its skip marks stay as they were.
        if (error == Database::kBusyText)
            return false;
    }
    // A list emptied by an error other than busy gets here as well. Its skip text is empty by
    // then, and that is what is stored.
    SettingsStore::save(QStringLiteral("Vantorel"), QStringLiteral("SkipMem"), QLatin1String(spec.key), m->skipText());
    return true;
}

// Each database's own problem first, then its tables', in loading order.
void MemoryPart::reportListProblems()
{
    // Collected anew from both records each time, because reportProblems replaces the whole
    // "lists" scope.
    QStringList problems;
    for (const bool special : {true, false}) {
        if (!m_databaseProblems[special ? 1 : 0].isEmpty())
            problems.push_back(m_databaseProblems[special ? 1 : 0]);
        for (const memory::ListSpec &spec : memory::listSpecs())
            if (spec.special == special)
                if (const auto it = m_tableProblems.find(QLatin1String(spec.list)); it != m_tableProblems.end())
                    problems.push_back(it->second);
    }
    reportProblems(QStringLiteral("lists"), problems);
}

void MemoryPart::bindGrids()
{
    QStringList problems;
    // Both grids read the main database, so the same failure can come back twice; it is reported
    // once.
    for (QTableView *grid : {m_widgets.skedGrid, m_widgets.logGrid})
        if (const QString problem = memory::bindGrid(grid); !problem.isEmpty() && !problems.contains(problem))
            problems.push_back(problem);
    reportProblems(QStringLiteral("grids"), problems);
}

// Joins the problems of all scopes, leaving out a text that another scope has already given.
QStringList MemoryPart::databaseProblems() const
{
    QStringList all;
    for (const auto &[scope, problems] : m_problems)
        for (const QString &p : problems)
            if (!all.contains(p))
                all.push_back(p);
    return all;
}

void MemoryPart::reportProblems(const QString &scope, const QStringList &problems)
{
    // Replaces just this scope: an empty list ends its earlier problems, while those of "seed",
    // "lists" and "grids" do not disturb each other.
    m_problems[scope] = problems;
    const QStringList all = databaseProblems();
    // Each problem goes to the log once while it lasts; one that went away and comes back is new.
    for (const QString &p : all)
        if (!m_logged.contains(p))
            qWarning().noquote() << "pelorin: database:" << p;
    // Holds the current problems, not all that ever occurred; the comparison above must therefore
    // come before this line.
    m_logged = all;
    // The label is made at the first problem. Once it exists the code goes on even with nothing to
    // report, since the old text has to be cleared and the label hidden.
    if (all.isEmpty() && !m_status)
        return;
    if (!m_status) {
        m_status = new QLabel(m_widgets.window);
        m_status->setObjectName(QStringLiteral("DatabaseStatus"));
        m_status->setStyleSheet(QStringLiteral("color: #a00000;"));

        m_widgets.statusBar->addPermanentWidget(m_status);
    }
    // A long report must not widen the window: the status line shows its start, the tooltip all.
    const QString text = all.isEmpty() ? QString() : QStringLiteral("Database: ") + all.join(QStringLiteral("; "));
    // The limit of 600 is a width in pixels, measured with the label's own font, not a number of
    // characters.
    m_status->setText(m_status->fontMetrics().elidedText(text, Qt::ElideRight, 600));
    m_status->setToolTip(all.join(QLatin1Char('\n')));
    m_status->setVisible(!all.isEmpty());
}

}  // namespace pelorin
