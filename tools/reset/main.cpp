// Pelreset: resets the two databases of Pelorin from their templates.
#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream(stderr) << "pelreset: the database reset is not available in this version.\n";
    return 0;
}
