#pragma once

// HttpClient over QNetworkAccessManager. The time limit runs on the injected
// timers, so tests pass 12 or 90 s of virtual time without waiting.

#include "app/platform/Http.h"
#include "app/platform/Services.h"

#include <QList>
#include <QSslCertificate>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace zorvi {

class QtHttpClient final : public HttpClient {
public:
    // `trustedAuthorities`: the only CAs accepted (tests trust their own CA
    // this way); without it, the system's CAs.
    explicit QtHttpClient(std::shared_ptr<TimerFactory> timers,
                          std::optional<QList<QSslCertificate>> trustedAuthorities = std::nullopt);
    ~QtHttpClient() override;

    QCoro::Task<HttpResponse> exchange(HttpRequest request) override;

private:
    std::shared_ptr<TimerFactory> m_timers;
    std::optional<QList<QSslCertificate>> m_trusted;
    std::shared_ptr<QNetworkAccessManager> m_network; // shared with pending exchanges
};

} // namespace zorvi
