/*
 * Turns one environment variable into connection settings, or into nothing. testServer reads the
 * variable at each call and passes its text to parseServerUri, so an unset variable and a URI that
 * cannot be used both come back as nullopt.
 */
#pragma once
// The PostgreSQL server the server-backed tests run against: the libpq URI in
// QUILLON_TEST_SERVER (postgresql:///DATABASE?host=SOCKETDIR&port=PORT&user=USER,
// as scripts/pgserver.sh env prints it), unset when no server was started.
#include <QProcessEnvironment>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include <optional>

namespace testsupport {

struct ServerSettings {
    QString host; // the socket's folder
    int port = 5432;
    QString user;
    QString database;
};

inline std::optional<ServerSettings> parseServerUri(const QString& uri) {
    const QUrl url(uri, QUrl::StrictMode);
    if (!url.isValid() ||
        (url.scheme() != QLatin1String("postgresql") && url.scheme() != QLatin1String("postgres")))
        return std::nullopt;
    const QUrlQuery query(url);
    ServerSettings s;
    s.host = query.queryItemValue(QStringLiteral("host"), QUrl::FullyDecoded);
    // The query's host wins; the authority's is used when the query gives none.
    if (s.host.isEmpty())
        s.host = url.host();
    bool ok = true;
    // With no port anywhere 5432 stands and ok stays true; port=abc clears ok and the whole URI is
    // refused below.
    const QString port = query.queryItemValue(QStringLiteral("port"));
    if (!port.isEmpty())
        s.port = port.toInt(&ok);
    else if (url.port() > 0)
        s.port = url.port();
    s.user = query.queryItemValue(QStringLiteral("user"), QUrl::FullyDecoded);
    if (s.user.isEmpty())
        s.user = url.userName();
    // Drops the leading slash: /sample gives sample, a bare / an empty name.
    s.database = url.path(QUrl::FullyDecoded).mid(1);
    if (!ok || s.host.isEmpty() || s.database.isEmpty())
        return std::nullopt;
    return s;
}

inline std::optional<ServerSettings> testServer() {
    const QString uri = qEnvironmentVariable("QUILLON_TEST_SERVER");
    if (uri.isEmpty())
        return std::nullopt;
    return parseServerUri(uri);
}

} // namespace testsupport
