#pragma once

// Paints the loop listing: collection headers with their expand arrow, download button and
// download progress, and video rows (grey until downloaded, with a remove button once they
// are). The page hands it the release position; the painting of the row under it acts.
#include <QMap>
#include <QModelIndex>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <utility>


class ListingDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    // Role 257 of a listing row: (collection name, true) or (video id, downloaded).
    static constexpr int kPairRole = Qt::UserRole + 1;
    // That pair, (empty, false) when the value holds none.
    static std::pair<QString, bool> pairOf(const QVariant& value);

    explicit ListingDelegate(QObject* parent = nullptr);
    ~ListingDelegate() override;

    static void loadSvg(QPixmap& normal, QPixmap& inverted, const QString& path, bool rotate);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    void click(QPointF position);
    // Forgets a release no button took, once the repaint that followed it is done.
    void clearClick() { m_release = QPointF(-1, -1); }
    void setSvg(const QModelIndex& header, bool notDownloaded);
    bool isVisible(const QString& collection) const;
    void setIds(const QModelIndex& header, const QList<int>& ids);
    void setProgress(int id, int percent);
    // The progress lists are keyed by header index: a rebuilt listing drops them.
    void clearProgress() { m_progress.clear(); }
    // A download that failed leaves its header's progress.
    void dropProgress(int id);
    // The percent a header's list holds for a download; -1 when no list holds it.
    int progressOf(int id) const;

    QString stateIcon(const QString& collection) const { return m_states.value(collection.toUpper()).icon; }

signals:
    void setVisible(const QModelIndex& header, bool visible) const;
    void download(const QModelIndex& header) const;
    void remove(const QModelIndex& row) const;

private:
    struct State
    {
        QString icon;
        bool expanded = false;
    };

    mutable QPointF m_release {-1, -1};
    mutable QMap<QString, State> m_states;
    QPixmap m_notDownloaded, m_downloading, m_downloaded;
    QPixmap m_notDownloadedInv, m_downloadingInv, m_downloadedInv;
    QPixmap m_expanded, m_collapsed, m_expandedInv, m_collapsedInv;
    mutable QMap<QModelIndex, QList<std::pair<int, int>>> m_progress;
};
