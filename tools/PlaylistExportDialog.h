#pragma once

// The dialog that exports one library playlist or folder: title, destination folder, format
// and, for JSON, whether the track files are copied. The library does the export and reports
// back through exportStart, exportDone and exportFail.
#include "dbase/FPlaylistDatabase.h"

#include <QDialog>
#include <functional>

class LoadingWheel;
class SvgCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

class PlaylistExportDialog : public QDialog
{
    Q_OBJECT

public:
    PlaylistExportDialog(const QString& title, const QString& destination, bool jsonOnly,
        dj::dbase::InternalPlaylistPtr playlist, QWidget* parent = nullptr);
    ~PlaylistExportDialog() override;

    QString getTitle() const;
    QString getDestination() const;
    int getFormat() const;
    bool getCopyFiles() const;
    dj::dbase::InternalPlaylistPtr getPlaylist() const { return m_playlist; }
    LoadingWheel* wheel() const { return m_wheel; }

    // The folder chooser and the missing-folder warning; replaced in tests.
    using FolderChooser = std::function<QString(QWidget* parent, const QString& start)>;
    static void setFolderChooser(FolderChooser chooser);
    using Warning = std::function<void(const QString& title, const QString& text)>;
    static void setWarning(Warning warning);

    // Registers the opener the library uses to show the dialog for a record.
    static void registerWithLibrary();

signals:
    void startExport(dj::dbase::export_information info);

public slots:
    void exportStart();
    void exportDone();
    void exportFail();
    void formatSelected();

private:
    void requestExport();
    void chooseFolder();

    dj::dbase::InternalPlaylistPtr m_playlist;
    LoadingWheel* m_wheel = nullptr;
    QTimer* m_timer = nullptr;
    QLineEdit* m_titleEdit = nullptr;
    QLineEdit* m_destinationEdit = nullptr;
    QPushButton* m_destinationPicker = nullptr;
    QComboBox* m_formatChooser = nullptr;
    QLabel* m_optionsLabel = nullptr;
    QLabel* m_copyTracksLabel = nullptr;
    SvgCheckBox* m_copyTracksCheckbox = nullptr;
    QPushButton* m_okButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
};
