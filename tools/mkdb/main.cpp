// mkdb: makes a database file from SQL text (the build turns data/*.sql into the shipped templates).
//
//   mkdb OUTPUT.bin INPUT.sql
//
// The output is written beside itself under a temporary name and renamed at the end, so a failed run
// never leaves a half-made template behind.
#include "platform/Database.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <cstdio>

namespace {

// Cuts SQL text into statements at the semicolons outside quotes and comments.
QStringList statements(const QString &sql)
{
    QStringList out;
    QString current;
    // Only a semicolon met in Plain ends a statement. Quoted text is kept with its quotes, while
    // comments are dropped. For example, INSERT INTO t VALUES('a;b'); -- x; gives one statement,
    // since the first semicolon is in Quote and the last in LineComment.
    enum { Plain, Quote, DoubleQuote, LineComment, BlockComment } state = Plain;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        // A null character stands in after the last one, so looking ahead never reads past the
        // end.
        const QChar next = i + 1 < sql.size() ? sql.at(i + 1) : QChar();
        switch (state) {
        case Plain:
            if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
                state = LineComment;
                continue;
            }
            if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
                state = BlockComment;
                ++i;
                continue;
            }
            if (c == QLatin1Char(';')) {
                // Blank text between two semicolons yields no statement.
                if (!current.trimmed().isEmpty())
                    out.push_back(current.trimmed());
                current.clear();
                continue;
            }
            if (c == QLatin1Char('\''))
                state = Quote;
            else if (c == QLatin1Char('"'))
                state = DoubleQuote;
            current += c;
            break;
        case Quote:
            current += c;
            if (c == QLatin1Char('\''))
                state = Plain;  // a doubled quote leaves and re-enters at once
            break;
        case DoubleQuote:
            current += c;
            if (c == QLatin1Char('"'))
                state = Plain;
            break;
        case LineComment:
            if (c == QLatin1Char('\n')) {
                state = Plain;
                // The line break stays, so that the words before and after the comment do not run
                // together.
                current += c;
            }
            break;
        case BlockComment:
            if (c == QLatin1Char('*') && next == QLatin1Char('/')) {
                state = Plain;
                ++i;
            }
            break;
        }
    }
    // A last statement without a closing semicolon still counts.
    if (!current.trimmed().isEmpty())
        out.push_back(current.trimmed());
    return out;
}

// Returns the exit code, so main can report and leave in one statement.
int failWith(const QString &message)
{
    QTextStream(stderr) << "mkdb: " << message << '\n';
    return 1;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return failWith(QStringLiteral("usage: mkdb OUTPUT INPUT.sql"));
    const QString output = args.at(1);
    QFile input(args.at(2));
    if (!input.open(QIODevice::ReadOnly))
        return failWith(QStringLiteral("cannot read %1: %2").arg(input.fileName(), input.errorString()));
    const QString sql = QString::fromUtf8(input.readAll());

    const QString temp = output + QStringLiteral(".part");
    // Clears what an interrupted run may have left, so the new database does not start from old
    // contents.
    QFile::remove(temp);
    {
        // Lives in a block of its own, so that the object is gone before its file is renamed.
        pelorin::Database db;
        if (!db.open(temp, pelorin::Database::Mode::Create))
            return failWith(QStringLiteral("cannot create %1: %2").arg(temp, db.lastError()));
        // All statements share one transaction, so an error in any of them undoes those before it.
        if (!db.transaction())
            return failWith(db.lastError());
        for (const QString &statement : statements(sql)) {
            if (!db.exec(statement)) {
                // Taken before the rollback and the close, which could replace the error text.
                const QString why = db.lastError();
                db.rollback();
                db.close();
                QFile::remove(temp);
                return failWith(QStringLiteral("%1: %2\n  in: %3").arg(input.fileName(), why, statement));
            }
        }
        if (!db.commit())
            return failWith(db.lastError());
    }
    // QFile::rename refuses to replace an existing file, so the old output has to go first.
    QFile::remove(output);
    if (!QFile::rename(temp, output))
        return failWith(QStringLiteral("cannot write %1").arg(output));
    return 0;
}
