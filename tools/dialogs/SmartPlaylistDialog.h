#pragma once

// The smart-playlist editor: name, match mode, live refresh and the rule rows. The record
// changes only when OK passes every check.
#include "browser/SmartPlaylistEditor.h"
#include "dbase/InternalPlaylist.h"

#include <QList>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class SvgButton;

namespace dj {

class SmartPlaylistRuleWidget;

class SmartPlaylistDialog : public dj::view::SmartPlaylistEditor
{
    Q_OBJECT

public:
    SmartPlaylistDialog(const QString& path, bool edit, QWidget* parent);
    ~SmartPlaylistDialog() override;

    dj::dbase::InternalPlaylistPtr getSmartPlaylist() const override { return m_playlist; }

    void addNewRule(const dj::dbase::SmartPlaylistSetRules& rule, const QList<QString>& keyNames,
        const QList<QString>& genreNames);
    QList<SmartPlaylistRuleWidget*> rows() const { return m_rows; }

    // Registers the editor as the browser's smart-playlist editor.
    static void registerWithBrowser();

public slots:
    void addNewRule();
    void removeRule(dj::SmartPlaylistRuleWidget* row);
    void OkPressed();

private:
    QLineEdit* m_name = nullptr;
    QComboBox* m_match = nullptr;
    QCheckBox* m_refresh = nullptr;
    SvgButton* m_add = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QVBoxLayout* m_rulesLayout = nullptr;
    QList<SmartPlaylistRuleWidget*> m_rows;
    dj::dbase::InternalPlaylistPtr m_playlist;
    QStringList m_keyNames;
    QStringList m_genreNames;
};

} // namespace dj
