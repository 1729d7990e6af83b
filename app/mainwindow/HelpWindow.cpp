/*
 * Shows a local help page in a text browser and sends each clicked link through one handler.
 * showHelpWindow() loads the page and brings the window forward; from then on a click arrives at
 * followLink(), which either moves the browser to a local file or passes the address to the
 * desktop. The status line is hidden whenever a page is loaded or a link followed, and comes back
 * when the link could not be opened. The replaceable opener is shared by the whole program, not
 * kept per window.
 */
#include "mainwindow/HelpWindow.h"

#include "windows/WindowRegistry.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace pelorin {

namespace {

// The static inside is made at the first call and holds an empty function until
// setExternalOpener() fills it.
HelpWindow::ExternalOpener &opener()
{
    static HelpWindow::ExternalOpener o;
    return o;
}

// An empty std::function tests false, which is what selects the desktop's own service.
bool openOnDesktop(const QUrl &url) { return opener() ? opener()(url) : QDesktopServices::openUrl(url); }

using Instance = SingleWindow<HelpWindow>;

}  // namespace

HelpWindow::HelpWindow(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(QStringLiteral("Pelorin help"));
    setModal(false);
    // A window of its own beside the main window, with the title bar's buttons of a window.
    setWindowFlags(Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_DeleteOnClose);

    m_browser = new QTextBrowser(this);
    m_browser->setObjectName(QStringLiteral("HelpPage"));
    // Every link comes here first: the window decides what it opens and what the desktop opens.
    m_browser->setOpenLinks(false);
    m_browser->setOpenExternalLinks(false);
    connect(m_browser, &QTextBrowser::anchorClicked, this, &HelpWindow::followLink);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("HelpStatus"));
    m_status->setWordWrap(true);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_status->hide();

    m_back = new QPushButton(QStringLiteral("&Back"), this);
    m_back->setObjectName(QStringLiteral("HelpBack"));
    // A QDialog makes its push buttons auto-default, so without this Enter could press Back or
    // Close while the user reads.
    m_back->setAutoDefault(false);
    m_back->setEnabled(false);
    connect(m_back, &QPushButton::clicked, m_browser, &QTextBrowser::backward);
    // The browser reports whether its history has an earlier page, so the button needs no count of
    // its own.
    connect(m_browser, &QTextBrowser::backwardAvailable, m_back, &QPushButton::setEnabled);
    auto *close = new QPushButton(QStringLiteral("&Close"), this);
    close->setObjectName(QStringLiteral("HelpClose"));
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::close);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_back);
    buttons->addStretch(1);
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_browser, 1);
    layout->addWidget(m_status);
    layout->addLayout(buttons);
    resize(760, 600);
}

void HelpWindow::showPage(const QString &page)
{
    m_status->hide();
    // The path is made absolute because followLink() resolves relative links against this source.
    m_browser->setSource(QUrl::fromLocalFile(QFileInfo(page).absoluteFilePath()));
    // Has to come after setSource(), which adds to the history; otherwise Back could lead to a
    // page from an earlier call.
    m_browser->clearHistory();
    m_back->setEnabled(false);
}

void HelpWindow::followLink(const QUrl &link)
{
    m_status->hide();
    // On /help/index.html the link "#cat" becomes /help/index.html#cat and "cw.html" becomes
    // /help/cw.html; a full web address stays as it is.
    const QUrl target = m_browser->source().resolved(link);
    // A place on the page shown, or another page shipped beside it: shown here.
    if (target.isLocalFile()) {
        const QString file = target.toLocalFile();
        // toLocalFile() drops the part after "#", so the test sees the bare file name while
        // setSource() still gets the place to jump to. A folder fails the test as well.
        if (QFileInfo(file).isFile()) {
            m_browser->setSource(target);
            return;
        }
        m_status->setText(
            QStringLiteral("The page %1 is not installed with this Pelorin.").arg(QDir::toNativeSeparators(file)));
        m_status->show();
        return;
    }
    // The web, mail and the like: the desktop's program for them, where there is one.
    if (openOnDesktop(target))
        return;
    m_status->setText(QStringLiteral("No program on this computer opens %1: open it on a device with a web "
                                     "browser (the address can be selected and copied here).")
                          .arg(target.toDisplayString()));
    m_status->show();
}

void HelpWindow::setExternalOpener(ExternalOpener o) { opener() = std::move(o); }

HelpWindow *helpWindowShown() { return Instance::current(); }

HelpWindow &showHelpWindow(const QString &page)
{
    HelpWindow &w = Instance::get();
    w.showPage(page);
    w.show();
    // An open window may lie behind others, and show() does not change that.
    w.raise();
    w.activateWindow();
    return w;
}

}  // namespace pelorin
