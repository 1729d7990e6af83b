// The main window's Tab order: CAT ON and the frequency entry with its keypad first, then every
// other control as the window reads, each once; the access keys stay as they are.
#include "Fixture.h"

#include "mainwindow/TabOrder.h"
#include "mainwindow/Views.h"
#include "tuning/EntryPart.h"

#include <QLineEdit>

namespace pelorin::test {
namespace {

class TabOrder : public RootFixture { };

TEST_F(TabOrder, StartsWithCatOnAndTheEntryThenReadsTheWindowRowByRow)
{
    Root &r = makeRoot();
    const QList<QWidget *> chain = tabChain(&r, r.OpenSer);
    const EntryPart &e = *r.entry;
    const QList<QWidget *> first{r.OpenSer, e.txtdisplay1, e.entervfo1, e.entervfo2, e.num[1], e.num[2],
                                 e.num[3],  e.num[4],      e.num[5],    e.num[6],    e.num[7], e.num[8],
                                 e.num[9],  e.num[10],     e.num[0],    e.numOK};
    ASSERT_GT(chain.size(), first.size());
    EXPECT_EQ(chain.mid(0, first.size()), first);
    // The top row goes on from the left.
    EXPECT_EQ(chain[first.size()], r.satelliteButton);
    EXPECT_EQ(chain[first.size() + 1], r.crossbandButton);

    // Every control Tab reaches is in the one chain, and the rest never goes back up a row.
    QList<QWidget *> stops;
    for (QWidget *w : r.findChildren<QWidget *>())
        if (chain.contains(w))
            stops.push_back(w);
    EXPECT_EQ(stops.size(), chain.size());
    const auto top = [&r](QWidget *w) { return w->mapTo(&r, QPoint(0, 0)).y(); };
    for (qsizetype i = first.size() + 1; i < chain.size(); ++i)
        EXPECT_GE(top(chain[i]), top(chain[i - 1]) - std::max(chain[i - 1]->height(), chain[i]->height()) / 2)
            << chain[i - 1]->objectName().toStdString() << " then " << chain[i]->objectName().toStdString();
    // A keypad key is a Tab stop that a click does not take the focus to.
    EXPECT_EQ(e.num[5]->focusPolicy(), Qt::TabFocus);
}

TEST_F(TabOrder, TheVfoViewHasItsAccessKeyAndTheOthersKeepTheirs)
{
    Root &r = makeRoot();
    EXPECT_EQ(r.views->VFOSWITCH1->text(), QStringLiteral("VFO"));
    EXPECT_EQ(r.views->VFOSWITCH1->shortcut(), QKeySequence(Qt::ALT | Qt::Key_Q));

    EXPECT_EQ(r.views->logbook1->text(), QStringLiteral("&LOG"));
    EXPECT_EQ(r.views->Skeds1->text(), QStringLiteral("SKE&D"));
    EXPECT_EQ(r.entry->entervfo1->text(), QStringLiteral("ENTER &VFO1"));
    EXPECT_EQ(r.entry->numOK->text(), QStringLiteral("O&K"));
}

}  // namespace
}  // namespace pelorin::test
