/*
 * Sends plain-text UTF-8 mails over SMTP with libcurl, one blocking transfer per call. send()
 * builds the whole message in memory, headers first, and readUpload() then feeds it to curl in
 * pieces while curl_easy_perform() runs. Each call has its own curl handle and upload buffer, so
 * calls share only the settings, which stay as constructed. A failed transfer surfaces as
 * std::runtime_error.
 */
#include "Mail.h"

#include "Crypto.h"

#include <curl/curl.h>
#include <sodium.h>

#include <cstring>
#include <ctime>
#include <stdexcept>

namespace zorvi::server {
namespace {

// RFC 2047 encoded word, so a Czech subject survives every relay.
std::string encodedWord(const std::string& text)
{
    // The encoded length counts a terminating NUL: 5 bytes of text give 8 characters plus 1, and
    // the string is cut back to 8 below.
    std::string out(sodium_base64_encoded_len(text.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(text.data()), text.size(),
        sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.find('\0'));
    return "=?UTF-8?B?" + out + "?=";
}

std::string rfc5322Date()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S +0000", &utc);
    return text;
}

// Mail lines end in CRLF. Dropping each \r and writing \r\n for each \n turns both "a\nb" and
// "a\r\nb" into "a\r\nb", so no line end is doubled.
std::string crlf(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        if (c == '\n')
            out += "\r\n";
        else if (c != '\r')
            out += c;
    }
    return out;
}

struct Upload {
    std::string data;
    std::size_t offset = 0;
};

// Curl calls this until it returns 0, which ends the message: 100 bytes through a 64-byte buffer
// go out as 64, 36 and 0. The offset never passes the size, so the subtraction cannot wrap.
std::size_t readUpload(char* buffer, std::size_t size, std::size_t count, void* user)
{
    auto* upload = static_cast<Upload*>(user);
    const std::size_t n = std::min(size * count, upload->data.size() - upload->offset);
    std::memcpy(buffer, upload->data.data() + upload->offset, n);
    upload->offset += n;
    return n;
}

class SmtpTransport final : public MailTransport {
public:
    explicit SmtpTransport(SmtpSettings settings) : settings_(std::move(settings)) { curl_global_init(CURL_GLOBAL_DEFAULT); }

    void send(const Mail& mail) override
    {
        CURL* curl = curl_easy_init();
        if (!curl)
            throw std::runtime_error("curl_easy_init failed");
        // Frees the handle and the list on a throw as well. Curl does not copy the recipient list,
        // so it must outlive the transfer.
        struct Cleanup {
            CURL* curl;
            curl_slist* recipients = nullptr;
            ~Cleanup()
            {
                curl_slist_free_all(recipients);
                curl_easy_cleanup(curl);
            }
        } cleanup{curl};
        // Without an '@', find() gives npos, npos + 1 wraps to 0 and the whole string becomes the
        // domain.
        const std::string domain = settings_.from.substr(settings_.from.find('@') + 1);
        Upload upload;
        upload.data = "Date: " + rfc5322Date() + "\r\n" + "From: " + settings_.from + "\r\n" + "To: " + mail.recipient
            + "\r\n" + "Subject: " + encodedWord(mail.subject) + "\r\n" + "Message-ID: <"
            + crypto::newToken() + "@" + domain + ">\r\n" + "MIME-Version: 1.0\r\n"
            + "Content-Type: text/plain; charset=UTF-8\r\n" + "Content-Transfer-Encoding: 8bit\r\n\r\n"
            + crlf(mail.body) + "\r\n";
        const std::string from = "<" + settings_.from + ">";
        const std::string to = "<" + mail.recipient + ">";
        cleanup.recipients = curl_slist_append(nullptr, to.c_str());
        curl_easy_setopt(curl, CURLOPT_URL, settings_.url.c_str());
        // smtp:// must upgrade with STARTTLS; smtps:// is TLS from the start.
        curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
        if (!settings_.caFile.empty())
            curl_easy_setopt(curl, CURLOPT_CAINFO, settings_.caFile.c_str());
        if (!settings_.user.empty()) {
            curl_easy_setopt(curl, CURLOPT_USERNAME, settings_.user.c_str());
            curl_easy_setopt(curl, CURLOPT_PASSWORD, settings_.password.c_str());
        }
        curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.c_str());
        curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, cleanup.recipients);
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, readUpload);
        curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
        // Keeps curl from using signals for its timeouts, which does not suit a threaded process.
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        const CURLcode rc = curl_easy_perform(curl);
        if (rc != CURLE_OK)
            throw std::runtime_error(std::string("SMTP: ") + curl_easy_strerror(rc));
    }

private:
    SmtpSettings settings_;
};

}  // namespace

std::unique_ptr<MailTransport> smtpMailTransport(SmtpSettings settings)
{
    return std::make_unique<SmtpTransport>(std::move(settings));
}

}  // namespace zorvi::server
