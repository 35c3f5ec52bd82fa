#pragma once

// One entry of the browser's category strip: the category's icon (its title as tooltip),
// or, as the header above the tree, a title with an options button. The Playlists entry
// takes files and tracks dropped on it.
#include "dbase/models/BrowserCategory.h"

#include <QList>
#include <QUrl>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QMenu;
class SvgButton;

namespace dj::view {

class logo_view;

class CategoryItem : public QWidget
{
    Q_OBJECT

public:
    CategoryItem(QWidget* parent, dj::dbase::CATEGORY category);

    void init();
    // The strip's title of a top-level category; empty for any other value.
    static QString getStringForCategory(dj::dbase::CATEGORY category);
    // The icon path and its scale of a strip category; empty for any other value.
    static QString iconForCategory(dj::dbase::CATEGORY category, double* scale = nullptr);
    // The strip's categories, top to bottom.
    static QList<dj::dbase::CATEGORY> stripCategories();

    void setIconOnly(float ratio);
    dj::dbase::CATEGORY itemCategory() const { return m_category; }
    void setText(const QString& text);
    QString text() const;
    void setTextStylesheet(const QString& sheet);
    void setFont(const QFont& font);
    void showButton(bool show);
    void showLogo(bool show);
    QObject* GetButtonIcon() const;
    void setButtonImage(const QString& path);
    void setButtonMenu(QMenu* menu);
    logo_view* logo() const { return m_icon; }
    QLabel* label() const { return m_label; }

signals:
    void buttonClicked();
    void DropOnPlaylists(QList<QUrl> urls);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    dj::dbase::CATEGORY m_category;
    QHBoxLayout* m_layout = nullptr;
    logo_view* m_icon = nullptr;
    QLabel* m_label = nullptr;
    SvgButton* m_button = nullptr;
};

} // namespace dj::view
