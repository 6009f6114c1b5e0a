// The local CA of scripts/serve.sh: usable for localhost, useless for anything else.
#include "support/TestClient.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace zorvi::server;
using namespace zorvi::server::test;
namespace fs = std::filesystem;

namespace {

int run(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str());
}

TEST(LocalCa, vouchesForLocalhostOnlyAndKeepsItsKeysPrivate)
{
    char pattern[] = "/tmp/zorvi-ca-XXXXXX";
    const fs::path dir = mkdtemp(pattern);
    const fs::path tls = dir / "tls";
    ASSERT_EQ(run(std::string(ZORVI_SOURCE_DIR) + "/scripts/local-ca.sh " + tls.string()), 0);
    for (const char* key : {"ca.key", "server.key"}) {
        struct stat info {};
        ASSERT_EQ(stat((tls / key).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u) << key;
    }
    const std::string ca = (tls / "ca.pem").string();
    EXPECT_EQ(run("openssl verify -CAfile " + ca + " " + (tls / "server.pem").string()), 0);

    // A certificate for another site, signed with the CA's own key, does not verify.
    const std::string other = (dir / "other").string();
    ASSERT_EQ(run("openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout " + other + ".key -out "
                  + other + ".csr -subj /CN=example.com"),
        0);
    ASSERT_EQ(run("printf 'subjectAltName=DNS:example.com\\n' > " + other + ".ext && openssl x509 -req -in " + other
                  + ".csr -CA " + ca + " -CAkey " + (tls / "ca.key").string() + " -CAcreateserial -out " + other
                  + ".pem -days 30 -extfile " + other + ".ext"),
        0);
    EXPECT_NE(run("openssl verify -CAfile " + ca + " " + other + ".pem"), 0);

    // A second run keeps what is there.
    const auto before = fs::last_write_time(tls / "server.pem");
    ASSERT_EQ(run(std::string(ZORVI_SOURCE_DIR) + "/scripts/local-ca.sh " + tls.string()), 0);
    EXPECT_EQ(fs::last_write_time(tls / "server.pem"), before);

    // The server serves with it to a client that trusts only this CA.
    ServerProcess server({"--listen", "127.0.0.1:0", "--tls-cert", (tls / "server.pem").string(), "--tls-key",
        (tls / "server.key").string(), "--database", "sqlite:" + (dir / "z.db").string(), "--mail-log"});
    asio::io_context io;
    asio::ssl::context context(asio::ssl::context::tls_client);
    context.load_verify_file(ca);
    context.set_verify_mode(asio::ssl::verify_peer);
    beast::ssl_stream<beast::tcp_stream> stream(io, context);
    SSL_set_tlsext_host_name(stream.native_handle(), "localhost");
    stream.set_verify_callback(asio::ssl::host_name_verification("localhost"));
    beast::get_lowest_layer(stream).connect({asio::ip::make_address("127.0.0.1"), server.port()});
    boost::system::error_code ec;
    stream.handshake(asio::ssl::stream_base::client, ec);
    EXPECT_FALSE(ec) << ec.message();
    fs::remove_all(dir);
}

}  // namespace
