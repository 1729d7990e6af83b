/*
 * Builds the DCS dialog and carries a chosen code to the radio and the tone label. A button click,
 * or a direct call of Option_Click, goes through the code table to chooseCode, which reads the
 * target from Text1 at that moment, so Text1 must be set first. OK, Cancel, the close box and
 * reject() end in unload(), which does its work once, ends a modal show and lets the single
 * instance go. After that the caller must not use the dialog again.
 */
#include "tones/DcsDialog.h"
#include "windows/Controls.h"

#include "core/Radio.h"
#include "tones/ToneLamps.h"
#include "tones/ToneLink.h"
#include "windows/Station.h"
#include "windows/WindowRegistry.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace pelorin::tones {

namespace {

// The single instance: on the running station's radio and tone lamps.
DcsDialog *makeDialog(QWidget *parent) { return new DcsDialog(theStation().radio(), theStation().toneLamps(), parent); }

using Instance = SingleWindow<DcsDialog, &deleteNow<DcsDialog>, &makeDialog>;

// The code buttons stand in six columns of 18, filled down each column in ascending code order.
constexpr int kRows = 18;
constexpr int kButtonLeft = 9, kButtonTop = 18, kColumnStep = 57, kRowStep = 15;
constexpr int kButtonWidth = 57, kButtonHeight = 14;

}  // namespace

DcsDialog::DcsDialog(Radio &radio, ToneLamps &lamps, QWidget *parent) : QDialog(parent), m_radio(radio), m_lamps(lamps)
{
    setObjectName(QStringLiteral("DCS"));
    setWindowTitle(QStringLiteral("Digital coded squelch entry"));
    setFixedSize(kWidth, kHeight);
    QFont f = font();
    f.setPointSizeF(9);
    setFont(f);

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setGeometry(390, 242, 81, 25);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    CancelButton->setGeometry(390, 274, 81, 25);
    // Neither button answers Enter or Escape.
    for (QPushButton *b : {OKButton, CancelButton}) {
        // Qt makes push buttons inside a dialog auto-default, so the flag has to be cleared
        // explicitly.
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    connect(OKButton, &QPushButton::clicked, this, &DcsDialog::OKButton_Click);
    connect(CancelButton, &QPushButton::clicked, this, &DcsDialog::CancelButton_Click);

    // One frame holds every code button, so choosing one clears the others.
    Frame1 = new QGroupBox(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setGeometry(6, 0, 361, 298);
    QFont small = font();
    small.setPointSizeF(8);
    const auto &codes = DcsCodeTable::codes();
    for (int k = 0; k < DcsCodeTable::kSize; ++k) {
        const DcsCode &c = codes[k];
        auto *b = new QRadioButton(c.code(), Frame1);
        // Named and stored by button number, not by place: k 8 is "051" and becomes Option49.
        b->setObjectName(QStringLiteral("Option%1").arg(c.button));
        // k / 18 picks the column and k % 18 the row, both from 0: the last code, k 103, stands in
        // column 5, row 13, at x 294, y 213.
        b->setGeometry(kButtonLeft + kColumnStep * (k / kRows), kButtonTop + kRowStep * (k % kRows), kButtonWidth,
                       kButtonHeight);
        b->setFont(small);
        const int n = c.button;
        onChosen(b, this, [this, n] { Option_Click(n); });
        Option[n] = b;
    }

    // The target selector: written by the main window's DCS buttons, shown, never typed into.
    Text1 = new QLineEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setGeometry(382, 14, 89, 21);
    Text1->setReadOnly(true);

    QWidget *previous = OKButton;
    auto chain = [&previous](QWidget *w) {
        QWidget::setTabOrder(previous, w);
        previous = w;
    };
    chain(CancelButton);
    // Tab order follows the button numbers, not the code order: after Option8 ("047") comes
    // Option9 ("116").
    for (int n = 1; n <= DcsCodeTable::kSize; ++n)
        chain(Option[n]);
    chain(Text1);
}

std::optional<cat::Vfo> DcsDialog::targetOf(const QString &selector)
{
    if (selector == QLatin1String("0"))
        return cat::Vfo::Main;
    if (selector == QLatin1String("1"))
        return cat::Vfo::SatRx;
    if (selector == QLatin1String("2"))
        return cat::Vfo::SatTx;
    return std::nullopt;
}

void DcsDialog::Option_Click(int n)
{
    if (const DcsCode *code = DcsCodeTable::byButton(n))
        chooseCode(*code);
}

void DcsDialog::chooseCode(const DcsCode &code)
{
    // The tests come before the send, so a choice they turn down leaves both radio and label
    // alone.
    if (m_radio.crossOn())
        return;
    const std::optional<cat::Vfo> target = targetOf(Text1->text());
    if (!target)
        return;
    // The satellite VFOs have codes of their own only in satellite mode; the main VFO in any mode.
    if (*target != cat::Vfo::Main && !m_radio.satOn())
        return;
    if (!m_radio.setDcsCode(*target, code.number()))
        return;
    // Label 1 is the transmit VFO's; the main and the satellite receive VFO share label 0.
    m_lamps.setValue(*target == cat::Vfo::SatTx ? 1 : 0, ToneLamp::Dcs, code.code());
}

void DcsDialog::OKButton_Click() { unload(); }

void DcsDialog::CancelButton_Click()
{
    // Outside satellite mode the tone is switched off without asking the lamp. In satellite mode
    // only lit lamps count, so with just VFO2's lit the last call alone runs.
    if (!m_radio.satOn())
        TONEoff1_Click(m_radio, m_lamps, 0);
    if (m_radio.satOn() && m_lamps.lit(0, ToneLamp::Dcs))
        TONEoff1_Click(m_radio, m_lamps, 0);
    if (m_radio.satOn() && m_lamps.lit(1, ToneLamp::Dcs))
        TONEoff1_Click(m_radio, m_lamps, 1);
    unload();
}

void DcsDialog::closeEvent(QCloseEvent *event)
{
    // The close box unloads without Cancel: DCS stays on.
    event->accept();
    unload();
}

void DcsDialog::keyPressEvent(QKeyEvent *event)
{
    // QDialog turns Escape into reject(), which would unload the dialog here, so the key is
    // swallowed.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void DcsDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    OKButton->setFocus(Qt::OtherFocusReason);
}

void DcsDialog::reject() { unload(); }

void DcsDialog::unload()
{
    if (m_unloading)
        return;
    m_unloading = true;
    // The result is Rejected for OK and Cancel alike, so an opener has to read the DCS lamp to
    // tell them apart. Deletion is left to the event loop because this runs inside the dialog's
    // own handlers.
    done(QDialog::Rejected);
    Instance::release(this);
    deleteLater();
}

DcsDialog &DCS() { return Instance::get(); }

bool dcsDialogLoaded() { return Instance::loaded(); }

void unloadDCS() { Instance::unload(); }

}  // namespace pelorin::tones
