// A database file that another connection (another program) holds locked: a statement waits a
// moment only and says the database is busy; once the lock is gone the same statement works.
#include "platform/Database.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace pelorin::test {
namespace {

TEST(DatabaseLock, ALockHeldElsewhereIsBusyNotAFreeze)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("lock.mdb"));
    Database other, ours;
    ASSERT_TRUE(other.open(path, Database::Mode::Create));
    ASSERT_TRUE(other.exec(QStringLiteral("create table t (nr text, name text)")));
    ASSERT_TRUE(ours.open(path, Database::Mode::ReadWrite));
    ASSERT_TRUE(other.exec(QStringLiteral("begin exclusive")));

    EXPECT_FALSE(ours.exec(QStringLiteral("insert into t values (?, ?)"), {QStringLiteral("1"), QStringLiteral("a")}));
    EXPECT_EQ(ours.lastError(), Database::kBusyText);
    DbRows rows = ours.query(QStringLiteral("select nr from t"));
    EXPECT_FALSE(rows.ok() && rows.next());
    EXPECT_EQ(rows.ok() ? ours.lastError() : rows.error(), Database::kBusyText);
    rows = DbRows();

    ASSERT_TRUE(other.exec(QStringLiteral("commit")));
    EXPECT_TRUE(ours.exec(QStringLiteral("insert into t values (?, ?)"), {QStringLiteral("1"), QStringLiteral("a")}));
    DbRows after = ours.query(QStringLiteral("select name from t"));
    ASSERT_TRUE(after.next());
    EXPECT_EQ(after.text(0), "a");
}

}  // namespace
}  // namespace pelorin::test
