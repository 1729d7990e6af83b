#include "memory/SpecialWrite.h"

#include "mainwindow/Root.h"

#include <QStatusBar>

namespace pelorin::memory {

void WriteSpecialBank(Root &root, int bank)
{
    root.statusBar()->showMessage(QStringLiteral("S%1-write: not available yet").arg(bank));
}

}  // namespace pelorin::memory
