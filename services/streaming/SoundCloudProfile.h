#pragma once

// The SoundCloud account as the clients read it. The accounts page owns the record and may
// delete it on a disconnect while replies are in flight, so readers hold it through QPointer.
// The access token lives only here, in memory; the refresh token is stored by the page in
// the secret store.
#include <QObject>
#include <QString>

namespace dj::streaming {

class SoundCloudProfile : public QObject
{
    Q_OBJECT

public:
    explicit SoundCloudProfile(QObject* parent = nullptr);

    quint64 getId() const { return m_id; }
    QString getToken() const { return m_token; }
    QString getRefresh() const { return m_refresh; }
    // An anonymous id, renewed at every start and token change.
    QString getUuid() const { return m_uuid; }

    void setId(quint64 id) { m_id = id; }
    void setTokens(const QString& token, const QString& refresh);

private:
    quint64 m_id = 0;
    QString m_token;
    QString m_refresh;
    QString m_uuid;
};

} // namespace dj::streaming
