/*
 * Hands the clone editor callbacks that look up the main window's parts at each call, not when
 * they are installed.
 */
#include "mainwindow/CloneLink.h"

#include "clone/CloneWindows.h"
#include "mainwindow/Root.h"
#include "memory/MemoryListModel.h"
#include "memory/MemoryPart.h"

#include <QLabel>
#include <QPointer>

namespace pelorin {

void installCloneLink(Root &root)
{
    // Each hook captures its own copy, which turns null once the window is destroyed: a late call
    // then yields nullptr, no action or an invalid colour.
    QPointer<Root> r(&root);
    clone::setMainWindowHooks({
        .memoryList = [r](const QString &list) -> QAbstractItemModel * {
            return r && r->memory ? r->memory->model(list) : nullptr;
        },
        .restart =
            [r] {
                if (r)
                    r->ProgExit_Click(0);
            },
        .displayColour =
            [r] { return r && r->DISPLAY1 ? r->DISPLAY1->palette().color(r->DISPLAY1->backgroundRole()) : QColor(); },
    });
}

}  // namespace pelorin
