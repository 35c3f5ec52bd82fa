#pragma once

// The TIDAL account as the catalogue client reads it and the sign-in fills it. The accounts
// page owns the record and deletes it on a disconnect; writers hold it through QPointer.
// The access token lives only here, in memory; the refresh token is kept by the page in the
// secret store.
#include "core/cfg_records.h"

#include <QObject>
#include <QString>

namespace dj::streaming {

class TidalProfile : public QObject
{
    Q_OBJECT

public:
    TidalProfile() = default;
    explicit TidalProfile(const QString& refresh);

    quint64 getId() const { return m_id; }
    QString getUsername() const { return m_username; }
    QString getToken() const { return m_token; }
    QString getCode() const { return m_code; }
    QString getRefresh() const { return m_refresh; }
    QString getSession() const { return m_session; }
    QString getSubscription() const { return m_subscription; }

    void setId(unsigned long long id) { m_id = id; }
    void setUsername(const QString& username) { m_username = username; }
    void setToken(const QString& token) { m_token = token; }
    void setCode(const QString& code) { m_code = code; }
    void setRefresh(const QString& refresh) { m_refresh = refresh; }
    void setSession(const QString& session) { m_session = session; }
    // Stores the highest quality the subscription type allows, not the type.
    void setSubscription(const QString& type);

    // The API name of a quality setting (the playback request's audio quality).
    QString getQuality(dj::cfg_connect::TidalQuality quality) const;
    // The allowed quality survives: it describes the subscription, not the session.
    void clear();

private:
    quint64 m_id = 0;
    QString m_username;
    QString m_token;
    QString m_code;
    QString m_refresh;
    QString m_session;
    QString m_subscription;
};

} // namespace dj::streaming
