// Pelxfer: imports, exports and deletes the database files of Pelorin.
#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream(stderr) << "pelxfer: database import and export are not available in this version.\n";
    return 0;
}
