// Direct frequency entry on the main window: the ENTER buttons, the on-screen keypad, the keyboard
// entry box, and the band home buttons of both VFOs.
#pragma once

#include <QObject>

class QWidget;

namespace pelorin {

class Root;

class EntryPart : public QObject {
    Q_OBJECT
public:
    EntryPart(Root &root, QWidget *entryArea, QWidget *bandHomeArea);

private:
    Root &m_root;
};

}  // namespace pelorin
