#include "memory/MemoryPart.h"

#include "mainwindow/Root.h"
#include "memory/LogGrids.h"
#include "memory/MemoryListBox.h"
#include "memory/MemoryLists.h"
#include "platform/DataFolder.h"
#include "platform/Database.h"
#include "platform/SettingsStore.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QStatusBar>
#include <QTableView>

#include <algorithm>

namespace pelorin {

namespace {

// The lists' font: fixed width, so that rows of one list stand in columns.
QFont listFont()
{
    QFont f(QStringLiteral("DejaVu Sans Mono"));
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

MemoryPart::MemoryPart(Root &root) : QObject(&root), m_root(root)
{
    setObjectName(QStringLiteral("memory"));
    buildFrames();
    // A first start finds no databases: they begin as copies of the shipped templates.
    reportProblems(QStringLiteral("seed"), seedProgramFolder());
}

void MemoryPart::buildFrames()
{
    Root &r = m_root;
    auto caption = [](QWidget *parent, const QString &name, const QString &text, const QRect &place) {
        auto *l = new QLabel(text, parent);
        l->setObjectName(name);
        l->setGeometry(place);
        l->setFont(captionFont());
        l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        return l;
    };
    auto makeList = [](QWidget *parent, const QString &name, const QRect &place) {
        auto *l = new MemoryListBox(name, parent);
        l->setGeometry(place);
        l->setFont(listFont());
        return l;
    };

    // Band lists: two rows of six, 160 m .. 17 m over 15 m .. 70 cm.
    const char *bandNames[12] = {"List160m", "List80m", "List40m", "List30m", "List20m", "List17m",
                                 "List15m",  "List12m", "List10m", "List6m",  "List2m",  "List070m"};
    const char *bandCaptions[12] = {"160m", "80m", "40m", "30m", "20m", "17m", "15m", "12m", "10m", "6m", "2m", "70cm"};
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
    List160m = bandLists[0], List80m = bandLists[1], List40m = bandLists[2], List30m = bandLists[3];
    List20m = bandLists[4], List17m = bandLists[5], List15m = bandLists[6], List12m = bandLists[7];
    List10m = bandLists[8], List6m = bandLists[9], List2m = bandLists[10], List070m = bandLists[11];

    // The views of three lists side by side.
    auto threeLists = [&](QGroupBox *frame, const char *labelName, const std::array<const char *, 3> &names,
                          const std::array<const char *, 3> &captions) {
        std::array<MemoryListBox *, 3> out{};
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
        MemoryListBox *l = makeList(r.Frame1, QStringLiteral("ListSpecMemAll(%1)").arg(n),
                                    QRect(kLeft, kTop + 11, kWidth, contentBottom(r.Frame1) - kTop - 11));
        l->setItemDelegate(m_specialDelegate);
        l->setVisible(n == 0);
        ListSpecMemAll[size_t(n)] = l;
    }

    // The recalled memory's two lines, beside the lamp strips.
    auto line = [&](const char *name, const QRect &place) {
        auto *l = new QLabel(r.VFOa0);
        l->setObjectName(QLatin1String(name));
        l->setGeometry(place);
        l->setFont(captionFont());
        l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        l->setStyleSheet(QStringLiteral("color: black;"));
        l->hide();
        return l;
    };
    CHnr = line("CHnr", QRect(604, 132, 240, 15));
    Chnr2 = line("Chnr2", QRect(432, 150, 244, 15));

    for (int b = 0; b < 12; ++b) {
        connect(bandLists[size_t(b)], &MemoryListBox::Click, this, [this, b] { bandClick(b); });
        connect(bandLists[size_t(b)], &MemoryListBox::DblClick, this, [this, b] { bandDblClick(b); });
    }
}

MemoryListBox *MemoryPart::list(const QString &name) const
{
    for (MemoryListBox *l : m_root.findChildren<MemoryListBox *>())
        if (l->objectName() == name)
            return l;
    return nullptr;
}

void MemoryPart::showSpecialBank(int n)
{
    if (n < 1 || n > 4)
        return;
    for (int i = 0; i < 4; ++i)
        ListSpecMemAll[size_t(i)]->setVisible(i == n - 1);
    m_root.Frame1->setTitle(QStringLiteral("SPECIAL MEMORY BANK %1").arg(n));
}

// ---- Loading -------------------------------------------------------------------------------------------

// For now every list is read again; a store changes one table.
void MemoryPart::refreshList(const QString &listName)
{
    Q_UNUSED(listName);
    loadDataBase();
}

void MemoryPart::loadDataBase()
{
    QStringList problems;
    const auto &specs = memory::listSpecs();
    for (const bool special : {true, false}) {
        const QString name = special ? memory::kSpecialDatabase : memory::kMainDatabase;
        Database db;
        const bool open =
            db.open(special ? memory::specialDatabasePath() : memory::mainDatabasePath(), Database::Mode::ReadOnly);
        if (!open)
            problems.push_back(QStringLiteral("%1 cannot be read (%2)").arg(name, db.lastError()));
        for (const memory::ListSpec &spec : specs)
            if (spec.special == special)
                fillMemoryList(open ? &db : nullptr, spec, name, problems);
    }
    reportProblems(QStringLiteral("lists"), problems);
}

void MemoryPart::fillMemoryList(Database *db, const memory::ListSpec &spec, const QString &dbName,
                                QStringList &problems)
{
    MemoryListBox *box = list(QLatin1String(spec.list));
    if (!box)
        return;
    struct Row {
        QString text;
        QStringList fields;
    };
    std::vector<Row> rows;
    QString skip;
    if (db) {
        DbRows rs = db->query(QLatin1String(spec.select));
        while (rs.next()) {
            QStringList fields = rs.texts();
            Row row{memory::rowText(spec.form, fields), std::move(fields)};
            const int last = rs.columnCount() - 1;
            if (!rs.isNull(last) && rs.text(last) == QLatin1String("1"))
                skip += rs.text(1) + QLatin1Char('-');
            rows.push_back(std::move(row));
        }
        if (!rs.ok())
            problems.push_back(QStringLiteral("table %1 of %2 cannot be read (%3)")
                                   .arg(QLatin1String(spec.table), dbName, rs.error()));
    }
    if (spec.sorted)
        std::stable_sort(rows.begin(), rows.end(),
                         [](const Row &a, const Row &b) { return memory::sortedBefore(a.text, b.text); });

    box->setFilling(true);
    box->setUpdatesEnabled(false);
    box->clear();
    for (Row &row : rows) {
        auto *item = new QListWidgetItem(row.text);
        item->setData(memory::kFieldsRole, row.fields);
        box->addItem(item);
    }
    box->setUpdatesEnabled(true);
    box->setFilling(false);
    if (spec.form == memory::RowForm::Special)
        box->setItemDelegate(m_specialDelegate);  // the tab stops, set anew on every load
    SettingsStore::save(QStringLiteral("Vantorel"), QStringLiteral("SkipMem"), QLatin1String(spec.key), skip);
}

void MemoryPart::bindGrids()
{
    QStringList problems;
    for (QTableView *grid : {m_root.skedGrid, m_root.logGrid})
        if (const QString problem = memory::bindGrid(grid); !problem.isEmpty() && !problems.contains(problem))
            problems.push_back(problem);
    reportProblems(QStringLiteral("grids"), problems);
}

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
    m_problems[scope] = problems;
    const QStringList all = databaseProblems();
    // Each problem goes to the log once while it lasts; one that went away and comes back is new.
    for (const QString &p : all)
        if (!m_logged.contains(p))
            qWarning().noquote() << "pelorin: database:" << p;
    m_logged = all;
    if (all.isEmpty() && !m_status)
        return;
    if (!m_status) {
        m_status = new QLabel(&m_root);
        m_status->setObjectName(QStringLiteral("DatabaseStatus"));
        m_status->setStyleSheet(QStringLiteral("color: #a00000;"));

        m_root.statusBar()->addPermanentWidget(m_status);
    }
    // A long report must not widen the window: the status line shows its start, the tooltip all.
    const QString text = all.isEmpty() ? QString() : QStringLiteral("Database: ") + all.join(QStringLiteral("; "));
    m_status->setText(m_status->fontMetrics().elidedText(text, Qt::ElideRight, 600));
    m_status->setToolTip(all.join(QLatin1Char('\n')));
    m_status->setVisible(!all.isEmpty());
}

}  // namespace pelorin
