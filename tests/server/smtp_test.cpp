// Mail through a real SMTP server on loopback (aiosmtpd) with STARTTLS.
#include "support/SmtpSink.h"
#include "support/TestClient.h"

#include <gtest/gtest.h>


using namespace zorvi::server;
using namespace zorvi::server::test;

namespace {

// The code is taken from the delivered mail, not from the server's database, so registration,
// delivery and verification are all needed to pass.
TEST(Smtp, theCodeArrivesByMailAndVerifiesTheAccount)
{
    SmtpSink sink;
    TestServer server(sink.serverArgs());
    ASSERT_EQ(server.client().post("/api/auth/register", {{"name", "Eva"}, {"email", "eva@skola.cz"}, {"password", "heslo-na-zkousku"}}).status, 200u);
    const auto mails = sink.messages(1);
    ASSERT_EQ(mails.size(), 1u);
    const std::string& mail = mails[0];
    EXPECT_NE(mail.find("To: eva@skola.cz"), std::string::npos);
    EXPECT_NE(mail.find("From: zorvi@localhost"), std::string::npos);
    // A header may hold only ASCII, so the subject travels as a UTF-8 encoded word in base64.
    EXPECT_NE(mail.find("Subject: =?UTF-8?B?"), std::string::npos);
    std::smatch code;
    // The match keeps iterators into the mail's text, so that string must stay alive and unchanged
    // while the code is read.
    ASSERT_TRUE(std::regex_search(mail, code, std::regex("kód je ([0-9]{6})")));
    const Reply verified = server.client().post("/api/auth/verify", {{"email", "eva@skola.cz"}, {"code", code[1].str()}});
    EXPECT_EQ(verified.status, 200u);
    // Nothing of the mail goes to the server's log.
    for (const std::string& line : server.process().lines())
        EXPECT_EQ(line.find(code[1].str()), std::string::npos) << line;
}

TEST(Smtp, aMailServerThatIsDownNeverFailsTheRequest)
{
    // Points the server at a free port, where no sink is started.
    TestServer server(SmtpSink::serverArgs(freePort()));
    const Reply reply = server.client().post("/api/auth/register", {{"name", "Eva"}, {"email", "eva@skola.cz"}, {"password", "heslo-na-zkousku"}});
    EXPECT_EQ(reply.status, 200u);
    // The reply came first with 200; the failed delivery shows only in the log, which announces
    // another attempt.
    const std::string failure = server.process().waitForLine(std::regex("mail to eva@skola.cz failed \\(attempt 1\\), will retry: SMTP: "));
    EXPECT_FALSE(failure.empty());
    // This word precedes the code in the mail, so its absence indicates that the text was not
    // logged.
    EXPECT_EQ(failure.find("kód"), std::string::npos);
}

}  // namespace
