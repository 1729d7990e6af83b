// The main window's header box: its design text, and the DX-cluster link's texts shown in it.
#include "cluster/ClusterLink.h"
#include "mainwindow/Root.h"
#include "tests/Fixture.h"

#include <QLineEdit>

namespace pelorin::test {
namespace {

class HeaderBoxTest : public RootFixture { };

TEST_F(HeaderBoxTest, ShowsWhatTheClusterLinkSends)
{
    Root &r = makeRoot();
    ASSERT_NE(r.Text1, nullptr);
    EXPECT_EQ(r.Text1->text(), cluster::ClusterLink::headerDesign());
    EXPECT_TRUE(r.Text1->isReadOnly());
    emit cluster::ClusterLink::instance().headerText(QStringLiteral("DX DE DL1ABC:  14025.0  JA1XYZ"));
    EXPECT_EQ(r.Text1->text(), QStringLiteral("DX DE DL1ABC:  14025.0  JA1XYZ"));
    EXPECT_EQ(r.Text1->cursorPosition(), 0) << "the text is read from its start";
    emit cluster::ClusterLink::instance().headerText(cluster::ClusterLink::headerOnDisconnect());
    EXPECT_EQ(r.Text1->text(), cluster::ClusterLink::headerOnDisconnect());
}

}  // namespace
}  // namespace pelorin::test
