// The main window's side of what its mode, tone and DCS parts need of it: the mode texts and bytes
// it keeps (KeptModes), and the FM buttons of its mode part (tones::FmSwitch).
#pragma once

#include "modes/ModePart.h"
#include "tones/FmSwitch.h"

#include <QObject>

namespace pelorin {

class Root;

class ModeTonePartsLink : public QObject, public KeptModes, public tones::FmSwitch {
public:
    explicit ModeTonePartsLink(Root &root);

    void keepModeText(int side, const QString &text) override;
    void keepModeByte(int side, int modeByte) override;
    void switchToFm(int side) override;

private:
    Root &m_root;
};

}  // namespace pelorin
