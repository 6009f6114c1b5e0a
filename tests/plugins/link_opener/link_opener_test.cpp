/*
 * Checks that the link opener passes https addresses on unchanged and refuses other input with an
 * error. While a BrowserHandler exists, it takes over the https scheme, so opened addresses land
 * in a list instead of a real browser. failureOf turns the opener's exception into text that a
 * test can compare.
 */
#include "plugins/link_opener/LinkOpenerPlugin.h"

#include "app/platform/ZorviError.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QDesktopServices>
#include <QObject>
#include <QUrl>

namespace {

// Stands in for the system browser: QDesktopServices hands https addresses to it.
class Browser : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
    // QDesktopServices calls this by its name, so it must be invokable through the meta-object and
    // take a QUrl.
    Q_INVOKABLE void open(const QUrl &url) { opened << url; }
};

// The error the opening ended with, or an empty text when it succeeded.
QCoro::Task<QString> failureOf(QCoro::Task<> opening) {
    try {
        co_await opening;
    } catch (const zorvi::ZorviError &error) {
        co_return error.message();
    }
    co_return QString();
}

struct BrowserHandler {
    Browser browser;
    BrowserHandler() { QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "open"); }
    // The registration is global to the process and points at browser, so it is removed here,
    // before that member is destroyed.
    ~BrowserHandler() { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }
};

TEST(LinkOpener, opensAnHttpsAddressInTheBrowser) {
    BrowserHandler handler;
    zorvi::DesktopLinkOpener opener;
    EXPECT_EQ(QCoro::waitFor(failureOf(opener.open(QStringLiteral("https://zorvi.cz/kurzy?lekce=1#ukol")))), QString());
    ASSERT_EQ(handler.browser.opened.size(), 1);
    EXPECT_EQ(handler.browser.opened.first(), QUrl(QStringLiteral("https://zorvi.cz/kurzy?lekce=1#ukol")));
}

TEST(LinkOpener, refusesEverythingButHttpsAddresses) {
    BrowserHandler handler;
    zorvi::DesktopLinkOpener opener;
    for (const char *address : {"http://zorvi.cz/", "file:///etc/passwd", "javascript:alert(1)", "mailto:a@b.cz",
                                "", "https://", "https:relative/path", "zorvi.cz", "/home/zak/index.html",
                                "https://zorvi .cz/"}) {
        const QString failure = QCoro::waitFor(failureOf(opener.open(QString::fromUtf8(address))));
        // An opening that succeeds gives an empty text and so fails this check too.
        EXPECT_TRUE(failure.contains(QStringLiteral("https://"))) << address << ": " << failure.toStdString();
    }
    EXPECT_TRUE(handler.browser.opened.isEmpty());
}

} // namespace

#include "link_opener_test.moc"
