#pragma once

// The SoundCloud account as the clients read it and the sign-in fills it. The accounts page
// owns the record and may delete it on a disconnect while replies are in flight, so every
// writer and reader holds it through QPointer. The access token lives only here, in memory;
// the refresh token is kept by the page in the secret store.
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>

namespace dj::streaming {

struct SCloudShareCon
{
    int id = 0;
    QString display_name;
    QString type;
};

class SoundCloudProfile : public QObject
{
    Q_OBJECT

public:
    explicit SoundCloudProfile(QObject* parent = nullptr);
    explicit SoundCloudProfile(const QString& token);

    quint64 getId() const { return m_id; }
    QString getToken() const { return m_token; }
    QString getRefresh() const { return m_refresh; }
    QString getUsername() const { return m_username; }
    QString getAvatar() const { return m_avatar; }
    QImage getAvatarPixmap() const { return m_avatarPixmap; }
    QList<SCloudShareCon> getShareConnections() const { return m_sharedConnections; }
    bool getGo() const { return m_go; }
    bool IsConnected() const { return m_connected; }
    // The anonymous id the client sends: renewed at every start, in every constructor and
    // whenever the token changes.
    static QString getUuid();

    void setGo(bool go) { m_go = go; }
    void setId(quint64 id) { m_id = id; }
    void setRefresh(const QString& refresh) { m_refresh = refresh; }
    void setUsername(const QString& name) { m_username = name; }
    void setAvatar(const QString& avatar) { m_avatar = avatar; }
    void setSharedConnections(const QList<SCloudShareCon>& connections) { m_sharedConnections = connections; }
    void setToken(const QString& token);
    // A change to true reports the sign-in to usage tracking.
    void setIsConnected(bool connected);
    // Without the usage report (a failed refresh, a profile without a name).
    void clearConnected() { m_connected = false; }
    void formAvatarPixmap(const QByteArray& bytes);

private:
    static void renewUuid();

    bool m_go = false;
    quint64 m_id = 0;
    QString m_username;
    QString m_token;
    QString m_refresh;
    QString m_avatar;
    QImage m_avatarPixmap;
    QList<SCloudShareCon> m_sharedConnections;
    bool m_connected = false;
};

} // namespace dj::streaming
