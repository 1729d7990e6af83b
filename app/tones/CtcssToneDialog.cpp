#include "tones/CtcssToneDialog.h"
#include "windows/Controls.h"

#include "core/Radio.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace pelorin::tones {

namespace {

// The window frame of the design: borders and the title bar, in pixels.
constexpr int kFrameWidth = 6, kFrameHeight = 25;
// The tone buttons' columns inside the frame, and their size.
constexpr int kColumnLeft[4] = {240, 1140, 2040, 3030};
constexpr int kRowStep = 240;
constexpr int kOptionWidth = 870;

}  // namespace

CtcssToneDialog::CtcssToneDialog(const Design &design, Radio &radio, ToneLamps &lamps, QWidget *parent)
    : QDialog(parent), m_radio(radio), m_lamps(lamps)
{
    setObjectName(QLatin1String(design.name));
    setWindowTitle(QLatin1String(design.title));
    QFont f = font();
    f.setPointSizeF(8);
    setFont(f);

    Frame1 = new QGroupBox(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setGeometry(twips(design.frameLeft), twips(design.frameTop), twips(design.frameWidth),
                        twips(design.frameHeight));
    const auto &table = CtcssToneTable::rows();
    for (int i = 0; i < CtcssToneTable::kCount; ++i) {
        const CtcssTone &t = table[size_t(i)];
        auto *b = new QRadioButton(QLatin1String(t.text), Frame1);
        b->setObjectName(QLatin1String(t.option));
        // A row is 16 px apart from the next: the button takes the whole row.
        b->setGeometry(twips(kColumnLeft[t.column - 1]), twips(design.firstRowTop + (t.row - 1) * kRowStep),
                       twips(kOptionWidth), twips(kRowStep));
        onChosen(b, this, [this, i] { toneClick(i); });
        options[size_t(i)] = b;
    }

    Text1 = new QLineEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setGeometry(twips(design.textLeft), twips(design.textTop), twips(design.textWidth),
                       twips(design.textHeight));
    auto button = [&](const char *name, const QString &caption, int top) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(twips(design.buttonLeft), twips(top), twips(1215), twips(375));
        return b;
    };
    OKButton = button("OKButton", QStringLiteral("OK"), design.okTop);
    CancelButton = button("CancelButton", QStringLiteral("Cancel"), design.cancelTop);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &CtcssToneDialog::OKButton_Click);
    connect(CancelButton, &QPushButton::clicked, this, &CtcssToneDialog::CancelButton_Click);

    // OK first in the tab order and holding the focus, Cancel second, then the box and the tones.
    setTabOrder(OKButton, CancelButton);
    setTabOrder(CancelButton, Text1);
    setTabOrder(Text1, options[0]);
    OKButton->setFocus();

    m_clientSize = QSize(twips(design.width) - kFrameWidth, twips(design.height) - kFrameHeight);
    setFixedSize(m_clientSize);
}

QRadioButton *CtcssToneDialog::option(const QString &toneText) const
{
    const int i = CtcssToneTable::indexOf(toneText);
    return i < 0 ? nullptr : options[size_t(i)];
}

void CtcssToneDialog::toneClick(int row)
{
    if (row < 0 || row >= CtcssToneTable::kCount)
        return;
    if (m_radio.crossOn())
        return;  // the crossband repeater holds the tones
    const CtcssTone &tone = CtcssToneTable::rows()[size_t(row)];
    const QString text = QLatin1String(tone.text);
    if (!m_radio.port()->portOpen())
        return;
    // A label shows a tone only once its frame went out: a refused write (the CAT link reports the
    // lost port itself) leaves the label as it was.
    if (m_radio.satOn()) {
        const bool rx = m_radio.setCtcssTone(cat::Vfo::SatRx, tone.code, Radio::WritePath::Whole);
        const bool tx = rx && m_radio.setCtcssTone(cat::Vfo::SatTx, tone.code, Radio::WritePath::Whole);
        if (rx)
            m_lamps.setValue(0, toneLamp(), text);
        if (tx)
            m_lamps.setValue(1, toneLamp(), text);
    } else if (m_radio.setCtcssTone(cat::Vfo::Main, tone.code, Radio::WritePath::Whole)) {
        m_lamps.setValue(0, toneLamp(), text);
    }
}

void CtcssToneDialog::OKButton_Click() { unload(); }

void CtcssToneDialog::CancelButton_Click()
{
    cancelOff();
    unload();
}

void CtcssToneDialog::reject() { unload(); }

void CtcssToneDialog::unload()
{
    if (m_unloaded)
        return;
    m_unloaded = true;
    // Ends a modal show; the opener goes on once the dialog is gone.
    done(QDialog::Accepted);
    deleteLater();
}

void CtcssToneDialog::Form_Resize()
{
    if (isMinimized() || size() == m_clientSize)
        return;
    resize(m_clientSize);
}

void CtcssToneDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    Form_Resize();
}

}  // namespace pelorin::tones
