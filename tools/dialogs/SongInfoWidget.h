#pragma once

// The browser's track-information panel: one track's tags and analysis values in two
// nested tables; OK writes the edited tags into the library's record.
#include "browser/SongInfoTool.h"
#include "dbase/Track.h"

#include <QColor>
#include <QFont>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;
class SuperViewComboBox;

namespace dj {

class SongInfoWidget : public dj::view::SongInfoTool
{
    Q_OBJECT

public:
    explicit SongInfoWidget(QWidget* parent);
    ~SongInfoWidget() override;

    void setCurrentTrack(dj::dbase::TrackPtr track) override;
    void updateTables() override;
    QString getCurrentTrackPath() const override;

    void setWidth(int width);
    void fillTables();
    void addKeyNameItems();
    QString getBpm();
    QString getEnergy();

    static void initTable(QTableWidget* table);
    static void initItem(QTableWidgetItem* item, QColor colour, QFont font, Qt::ItemFlags flags, const QString& text);

    // Registers the panel as the browser's song-information tool.
    static void registerWithBrowser();

public slots:
    void applyChanges();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int m_widestValue = 0; // the widest value text of the shown track (pixels)
    bool m_keyListStandard = false;
    SuperViewComboBox* m_key = nullptr;
    QTableWidget* m_summary = nullptr;
    QTableWidget* m_titleTable = nullptr;
    QTableWidgetItem* m_title = nullptr;
    QTableWidgetItem* m_artist = nullptr;
    QTableWidgetItem* m_album = nullptr;
    QTableWidgetItem* m_time = nullptr;
    QTableWidgetItem* m_genre = nullptr;
    QTableWidgetItem* m_fileType = nullptr;
    QTableWidgetItem* m_size = nullptr;
    QTableWidgetItem* m_sampleRate = nullptr;
    QTableWidgetItem* m_bitrate = nullptr;
    QTableWidgetItem* m_location = nullptr;
    QTableWidgetItem* m_comment = nullptr;
    QLineEdit* m_bpm = nullptr;
    QLineEdit* m_year = nullptr;
    QLineEdit* m_energy = nullptr;
    QLabel* m_cover = nullptr;
    QPushButton* m_ok = nullptr;
    dj::dbase::TrackPtr m_track;
    qint64 m_shownFileDate = 0;
    quint32 m_shownTagsVersion = 0; // the track record's tag version the fields were filled from
    // The BPM shown for a track without one is a placeholder: it is stored only when edited.
    bool m_bpmEdited = false;
};

} // namespace dj
