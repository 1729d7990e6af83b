// A database left as a crash in the middle of a long write leaves it, for the tests of the two tools.
#pragma once

#include "platform/Database.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QString>

namespace pelorin::test {

// Leaves the database at `path` with some of a long write in the file and the pages it replaced in a
// hot journal beside it, as a crash leaves them. `scratch` is a free name where the write is made.
// The write adds LOG rows with the callsign "LOST"; a rollback of the journal takes them out again.
inline void crashMidWrite(const QString &path, const QString &scratch)
{
    QFile::remove(scratch);
    ASSERT_TRUE(QFile::copy(path, scratch));
    Database db;
    ASSERT_TRUE(db.open(scratch));
    ASSERT_TRUE(db.exec(QStringLiteral("pragma cache_size=1")));  // the write spills into the file
    ASSERT_TRUE(db.transaction());
    ASSERT_TRUE(db.exec(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < "
                                       "3000) insert into LOG (nr, callsign, description) select i, 'LOST', "
                                       "hex(randomblob(40)) from n")));
    for (const QString &suffix : {QString(), QStringLiteral("-journal")}) {
        QFile::remove(path + suffix);
        ASSERT_TRUE(QFile::copy(scratch + suffix, path + suffix)) << suffix.toStdString();
    }
    db.rollback();
}

}  // namespace pelorin::test
