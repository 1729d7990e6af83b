/*
 * Lets the band scope read VFO1 and the display colour of the main window, and lets it press the
 * window's tuning and memory view buttons, resize it and write in its status bar. The scope calls
 * a link object owned by the window, which forwards each request to the part that handles it and
 * detaches itself when destroyed.
 */
#include "mainwindow/ScopeWindowLink.h"

#include "mainwindow/ButtonBar.h"
#include "mainwindow/Root.h"
#include "mainwindow/Views.h"
#include "scope/BandScope.h"
#include "tuning/TuningPart.h"
#include "windows/VfoDisplays.h"

#include <QLabel>
#include <QStatusBar>

namespace pelorin {

namespace {

class ScopeWindowLink : public QObject, public scope::ScopeLink {
public:
    explicit ScopeWindowLink(Root &root) : QObject(&root), m_root(root) { }
    ~ScopeWindowLink() override { scope::BandScope::instance().detach(*this); }

    std::optional<qint64> vfo1Hz() override { return vfoHz(*m_root.radio, *m_root.displays, 0); }
    QString vfo1Caption() override { return vfoCaption(*m_root.radio, *m_root.displays, 0); }
    scope::Colour displayColour() override
    {
        const QColor c = m_root.DISPLAY1->palette().color(QPalette::Window);
        // Red goes in the lowest byte, then green, then blue: red 0x10, green 0x20, blue 0x30
        // gives 0x302010.
        return scope::Colour(c.red()) | scope::Colour(c.green()) << 8 | scope::Colour(c.blue()) << 16;
    }
    void setStepCaption(const QString &caption) override { m_root.STEPpic->setText(caption); }
    void vfo1Step(Vfo1Step step) override
    {
        TuningPart &t = *m_root.tuning;
        switch (step) {
        case Vfo1Step::MhzDown:
            return t.MHZvfo1down_Click(0);
        case Vfo1Step::MhzUp:
            return t.MHZvfo1up_Click(0);
        case Vfo1Step::KhzDown:
            return t.KHZvfo1down_Click(0);
        case Vfo1Step::KhzUp:
            return t.KHZvfo1up_Click(0);
        case Vfo1Step::HzDown:
            return t.HZVFO1down_Click(0);
        case Vfo1Step::HzUp:
            return t.HZVFO1up_Click(0);
        }
    }
    void showMemoryView(int view) override
    {
        switch (view) {
        case 0:
            return m_root.views->MEMSWITCH_Click(9);
        case 1:
            return m_root.views->CMEM_Click(13);
        case 2:
            return m_root.views->SMEM_Click(15);
        case 3:
            return m_root.views->RMEM_Click(0);
        // Views 4, 5 and 6 map to buttons 9, 10 and 11 by adding 5. View 7 would land on 12, so it
        // is sent to 13 instead.
        default:
            // The special banks of the button bar: "MEM-S1" .. "MEM-S4" (12 is "S3-write").
            return m_root.buttonBar->cmd1_Click(view == 7 ? 13 : view + 5);
        }
    }
    void setMainWindowHeight(int twips) override
    {
        // A maximized or minimized window keeps its state; the requested height is dropped, not
        // remembered.
        if (m_root.isMaximized() || m_root.isMinimized())
            return;
        // The requested height includes the title bar and borders, while resize() sets the inner
        // area. If the request comes to 600 pixels and the frame takes 30, the inner height
        // becomes 570.
        const int frame = m_root.frameGeometry().height() - m_root.height();
        m_root.resize(m_root.width(), twips / scope::kTwipsPerPixel - frame);
    }

    void sayLeftOffBase(const QString &words) override
    {
        // A label of its own in the status bar, beside the release's and CAT OFF's.
        auto *label = m_root.Status2->findChild<QLabel *>(QStringLiteral("leftOffBase"));
        // Created on the first call and found by its object name afterwards, so repeated messages
        // replace the text and do not add labels.
        if (!label) {
            label = new QLabel(m_root.Status2);
            label->setObjectName(QStringLiteral("leftOffBase"));
            m_root.Status2->addPermanentWidget(label);
        }
        label->setText(words);
        label->setVisible(true);
    }

private:
    Root &m_root;
};

}  // namespace

void installScopeLink(Root &root)
{
    auto *link = new ScopeWindowLink(root);
    scope::BandScope::instance().attach(*root.radio, *link);
}

}  // namespace pelorin
