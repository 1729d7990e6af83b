#include "modes/ModePart.h"

#include "core/Root.h"

#include <QFont>
#include <QLabel>
#include <QPushButton>

namespace pelorin {

ModePart::ModePart(Root &root, QWidget *area) : QObject(&root), m_root(root)
{
    struct ModeDef {
        const char *name1, *name2;
        QString caption;
        std::uint8_t mode;
    };
    const ModeDef modes[10] = {{"LSB1", "VFObLSB", QStringLiteral("LSB"), 0x00},
                               {"USB1", "VFObUSB", QStringLiteral("USB"), 0x01},
                               {"cw1", "VFObCW", QStringLiteral("CW"), 0x02},
                               {"CWr1", "VFObCWr", QStringLiteral("CW r"), 0x03},
                               {"AM1", "VFObAM", QStringLiteral("AM"), 0x04},
                               {"FM1", "VFObFM", QStringLiteral("FM"), 0x08},
                               {"cwn1", "VFObCWn", QStringLiteral("CW n"), 0x82},
                               {"cwnr1", "VFObCWrN", QStringLiteral("CWr n"), 0x83},
                               {"amnar1", "VFObAMN", QStringLiteral("AM n"), 0x84},
                               {"fmnar1", "VFObFMN", QStringLiteral("FM n"), 0x88}};
    for (int vfo = 0; vfo < 2; ++vfo) {
        const int x0 = vfo == 0 ? 0 : 428;
        auto *caption = new QLabel(vfo == 0 ? QStringLiteral("VFO1") : QStringLiteral("VFO2"), area);
        caption->setGeometry(x0, 6, 34, 18);
        QFont f = caption->font();
        f.setPointSizeF(7);
        f.setBold(true);
        caption->setFont(f);
        for (int i = 0; i < 10; ++i) {
            auto *b = new QPushButton(modes[i].caption, area);
            b->setObjectName(QLatin1String(vfo == 0 ? modes[i].name1 : modes[i].name2));
            b->setGeometry(x0 + 36 + i * 38, 2, 37, 26);
            QFont bf = b->font();
            bf.setPointSizeF(8);
            b->setFont(bf);
            b->setFocusPolicy(Qt::TabFocus);
            const std::uint8_t mode = modes[i].mode;
            connect(b, &QPushButton::clicked, &root, [&root, vfo, mode] { root.modeButton_Click(vfo, mode); });
            buttons[vfo].push_back(b);
        }
    }
}

void ModePart::modeswitch(const QString &) {}
void ModePart::modeswitch2(const QString &) {}

}  // namespace pelorin
