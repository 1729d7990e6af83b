// The help window: the help page shipped with the program, shown in a window of the program's own, so
// that help opens on any machine, with or without a web browser. Links within the page and to other
// shipped pages open in the window, with Back to return; a link to the web or to mail goes to the
// desktop's program for it, and where the desktop has none the window says so and shows the address.
#pragma once

#include <QDialog>
#include <QUrl>

#include <functional>

class QLabel;
class QPushButton;
class QTextBrowser;

namespace pelorin {

class HelpWindow : public QDialog {
    Q_OBJECT
public:
    explicit HelpWindow(QWidget *parent = nullptr);

    // Shows `page` (a local HTML file) from its top.
    void showPage(const QString &page);
    // A link followed as a click on it would.
    void followLink(const QUrl &link);

    // Hands a link that leaves the shipped pages to the desktop; false when nothing opened it. Tests
    // replace it; an empty one restores the desktop's.
    using ExternalOpener = std::function<bool(const QUrl &url)>;
    static void setExternalOpener(ExternalOpener opener);

    QTextBrowser *browser() const { return m_browser; }
    QLabel *statusLine() const { return m_status; }
    QPushButton *backButton() const { return m_back; }

private:
    QTextBrowser *m_browser = nullptr;
    QLabel *m_status = nullptr;
    QPushButton *m_back = nullptr;
};

// The help window while it is open, else null.
HelpWindow *helpWindowShown();

// Opens the help window on `page` (made on first use, brought to the front when open).
HelpWindow &showHelpWindow(const QString &page);

}  // namespace pelorin
